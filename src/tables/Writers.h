// Values shared by the table writers.
#pragma once

#include <cstdint>

namespace qorvel {

// Object class codes of the single-class writers.
constexpr int32_t kDEPARE = 42;  // depth area
constexpr int32_t kDRGARE = 46;  // dredged area
constexpr int32_t kLNDARE = 71;  // land area
constexpr int32_t kOBSTRN = 86;  // obstruction
constexpr int32_t kSOUNDG = 129; // sounding

// Soundings of one feature that fit its keys RCID x 10000 + i without reaching the next RCID's.
constexpr int64_t kSoundingsPerKeyRange = 10000;

}  // namespace qorvel
