// Texts passed in hex by the process tests' Windows helpers, so that they
// reach the program byte for byte whatever quoting Wine's launcher adds.
#pragma once

#include <string>

inline std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}
