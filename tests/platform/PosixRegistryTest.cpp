// The posix backend's registry files: where they are, what they hold after a
// change, which files and folders it refuses, and changes from several
// processes at once.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FixUpSteps.h"
#include "Registry.h"
#include "TempDir.h"
#include "posix/RegistryStore.h"

namespace {

using namespace std::string_literals;

// A file that holds just this parses as a registry without keys, which some tests below start
// from. Expected texts are written out whole after it, so the order of keys and the blank line
// after each one are checked too.
const std::string Header = "REGEDIT4\n\n";

// Every test gets its own folder and reaches the registry file through the environment, so the
// changes stay out of /var/lib/albufix. The file is read and replaced directly, beside the open
// Registry, to see what a change left on disk and to play another program that edits it.
class PosixRegistryTest : public ::testing::Test {
protected:
    PosixRegistryTest() {
        UseFile("registry/HKEY_LOCAL_MACHINE.reg");
        // A value taken over from the caller's environment would send the current user's file
        // elsewhere, and the tests that expect it beside the machine's file would fail.
        unsetenv("ALBUFIX_REGISTRY_HKCU");
        // Without this the keys would go to HKEY_CURRENT_USER, the root that a TRegistry has when
        // none is set.
        Registry.RootKey = HKEY_LOCAL_MACHINE;
    }
    ~PosixRegistryTest() override { unsetenv("ALBUFIX_REGISTRY"); }

    // The HKEY_LOCAL_MACHINE file, a name inside the test's folder.
    void UseFile(const std::string& name) {
        // The name is kept relative for Dir's methods, while the environment gets the full path.
        // Both must change together, or Text and SetText would look at another file than Registry
        // does.
        FileName = name;
        setenv("ALBUFIX_REGISTRY", Dir.Path(name).c_str(), 1);
    }
    std::string Text() const { return Dir.Read(FileName); }
    void SetText(const std::string& text) const {
        // The constructor only names the file, so its folder may not exist yet when a test puts a
        // text there before the first change.
        std::filesystem::create_directories(std::filesystem::path(Dir.Path(FileName)).parent_path());
        Dir.Write(FileName, text);
    }

