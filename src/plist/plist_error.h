#pragma once

#include <string>
#include <variant>

namespace lilanbao {

// A failure passed up as a value: the domain names who reported it, the code what happened
// within that domain, the description is for people reading logs or tests, never shown as is.
struct PlistError {
    std::string domain;
    int code = 0;
    std::string description;

    friend bool operator==(const PlistError&, const PlistError&) = default;
};

// A result or the reason there is none.
template <typename Value> using PlistResult = std::variant<Value, PlistError>;

}  // namespace lilanbao
