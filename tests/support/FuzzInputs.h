// The inputs kept for the fuzzers, as test parameters: every file that ever
// broke something (fuzz/regressions/<fuzzer>) and the seeds (fuzz/corpus/<fuzzer>).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

std::vector<std::filesystem::path> FuzzInputsOf(const std::string& fuzzer);

std::string ContentOf(const std::filesystem::path& input);

// "regressions_name" or "corpus_name", in the letters a test name may hold.
std::string FuzzInputName(const testing::TestParamInfo<std::filesystem::path>& info);