    // Declared before Registry and therefore destroyed after it, so Dir is still alive while
    // Registry ends with a key open.
    TempDir Dir;
    std::string FileName;
    TRegistry Registry;
};

TEST_F(PosixRegistryTest, TheFilesAreNamedByTheEnvironmentElseLieInVarLib) {
    unsetenv("ALBUFIX_REGISTRY");
    EXPECT_EQ(RegistryFileOf(HKEY_LOCAL_MACHINE), "/var/lib/albufix/HKEY_LOCAL_MACHINE.reg");
    EXPECT_EQ(RegistryFileOf(HKEY_CURRENT_USER), "/var/lib/albufix/HKEY_CURRENT_USER.reg");
    // An empty variable counts as an unset one and gives the default path again.
    setenv("ALBUFIX_REGISTRY", "", 1);
    EXPECT_EQ(RegistryFileOf(HKEY_LOCAL_MACHINE), "/var/lib/albufix/HKEY_LOCAL_MACHINE.reg");
    setenv("ALBUFIX_REGISTRY", "/srv/reg/machine.reg", 1);
    EXPECT_EQ(RegistryFileOf(HKEY_LOCAL_MACHINE), "/srv/reg/machine.reg");
    // With only the machine's file named, the current user's file takes its own name in the same
    // folder. A variable of its own, set next, goes before that.
    EXPECT_EQ(RegistryFileOf(HKEY_CURRENT_USER), "/srv/reg/HKEY_CURRENT_USER.reg");
    setenv("ALBUFIX_REGISTRY_HKCU", "/home/me/user.reg", 1);
    EXPECT_EQ(RegistryFileOf(HKEY_CURRENT_USER), "/home/me/user.reg");
    // The destructor clears only ALBUFIX_REGISTRY. Left set, this one would last until the next
    // fixture is constructed.
    unsetenv("ALBUFIX_REGISTRY_HKCU");
}

TEST_F(PosixRegistryTest, OtherRootKeysAreNotKept) {
    // 0x80000000 is the value of HKEY_CLASSES_ROOT on Windows. Only the machine and current user
    // roots have a file; for this one the path is empty and even a create is refused.
    HKEY classesRoot = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
    EXPECT_EQ(RegistryFileOf(classesRoot), "");
    Registry.RootKey = classesRoot;
    EXPECT_FALSE(Registry.OpenKey("\\software", true));
    EXPECT_FALSE(Registry.ValueExists("x"));
}

TEST_F(PosixRegistryTest, AMissingFileIsAnEmptyRegistryAndStaysMissing) {
    // Opening without create must leave no trace, so the folder is looked for and not just the
    // file.
    EXPECT_FALSE(Registry.OpenKey("\\software", false));
    EXPECT_FALSE(Dir.Exists("registry"));
    EXPECT_FALSE(Registry.ValueExists("x"));
}

TEST_F(PosixRegistryTest, TheFirstWriteCreatesTheFolderAndTheFile) {
    // Two levels of folders are missing here, so making only the last one would not be enough.
    UseFile("a/b/HKEY_LOCAL_MACHINE.reg");
    ASSERT_TRUE(Registry.OpenKey("\\software\\Quorix\\Velmo", true));
    // The text is checked before any value is written: OpenKey with create stores the key at once,
    // and each missing parent gets a section of its own ahead of it.
    EXPECT_EQ(Text(), Header + "[HKEY_LOCAL_MACHINE\\software]\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Quorix]\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Quorix\\Velmo]\n\n");
    Registry.WriteBool("AutoOpen", true);
    Registry.WriteString("AutoAlbum", "C:\\Velmo\\VelSamp.vab");
    EXPECT_EQ(Text(), Header + "[HKEY_LOCAL_MACHINE\\software]\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Quorix]\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Quorix\\Velmo]\n"
                               "\"AutoOpen\"=dword:00000001\n"
                               "\"AutoAlbum\"=\"C:\\\\Velmo\\\\VelSamp.vab\"\n\n");
}

TEST_F(PosixRegistryTest, AChangeLeavesNoFileBesideButTheLock) {
    ASSERT_TRUE(Registry.OpenKey("\\software", true));
    Registry.WriteBool("A", true);
    // Creating a key, setting a value and deleting it are each a change of the file, so a leftover
    // of any of the three would show in the listing.
    EXPECT_TRUE(Registry.DeleteValue("A"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Root / "registry"))
        names.push_back(entry.path().filename().string());
    // A directory_iterator gives its entries in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"HKEY_LOCAL_MACHINE.reg", "HKEY_LOCAL_MACHINE.reg.lock"}));
}

TEST_F(PosixRegistryTest, TextsAreEscapedOrWrittenInHexWhereALineCannotHoldThem) {
    ASSERT_TRUE(Registry.OpenKey("\\software", true));
    Registry.WriteString("Say \"hi\"", "C:\\dir\\\"x\"");
    Registry.WriteString("Lines", "a\nb");
    Registry.WriteString("Return", "a\rb");
    // The s suffix keeps the zero byte. A plain literal would be cut at it and the test would
    // store just "a".
    Registry.WriteString("Zero", "a\0b"s);
    // Quotes and backslashes are only escaped, but a line feed, a carriage return or a zero byte
    // turns the whole value into hex(1), the bytes of a string with its closing zero. So "a\nb"
    // becomes 61,0a,62 and then 00.
    EXPECT_EQ(Text(), Header + "[HKEY_LOCAL_MACHINE\\software]\n"
                               "\"Say \\\"hi\\\"\"=\"C:\\\\dir\\\\\\\"x\\\"\"\n"
                               "\"Lines\"=hex(1):61,0a,62,00\n"
                               "\"Return\"=hex(1):61,0d,62,00\n"
                               "\"Zero\"=hex(1):61,00,62,00\n\n");
    EXPECT_TRUE(Registry.ValueExists("say \"HI\""));
}

TEST_F(PosixRegistryTest, KeysAndValuesMatchWhateverTheirCaseAndKeepTheirs) {
    // The file spells the key and the value differently from the calls below. A comparison that
    // minds case would add a second key or value instead of changing this one, and the expected
    // text would no longer match.
    SetText(Header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\quorix\\VELMO]\n\"AUTOopen\"=dword:00000000\n\n");
    ASSERT_TRUE(Registry.OpenKey("\\software\\Quorix\\Velmo", true));
    EXPECT_TRUE(Registry.ValueExists("autoopen"));
    Registry.WriteBool("AutoOpen", true);
    EXPECT_EQ(Text(), Header + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\quorix\\VELMO]\n\"AUTOopen\"=dword:00000001\n\n");
}

