// Real write failures: the save, or a page appended in place, runs in a child
// process whose files may not grow past a limit, for every limit up to the
// size of the file written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "AlbumTesting.h"
#include "RecordedMessages.h"

namespace {

enum Outcome { Saved = 10, FailedAndKept = 11, Broken = 12 };

const std::string OlderBackup = "an older backup";

const std::string EarlierTarget = "a file that lay at the target";

// Runs in the child: a save, in place or over a file at another path, either
// writes the saved form or keeps the album, its older backup and the file at
// the target as they were, and says so once.
int SaveWithFileSizeLimit(const std::string& original, const std::string& saved, rlim_t limit, bool elsewhere) {
    OpenedAlbum opened(original);
    opened.Dir.Write("album.bab", OlderBackup);
    opened.Dir.Write("other.vab", EarlierTarget);
    TAlbumDef& album = opened.Album;
    if (!opened.Result || !album.ReadPage(1))
        return Broken;
    const std::string page = Describe(CurrentPageOf(album));
    const std::string target = elsewhere ? "other.vab" : opened.Name;
    signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    const bool ok = album.SaveAlbum(opened.Path, opened.Dir.Path(target));
    const std::vector<std::string> messages = TakeMessages();
    for (const char* leftover : {"album.vab.new", "album.bab.new", "other.vab.new"})
        if (opened.Dir.Exists(leftover))
            return Broken;
    if (ok)
        return opened.Dir.Read(target) == saved && messages.empty() && Describe(CurrentPageOf(album)) == page ? Saved
                                                                                                              : Broken;
    const bool kept = opened.Dir.Read(opened.Name) == original && opened.Dir.Read("album.bab") == OlderBackup &&
                      opened.Dir.Read("other.vab") == EarlierTarget &&
                      messages == std::vector<std::string>{" Album Save failure!"} && album.AlbumFile &&
                      album.CurrentPage == 1 && Describe(CurrentPageOf(album)) == page && album.ReadPage(2);
    return kept ? FailedAndKept : Broken;
}

class SaveWithWriteFailures : public testing::TestWithParam<bool> {};

TEST_P(SaveWithWriteFailures, AWriteFailureAnywhereKeepsTheAlbumAndTheTarget) {
    FixtureAlbum a;
    for (int i = 0; i < 3; ++i)
        a.Pages.push_back(SamplePage(i + 1));
    a.PhysicalOrder = {2, 1, 0};
    const std::string original = BuildAlbum(a).Bytes;
    const std::string saved = BuildAlbum(SavedForm(a)).Bytes;
    for (rlim_t limit = 0; limit <= saved.size(); ++limit) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0)
            _exit(SaveWithFileSizeLimit(original, saved, limit, GetParam()));
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << limit;
        EXPECT_EQ(WEXITSTATUS(status), limit < saved.size() ? FailedAndKept : Saved) << "limit " << limit;
    }
}

INSTANTIATE_TEST_SUITE_P(SaveAlbum, SaveWithWriteFailures, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) {
                             return param.param ? "ToAnotherPath" : "InPlace";
                         });

// Runs in the child: a page appended either is stored whole, or leaves the
// old bytes as they were and a chain that a fresh album follows to its end.
int AppendWithFileSizeLimit(const std::string& original, const std::vector<std::string>& pages, rlim_t limit) {
    OpenedAlbum opened(original);
    if (!opened.Result || !opened.Album.ReadPage(1))
        return Broken;
    const std::string stored = Describe(CurrentPageOf(opened.Album));
    signal(SIGXFSZ, SIG_IGN);
    const rlimit fileSize{limit, limit};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    const bool ok = opened.Album.StorePage(4);
    const TAlbumStatus& status = opened.Album.LastStatus();
    const bool told = ok ? !status.Failed()
                         : status.What == TAlbumStatus::Failure::PageNotWritten && status.Value == 4 &&
                               status.Failing == TAlbumStatus::Call::Write && status.SystemError == EFBIG &&
                               status.File == std::string(opened.Path);
    if (!told)
        return Broken;
    TAlbumDef fresh;
    if (!fresh.OpenAlbum(opened.Path) || !fresh.CompletePageIndex())
        return Broken;
    std::vector<std::string> expected = pages;
    if (ok)
        expected.push_back(stored);
    const bool oldBytesKept = ok || opened.Dir.Read(opened.Name).substr(0, original.size()) == original;
    return oldBytesKept && ReadAllPages(fresh) == expected ? (ok ? Saved : FailedAndKept) : Broken;
}

TEST(StorePage, AWriteFailureInAnAppendLeavesTheOldPages) {
    FixtureAlbum a;
    for (int i = 0; i < 3; ++i)
        a.Pages.push_back(SamplePage(i + 1));
    const BuiltAlbum built = BuildAlbum(a);
    const std::size_t appended =
        built.Bytes.size() + static_cast<std::size_t>(built.PageOffsets[1] - built.PageOffsets[0]);
    for (rlim_t limit = built.Bytes.size(); limit <= appended; ++limit) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0)
            _exit(AppendWithFileSizeLimit(built.Bytes, DescribeAll(a.Pages), limit));
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << limit;
        EXPECT_EQ(WEXITSTATUS(status), limit < appended ? FailedAndKept : Saved) << "limit " << limit;
    }
}

} // namespace
