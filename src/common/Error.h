// The base of every exception the project throws, so that a caller can catch what it can handle
// by kind (a StoreError, an attribute number, an unreadable database) and report the rest once.
#pragma once

#include <stdexcept>
#include <string>

namespace qorvel {

// Its message names what failed and where; the kinds derived from it add what a handler needs.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qorvel
