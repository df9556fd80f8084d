// Every input that ever broke the album store, and the album fuzzer's seeds,
// run through the properties that the fuzzer checks.
#include <gtest/gtest.h>

#include "AlbumProperties.h"
#include "FuzzInputs.h"
#include "RecordedMessages.h"
#include "TempDir.h"

namespace {

class AlbumInput : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(AlbumInput, KeepsEveryProperty) {
    TempDir dir;
    std::string broken;
    for (const std::string& failure : CheckAlbumProperties(ContentOf(GetParam()), dir.Root))
        broken += failure + "\n";
    EXPECT_EQ(broken, "");
    // Damaged input shows many messages; none of them is a finding.
    TakeMessages();
}

INSTANTIATE_TEST_SUITE_P(Fuzzed, AlbumInput, testing::ValuesIn(FuzzInputsOf("album")), FuzzInputName);

} // namespace