TEST_F(PosixRegistryTest, WhatTheRunDoesNotTouchIsKeptInOrder) {
    // Holds kinds of data that the run never writes: default values, hex without a type, hex(2),
    // hex(7) and hex(b). They must come back exactly as they stood, as must the order of keys and
    // values.
    const std::string before = Header + "[HKEY_LOCAL_MACHINE\\software]\n"
                                        "@=\"default\"\n\n"
                                        "[HKEY_LOCAL_MACHINE\\software\\Other]\n"
                                        "\"Path\"=hex(2):25,50,25,00\n"
                                        "\"List\"=hex(7):61,00,00\n\n"
                                        "[HKEY_LOCAL_MACHINE\\software\\Quorix]\n\n"
                                        "[HKEY_LOCAL_MACHINE\\software\\Quorix\\Tervane]\n"
                                        "\"First\"=dword:0000002a\n"
                                        "\"BkgPFile\"=\"C:\\\\old.bmp\"\n"
                                        "@=hex:01,02\n"
                                        "\"VelSSCfg\"=hex(b):01,00,00,00,00,00,00,00\n"
                                        "\"Last\"=\"z\"\n\n"
                                        "[HKEY_LOCAL_MACHINE\\software\\Zeta]\n\n"
                                        "[HKEY_LOCAL_MACHINE\\system]\n"
                                        "\"Multi\"=hex(1):61,0a,00\n\n";
    SetText(before);
    // The album path has a doubled backslash after Velmo. It is stored as given, not reduced to
    // one, so escaping makes four of it in the file.
    RunFixUpSteps(Registry, "\\software", "C:\\Velmo\\\\VelSamp.vab");
    // In Tervane two values are gone and VelmFile is added after the last one. Velmo did not
    // exist, so it goes to the end of Quorix's subtree, after Tervane and before Zeta, although
    // the run makes it before it touches Tervane.
    EXPECT_EQ(Text(), Header + "[HKEY_LOCAL_MACHINE\\software]\n"
                               "@=\"default\"\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Other]\n"
                               "\"Path\"=hex(2):25,50,25,00\n"
                               "\"List\"=hex(7):61,00,00\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Quorix]\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Quorix\\Tervane]\n"
                               "\"First\"=dword:0000002a\n"
                               "@=hex:01,02\n"
                               "\"Last\"=\"z\"\n"
                               "\"VelmFile\"=\"C:\\\\Velmo\\\\\\\\VelSamp.vab\"\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Quorix\\Velmo]\n"
                               "\"AutoOpen\"=dword:00000001\n"
                               "\"AutoAlbum\"=\"C:\\\\Velmo\\\\\\\\VelSamp.vab\"\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Zeta]\n\n"
                               "[HKEY_LOCAL_MACHINE\\system]\n"
                               "\"Multi\"=hex(1):61,0a,00\n\n");
}

TEST_F(PosixRegistryTest, ANewKeyFollowsTheSubtreeOfItsParent) {
    SetText(Header + "[HKEY_LOCAL_MACHINE\\system]\n\n[HKEY_LOCAL_MACHINE\\software\\A]\n\n"
                     "[HKEY_LOCAL_MACHINE\\software\\A\\B]\n\n[HKEY_LOCAL_MACHINE\\hardware]\n\n");
    // The parent is found whatever its case, and the new key goes after A\B, the last key below A,
    // with the spelling of the call. No section is added for software itself, which has none in
    // this file, because A is already there.
    ASSERT_TRUE(Registry.OpenKey("\\Software\\A\\C", true));
    // No key of the file is a parent of New, so it goes to the end and Key follows it.
    ASSERT_TRUE(Registry.OpenKey("\\New\\Key", true));
    EXPECT_EQ(Text(), Header + "[HKEY_LOCAL_MACHINE\\system]\n\n[HKEY_LOCAL_MACHINE\\software\\A]\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\A\\B]\n\n[HKEY_LOCAL_MACHINE\\Software\\A\\C]\n\n"
                               "[HKEY_LOCAL_MACHINE\\hardware]\n\n[HKEY_LOCAL_MACHINE\\New]\n\n"
                               "[HKEY_LOCAL_MACHINE\\New\\Key]\n\n");
}

