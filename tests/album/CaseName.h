// The name of a table's case, as gtest shows it: the case's Name in words,
// each run of other characters than letters and digits made one underscore.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

inline std::string TestNameOf(const std::string& words) {
    std::string name;
    for (const char c : words)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return TestNameOf(info.param.Name);
}
