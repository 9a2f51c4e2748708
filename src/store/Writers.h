// Values shared by the table writers.
#pragma once

#include <cstdint>
#include <string>

namespace qorvel {

// RUIN of a feature that a later record deleted: no writer writes it.
constexpr int32_t kDeleted = 2;

// Fill code of an obstruction area from its CATOBS and WATLEV texts.
int ObstructionFillType(const std::string& catobs, const std::string& watlev);

// Soundings of one feature that fit its keys RCID x 10000 + i without reaching the next RCID's.
constexpr int64_t kSoundingsPerKeyRange = 10000;

}  // namespace qorvel