TEST_F(PosixRegistryTest, KeysOfOtherRootsInTheFileAreLeftAlone) {
    // The same path as the run's, below another root and with AutoOpen at 0. A search that left
    // out the root's name would set this value to 1.
    const std::string other = "[HKEY_CURRENT_USER\\software\\Quorix\\Velmo]\n\"AutoOpen\"=dword:00000000\n\n";
    SetText(Header + other);
    RunFixUpSteps(Registry, "\\software", "C:\\a.vab");
    EXPECT_EQ(Text().substr(0, Header.size() + other.size()), Header + other);
    EXPECT_NE(Text().find("[HKEY_LOCAL_MACHINE\\software\\Quorix\\Velmo]\n\"AutoOpen\"=dword:00000001\n"),
              std::string::npos);
}

TEST_F(PosixRegistryTest, AFileThatCannotBeParsedIsRefusedAndKeptByteForByte) {
    // In order: an empty file, a missing first line, a value before any key, a backslash that is
    // not escaped, a key marked for deletion, the header of the later format, and a control byte
    // within hex data. The empty file is refused although a missing one counts as an empty
    // registry.
    const std::string spoiled[] = {
        "",
        "not a registry\n",
        Header + "\"Orphan\"=\"value\"\n",
        Header + "[HKEY_LOCAL_MACHINE\\software]\n\"V\"=\"C:\\dir\"\n",
        Header + "[-HKEY_LOCAL_MACHINE\\software]\n",
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\software]\r\n",
        Header + "[HKEY_LOCAL_MACHINE\\software]\n\"V\"=hex:0\x01\n",
    };
    for (const std::string& text : spoiled) {
        SetText(text);
        // Creating must not get round the refusal: a file made anew here would lose whatever the
        // unreadable one still holds.
        EXPECT_FALSE(Registry.OpenKey("\\software", true)) << text;
        EXPECT_FALSE(Registry.OpenKey("\\software", false)) << text;
        EXPECT_FALSE(Registry.OpenKey("\\software\\Quorix\\Velmo", true)) << text;
        EXPECT_EQ(Text(), text);
        EXPECT_FALSE(Dir.Exists(FileName + ".new"));
    }
}

TEST_F(PosixRegistryTest, AFileSpoiledAfterOpenKeyRaisesOnWriteAndIsKept) {
    ASSERT_TRUE(Registry.OpenKey("\\software\\Quorix\\Velmo", true));
    Registry.WriteString("Kept", "x");
    const std::string spoiled = Text() + "garbage\n";
    // Registry keeps its key open while the file changes under it, so each call below has to read
    // the file again instead of relying on what OpenKey saw.
    SetText(spoiled);
    EXPECT_THROW(Registry.WriteBool("AutoOpen", true), ERegistryException);
    EXPECT_THROW(Registry.WriteString("AutoAlbum", "x"), ERegistryException);
    // Kept is still in the text, but a file that cannot be parsed has no values to report. Asking
    // and deleting answer false, where setting a value raises.
    EXPECT_FALSE(Registry.ValueExists("Kept"));
    EXPECT_FALSE(Registry.DeleteValue("Kept"));
    EXPECT_EQ(Text(), spoiled);
}

TEST_F(PosixRegistryTest, AFolderThatCannotBeMadeRefusesEveryKey) {
    // A file where a folder is needed stops everyone, root included, so this test needs no skip as
    // the one with permission bits does.
    Dir.Write("plain", "a file, not a folder");
    UseFile("plain/registry/HKEY_LOCAL_MACHINE.reg");
    EXPECT_FALSE(Registry.OpenKey("\\software\\Quorix\\Velmo", true));
    EXPECT_FALSE(Registry.OpenKey("\\software", false));
    EXPECT_EQ(Dir.Read("plain"), "a file, not a folder");
}

