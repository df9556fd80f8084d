// Two files whose 64-bit numbers agree, as on ReFS: their 128-bit ids tell
// them apart, and where the system has none the 64-bit answer stands.
#include <gtest/gtest.h>

#include "FileIdDouble.h"
#include "Files.h"
#include "TempDir.h"

namespace {

struct IdCase {
    const char* Name;
    bool LongIdsAnswered;
    // The second name: another file, or a hard link of the first.
    bool SameFile;
    bool Expected;
};

std::string CaseName(const testing::TestParamInfo<IdCase>& info) { return info.param.Name; }

class SameFileOfEqualIndices : public testing::TestWithParam<IdCase> {
protected:
    void TearDown() override { AnswerLongFileIds(true); }
};

TEST_P(SameFileOfEqualIndices, IsToldByTheLongIdWhereThereIsOne) {
    const IdCase& c = GetParam();
    TempDir dir;
    dir.Write("a.vab", "one file");
    dir.Write("b.vab", "another file");
    if (c.SameFile) {
        ASSERT_TRUE(LinkFile(dir.Path("a.vab"), dir.Path("a.bab")));
    }
    AnswerLongFileIds(c.LongIdsAnswered);
    const AnsiString second = dir.Path(c.SameFile ? "a.bab" : "b.vab");
    EXPECT_EQ(SameFile(dir.Path("a.vab"), second), c.Expected);
    EXPECT_EQ(IsSecondName(dir.Path("a.vab"), second), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SameFileOfEqualIndices,
                         testing::Values(IdCase{"TwoFilesWithLongIds", true, false, false},
                                         IdCase{"OneFileWithLongIds", true, true, true},
                                         IdCase{"TwoFilesWithoutLongIds", false, false, true},
                                         IdCase{"OneFileWithoutLongIds", false, true, true}),
                         CaseName);

} // namespace
