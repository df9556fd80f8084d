// The name of a table's case, as gtest shows it: the case's Name in words,
// every character that is neither a letter nor a digit an underscore, so
// that names apart in punctuation alone stay apart.
#pragma once

#include <cctype>
#include <string>

inline std::string TestNameOf(const std::string& words) {
    std::string name;
    for (const char c : words)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The name generator of a table of cases that each have a Name.
struct CaseName {
    template <typename Info> std::string operator()(const Info& info) const { return TestNameOf(info.param.Name); }
};