TEST_F(PosixRegistryTest, AValueThatCannotBeStoredRaises) {
    ASSERT_TRUE(Registry.OpenKey("\\software\\Quorix\\Velmo", true));
    const std::string kept = Text();
    // The folder is taken away and a file put in its place.
    std::filesystem::rename(Dir.Root / "registry", Dir.Root / "moved");
    Dir.Write("registry", "a file, not a folder");
    // Caught by hand because the message is compared too, which EXPECT_THROW does not do.
    // ADD_FAILURE does not throw, so the checks after it still run.
    try {
        Registry.WriteBool("AutoOpen", true);
        ADD_FAILURE() << "WriteBool did not raise";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'AutoOpen'");
    }
    EXPECT_THROW(Registry.WriteString("AutoAlbum", "x"), ERegistryException);
    // A delete that fails reports false and does not raise, unlike the two writes before it.
    EXPECT_FALSE(Registry.DeleteValue("AutoOpen"));
    EXPECT_EQ(Dir.Read("moved/HKEY_LOCAL_MACHINE.reg"), kept);
}

TEST_F(PosixRegistryTest, AValueNameALineCannotHoldRaises) {
    ASSERT_TRUE(Registry.OpenKey("\\software", true));
    const std::string kept = Text();
    try {
        // Data with a line break can be written in hex, but a name has no such form, so the value
        // is refused and the file stays as it was.
        Registry.WriteString("two\nlines", "x");
        ADD_FAILURE() << "WriteString did not raise";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'two\nlines'");
    }
    EXPECT_EQ(Text(), kept);
}

TEST_F(PosixRegistryTest, KeyPathsTheRegistryCannotHoldAreRefused) {
    // The first three paths have an empty part: between two backslashes, after the last one, or
    // before the name. The fourth has a line break, which would split the key's line in the file.
    for (const char* key : {"\\software\\\\Quorix", "\\software\\", "\\\\software", "\\software\\two\nlines"})
        EXPECT_FALSE(Registry.OpenKey(key, true)) << key;
    // One part of a path may have at most 255 characters: 256 are refused and 255 are taken. The
    // accepted key comes last because it creates the file, whose absence shows that no refused
    // path wrote anything.
    EXPECT_FALSE(Registry.OpenKey("\\software\\" + std::string(256, 'k'), true));
    EXPECT_FALSE(Dir.Exists(FileName));
    EXPECT_TRUE(Registry.OpenKey("\\software\\" + std::string(255, 'k'), true));
}

// A key that is there opens; a value cannot be set and says so, as on
// Windows; a new key cannot be made.
TEST_F(PosixRegistryTest, ReadOnlyFilesAndFoldersTakeNoChange) {
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which permission bits do not stop";
    ASSERT_TRUE(Registry.OpenKey("\\software", true));
    Registry.CloseKey();
    const std::string kept = Text();
    std::filesystem::path file = Dir.Root / FileName;
    // The file alone is made read-only first, then its folder alone. Putting a new file in place
    // of the old needs write permission on the folder only, so the first round shows that the old
    // file's own permission is respected as well.
    const std::filesystem::path readOnly[] = {file, file.parent_path()};
    for (const std::filesystem::path& path : readOnly) {
        const auto before = std::filesystem::status(path).permissions();
        std::filesystem::permissions(path, before & ~std::filesystem::perms::owner_write);
        // The writes below need this open key. Were it to fail, they would raise for another
        // reason than the permissions.
        EXPECT_TRUE(Registry.OpenKey("\\software", false)) << path;
        EXPECT_THROW(Registry.WriteBool("AutoOpen", true), ERegistryException) << path;
        EXPECT_THROW(Registry.WriteString("AutoAlbum", "x"), ERegistryException) << path;
        EXPECT_FALSE(Registry.OpenKey("\\software\\New", true)) << path;
        // Given back in each round, so that the next path is tested on its own and the folder can
        // be cleared away afterwards. The checks above are EXPECT and not ASSERT, so that this
        // line is always reached after them.
        std::filesystem::permissions(path, before);
    }
    EXPECT_EQ(Text(), kept);
}

