// The backup's second name where the file system makes no hard link: each
// answers with a code of its own (FAT, ReFS, SMB shares, NAS), and every
// code but a name already there gives the flushed copy instead.
#include <windows.h>

#include <gtest/gtest.h>

#include "AlbumTesting.h"
#include "HardLinkDouble.h"
#include "RecordedMessages.h"

namespace {

struct LinkRefusal {
    const char* Name;
    DWORD Error;
    // Whether the save goes on with a copy.
    bool Copied;
};

std::string RefusalName(const testing::TestParamInfo<LinkRefusal>& info) { return info.param.Name; }

class HardLinkRefused : public testing::TestWithParam<LinkRefusal> {
protected:
    void TearDown() override { FailHardLinks(ERROR_SUCCESS); }
};

TEST_P(HardLinkRefused, GivesACopyUnlessTheNameIsTaken) {
    const FixtureAlbum a = FullAlbum(1, 3);
    const std::string original = BuildAlbum(a).Bytes;
    OpenedAlbum opened(original);
    ASSERT_TRUE(opened.Result);
    opened.Dir.Write("album.bab", "an older backup");
    FailHardLinks(GetParam().Error);
    EXPECT_EQ(opened.Album.SaveAlbum(opened.Path, opened.Path), GetParam().Copied);
    EXPECT_EQ(HardLinksAsked(), 1);
    EXPECT_EQ(TakeMessages(),
              GetParam().Copied ? std::vector<std::string>{} : std::vector<std::string>{"Album Backup failure!"});
    EXPECT_EQ(opened.Dir.Read("album.vab"), GetParam().Copied ? BuildAlbum(SavedForm(a)).Bytes : original);
    EXPECT_EQ(opened.Dir.Read("album.bab"), GetParam().Copied ? original : "an older backup");
    EXPECT_FALSE(opened.Dir.Exists("album.vab.new"));
    EXPECT_FALSE(opened.Dir.Exists("album.bab.new"));
}

INSTANTIATE_TEST_SUITE_P(Codes, HardLinkRefused,
                         testing::Values(LinkRefusal{"InvalidFunction", ERROR_INVALID_FUNCTION, true},
                                         LinkRefusal{"NotSupported", ERROR_NOT_SUPPORTED, true},
                                         LinkRefusal{"AccessDenied", ERROR_ACCESS_DENIED, true},
                                         LinkRefusal{"InvalidParameter", ERROR_INVALID_PARAMETER, true},
                                         LinkRefusal{"TooManyLinks", ERROR_TOO_MANY_LINKS, true},
                                         LinkRefusal{"NotSameDevice", ERROR_NOT_SAME_DEVICE, true},
                                         LinkRefusal{"AlreadyExists", ERROR_ALREADY_EXISTS, false},
                                         LinkRefusal{"FileExists", ERROR_FILE_EXISTS, false}),
                         RefusalName);

} // namespace
