// A broken property is a finding: each is told on stderr, then the fuzzer
// stops as on a crash and keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline void StopOnBrokenProperties(const char* fuzzer, const std::vector<std::string>& failures) {
    for (const std::string& failure : failures)
        std::fprintf(stderr, "%s property broken: %s\n", fuzzer, failure.c_str());
    if (!failures.empty())
        std::abort();
}