// A file that may not grow: every value raises, the file stays as it was.
TEST_F(PosixRegistryTest, AFileThatCannotBeWrittenRaisesOnEveryValue) {
    ASSERT_TRUE(Registry.OpenKey("\\software\\Quorix\\Velmo", true));
    const std::string kept = Text();
    // The limit set below holds for the whole process and, once its hard value is lowered, an
    // ordinary user cannot raise it again. A child takes it along when it ends.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // A write beyond the limit sends SIGXFSZ, which ends the process by default. When it is
        // ignored, the write fails with an error that the registry can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit nothing{0, 0};
        setrlimit(RLIMIT_FSIZE, &nothing);
        int raised = 0;
        for (const char* name : {"AutoOpen", "AutoAlbum"}) {
            try {
                // The fifth letter tells the two names apart: O in AutoOpen, A in AutoAlbum.
                if (name[4] == 'O')
                    Registry.WriteBool(name, true);
                else
                    Registry.WriteString(name, "C:\\Velmo\\VelSamp.vab");
            } catch (const ERegistryException& e) {
                raised += e.Message == "Failed to set data for '"s + name + "'";
            }
        }
        // _exit leaves out the destructors and the output buffers copied from the parent, which
        // are the parent's to handle. The status carries the count, so 2 means that both values
        // raised with the right message.
        _exit(raised);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(Text(), kept);
    EXPECT_FALSE(Dir.Exists(FileName + ".new"));
}

// Symbolic links to the file, in chains and with relative targets, are kept:
// the file they finally name is changed, with its lock and new file beside
// it; a dangling link's target is created, its folder too.
TEST_F(PosixRegistryTest, LinksLeadToTheFileTheyFinallyNameAndAreKept) {
    namespace fs = std::filesystem;
    // Links holds pairs of a link's name and the text it points to. The name and Target lie inside
    // the test's folder; a link's text is absolute or relative to the folder of the link, so
    // "../chain/middle.reg" in registry leads to chain/middle.reg.
    struct Case {
        const char* Name;
        std::vector<std::pair<std::string, std::string>> Links;
        std::string Target;
    };
    const std::string real = (Dir.Root / "real").string();
    const Case cases[] = {
        {"one link", {{"registry/HKEY_LOCAL_MACHINE.reg", real + "/machine.reg"}}, "real/machine.reg"},
        {"a chain with a relative target",
         {{"registry/HKEY_LOCAL_MACHINE.reg", "../chain/middle.reg"}, {"chain/middle.reg", real + "/chained.reg"}},
         "real/chained.reg"},
        {"a dangling link", {{"registry/HKEY_LOCAL_MACHINE.reg", real + "/new/machine.reg"}}, "real/new/machine.reg"},
    };
    for (const Case& c : cases) {
        fs::remove_all(Dir.Root / "registry");
        fs::remove_all(Dir.Root / "chain");
        fs::remove_all(Dir.Root / "real");
        fs::create_directories(Dir.Root / "real");
        for (const auto& [link, target] : c.Links) {
            fs::create_directories((Dir.Root / link).parent_path());
            fs::create_symlink(target, Dir.Root / link);
        }
        // Only the dangling case starts without its file, and there the folder real/new is missing
        // too.
        if (std::string(c.Name) != "a dangling link")
            Dir.Write(c.Target, Header);
        ASSERT_TRUE(Registry.OpenKey("\\software\\Quorix\\Velmo", true)) << c.Name;
        Registry.WriteBool("AutoOpen", true);
        EXPECT_EQ(Dir.Read(c.Target), Header + "[HKEY_LOCAL_MACHINE\\software]\n\n"
                                               "[HKEY_LOCAL_MACHINE\\software\\Quorix]\n\n"
                                               "[HKEY_LOCAL_MACHINE\\software\\Quorix\\Velmo]\n"
                                               "\"AutoOpen\"=dword:00000001\n\n")
            << c.Name;
        // Putting a new file at the link's own name would replace the link by a regular file. The
        // content would still read correctly there, so the link and its text are checked
        // separately.
        for (const auto& [link, target] : c.Links) {
            EXPECT_TRUE(fs::is_symlink(Dir.Root / link)) << c.Name << " " << link;
            EXPECT_EQ(fs::read_symlink(Dir.Root / link).string(), target) << c.Name;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Root / "registry"), fs::directory_iterator()), 1)
            << c.Name << ": only the link beside the link";
        EXPECT_TRUE(Dir.Exists(c.Target + ".lock")) << c.Name;
        EXPECT_FALSE(Dir.Exists(c.Target + ".new")) << c.Name;
    }
}

