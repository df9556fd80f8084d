// Every input that ever broke the album store, and the fuzzer's seeds, run
// through the properties that the album fuzzer checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AlbumProperties.h"
#include "RecordedMessages.h"
#include "TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> InputsIn(const std::vector<fs::path>& folders) {
    std::vector<fs::path> inputs;
    for (const fs::path& folder : folders)
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TestNameOf(const testing::TestParamInfo<fs::path>& info) {
    std::string name =
        info.param.parent_path().parent_path().filename().string() + "_" + info.param.filename().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

const fs::path FuzzFolder = ALBUFIX_FUZZ_DIR;

class AlbumInput : public testing::TestWithParam<fs::path> {};

TEST_P(AlbumInput, KeepsEveryProperty) {
    TempDir dir;
    std::string broken;
    for (const std::string& failure : CheckAlbumProperties(ReadWhole(GetParam()), dir.Root))
        broken += failure + "\n";
    EXPECT_EQ(broken, "");
    // Damaged input shows many messages; none of them is a finding.
    TakeMessages();
}

INSTANTIATE_TEST_SUITE_P(
    Fuzzed, AlbumInput,
    testing::ValuesIn(InputsIn({FuzzFolder / "regressions" / "album", FuzzFolder / "corpus" / "album"})), TestNameOf);

} // namespace
