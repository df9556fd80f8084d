/*
 * Collects the kept fuzzer inputs from disk, reads them as raw bytes and forms test names from
 * their paths.
 */
#include "FuzzInputs.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

std::vector<fs::path> FuzzInputsOf(const std::string& fuzzer) {
    std::vector<fs::path> inputs;
    for (const char* kind : {"regressions", "corpus"}) {
        const fs::path folder = fs::path(ALBUFIX_FUZZ_DIR) / kind / fuzzer;
        // Either folder may be missing; iterating over it would throw.
        if (!fs::exists(folder))
            continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            inputs.push_back(entry.path());
    }
    // Directory order is unspecified; sorting keeps the order of the tests the same between runs.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string ContentOf(const fs::path& input) {
    std::ifstream in(input, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// corpus/<fuzzer>/a-b.vab becomes "corpus_a_b_vab". Files of one folder must differ in more than
// punctuation, as test names must be unique.
std::string FuzzInputName(const testing::TestParamInfo<fs::path>& info) {
    std::string name =
        info.param.parent_path().parent_path().filename().string() + "_" + info.param.filename().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}