// What lies at the file's name or beside it before a change: the change
// writes nothing outside the folder and follows no link it finds at the new
// file's or the lock's name; a file that is no regular file is refused at
// once, a FIFO included, which would block a read.
TEST_F(PosixRegistryTest, NamesPlantedAtTheFileOrBesideItAreNeverFollowed) {
    namespace fs = std::filesystem;
    // Plant gets the full path of the registry file and puts something there or beside it in a
    // fresh folder. Written tells whether the change must then succeed or OpenKey must refuse.
    struct Case {
        const char* Name;
        std::function<void(const fs::path& file)> Plant;
        bool Written;
    };
    const fs::path outside = Dir.Root / "outside.txt";
    const std::string outsideBytes = "a file outside the registry's folder\n";
    // Whatever lies at the new file's name counts as a leftover and gives way, be it a link or
    // half a file. A link at the lock's name makes OpenKey refuse instead, as does anything but a
    // regular file in the registry file's place.
    const Case cases[] = {
        {"a link at the new file's name", [&](const fs::path& f) { fs::create_symlink(outside, f.string() + ".new"); },
         true},
        {"a dangling link at the new file's name",
         [&](const fs::path& f) { fs::create_symlink(Dir.Root / "nowhere", f.string() + ".new"); }, true},
        {"a killed change's new file", [&](const fs::path& f) { std::ofstream(f.string() + ".new") << "half a file"; },
         true},
        {"a link at the lock's name", [&](const fs::path& f) { fs::create_symlink(outside, f.string() + ".lock"); },
         false},
        {"a FIFO in the file's place", [&](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, false},
        {"a folder in the file's place", [&](const fs::path& f) { fs::create_directory(f); }, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(Dir.Root / "registry");
        fs::create_directories(Dir.Root / "registry");
        // Written again for every case, so that damage done in one does not show up in the next.
        Dir.Write("outside.txt", outsideBytes);
        const fs::path file = Dir.Root / FileName;
        c.Plant(file);
        // A read that blocks ends the test here rather than hanging it.
        alarm(10);
        const bool opened = Registry.OpenKey("\\software\\Quorix\\Velmo", true);
        // Where OpenKey refused there is no key to write to, and a write that raised would end the
        // loop before the remaining cases.
        if (opened)
            Registry.WriteBool("AutoOpen", true);
        alarm(0);
        EXPECT_EQ(opened, c.Written) << c.Name;
        EXPECT_EQ(Dir.Read("outside.txt"), outsideBytes) << c.Name;
        EXPECT_FALSE(fs::is_symlink(file)) << c.Name;
        if (c.Written) {
            EXPECT_TRUE(fs::is_regular_file(file)) << c.Name;
            EXPECT_NE(Text().find("\"AutoOpen\"=dword:00000001"), std::string::npos) << c.Name;
            // symlink_status looks at the name itself. Plain exists follows links and would say
            // false for a dangling link that was left there.
            EXPECT_FALSE(fs::exists(fs::symlink_status(file.string() + ".new"))) << c.Name;
        }
    }
}

TEST_F(PosixRegistryTest, ANewFileKeepsTheModeOfTheOld) {
    ASSERT_TRUE(Registry.OpenKey("\\software", true));
    // A change puts a new file in place of the old one, which would otherwise get the mode of a
    // fresh file. The mask in the last check drops the bits of st_mode that tell the file's type.
    chmod((Dir.Root / FileName).c_str(), 0640);
    Registry.WriteBool("A", true);
    struct stat status;
    ASSERT_EQ(stat((Dir.Root / FileName).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(PosixRegistryTest, AWriteMakesAKeyRemovedMeanwhileAgain) {
    ASSERT_TRUE(Registry.OpenKey("\\software\\Quorix\\Velmo", true));
    // The file is valid but no longer has the open key. The write makes the key and its parents
    // again instead of raising, as it does for a file that cannot be parsed.
    SetText(Header);
    Registry.WriteBool("AutoOpen", true);
    EXPECT_EQ(Text(), Header + "[HKEY_LOCAL_MACHINE\\software]\n\n[HKEY_LOCAL_MACHINE\\software\\Quorix]\n\n"
                               "[HKEY_LOCAL_MACHINE\\software\\Quorix\\Velmo]\n\"AutoOpen\"=dword:00000001\n\n");
}

TEST_F(PosixRegistryTest, TheCurrentUserHasAFileOfItsOwnBesideTheMachines) {
    // RootKey is left alone here: the name of the file read below shows that it starts as
    // HKEY_CURRENT_USER. The fixture's Registry is not used, so the machine's file must not
    // appear.
    TRegistry user;
    ASSERT_TRUE(user.OpenKey("\\software\\Velmo", true));
    user.WriteString("Who", "me");
    EXPECT_EQ(Dir.Read("registry/HKEY_CURRENT_USER.reg"),
              Header + "[HKEY_CURRENT_USER\\software]\n\n[HKEY_CURRENT_USER\\software\\Velmo]\n\"Who\"=\"me\"\n\n");
    EXPECT_FALSE(Dir.Exists(FileName));
}

TEST_F(PosixRegistryTest, TheRootKeyItselfCanBeOpened) {
    EXPECT_TRUE(Registry.OpenKey("\\", true));
    EXPECT_FALSE(Registry.ValueExists("AtRoot"));
    Registry.WriteBool("AtRoot", true);
    EXPECT_TRUE(Registry.ValueExists("AtRoot"));
    // Without a leading backslash, and with the root open, this names the same key as "\\software"
    // would.
    ASSERT_TRUE(Registry.OpenKey("software", true));
    // The root gets a section only because a value was written in it. Where only keys below it are
    // made, as in the tests above, it has none.
    EXPECT_EQ(Text(), Header + "[HKEY_LOCAL_MACHINE]\n\"AtRoot\"=dword:00000001\n\n[HKEY_LOCAL_MACHINE\\software]\n\n");
}

// Processes that write the same key at once each keep every value they wrote.
TEST_F(PosixRegistryTest, SeveralProcessesAtOnceLoseNoValue) {
    const int processes = 8;
    const int valuesEach = 15;
    // The pipe is a starting gate: nothing is ever written to it, and the children wait in read
    // until its last writing end is closed. They then begin together, which makes their changes
    // overlap.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A child holds a copy of the writing end from the fork. Left open, it would keep the
            // child's own read from ever seeing the end of the pipe.
            close(start[1]);
            char go;
            // read gives 0 at the end of the pipe; an error gives -1 and makes the child fail.
            int ok = read(start[0], &go, 1) == 0;
            try {
                TRegistry registry;
                registry.RootKey = HKEY_LOCAL_MACHINE;
                ok = ok && registry.OpenKey("\\software\\Quorix\\Shared", true);
                for (int v = 0; ok && v < valuesEach; ++v) {
                    std::string name = "P" + std::to_string(p) + "V" + std::to_string(v);
                    // Even numbers are stored as texts that equal their own name, odd ones as
                    // true, so the parent can work out the expected data of every value from its
                    // name.
                    if (v % 2)
                        registry.WriteBool(name, true);
                    else
                        registry.WriteString(name, name);
                }
            } catch (const ERegistryException&) {
                ok = false;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    close(start[0]);
    close(start[1]); // every child starts now
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    RegKeys keys;
    ASSERT_TRUE(ReadRegistryFile(Dir.Path(FileName), keys));
    // The three are software, Quorix and Shared. All children try to make them at once, and a key
    // made twice would raise the number.
    ASSERT_EQ(keys.size(), 3u);
    RegKey* shared = FindKey(keys, "HKEY_LOCAL_MACHINE\\software\\Quorix\\Shared");
    ASSERT_NE(shared, nullptr);
    // 8 processes with 15 values each give 120. A process that read the file before another's
    // change and replaced it afterwards would drop that value and lower the count.
    EXPECT_EQ(shared->Values.size(), static_cast<std::size_t>(processes * valuesEach));
    for (int p = 0; p < processes; ++p)
        for (int v = 0; v < valuesEach; ++v) {
            std::string name = "P" + std::to_string(p) + "V" + std::to_string(v);
            RegValue* value = FindValue(*shared, name);
            ASSERT_NE(value, nullptr) << name;
            // ReadRegistryFile gives the raw bytes: true is the number 1 in four bytes, lowest
            // first, and a text has its closing zero. P3V4 is thus the four letters and a zero
            // byte, P3V5 the bytes 1, 0, 0, 0.
            EXPECT_EQ(value->Data, v % 2 ? "\1\0\0\0"s : name + '\0');
        }
}

} // namespace
