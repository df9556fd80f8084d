// The registry object against the registry of the system it was built for:
// on Windows (and Wine) the system's own, elsewhere the posix backend's files.
#include <gtest/gtest.h>

#include <string>

#include "FixUpSteps.h"
#include "Registry.h"
#include "RegistrySandbox.h"

namespace {

using namespace std::string_literals;

// The sizes must be equal before the loop, which indexes b by the length of a. The casts are
// needed because tolower is undefined for a negative char, which bytes above 7f can be.
bool SameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Each test gets a new fixture, and with it a new sandbox and a registry object with no key open.
// The tests act through Registry and check through Sandbox, so a mistake in how TRegistry reads
// can't hide one in how it writes.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() { Registry.RootKey = HKEY_LOCAL_MACHINE; }

    // The sandbox outlives the registry object, which closes its key first.
    RegistrySandbox Sandbox;
    TRegistry Registry;

    // The part below must bring its own leading backslash, as it is simply appended.
    AnsiString Key(const std::string& below = "") const { return Sandbox.Key + below; }

    // The stored value of that name, letter case aside, below HKEY_LOCAL_MACHINE.
    ::testing::AssertionResult Stored(const AnsiString& key, const std::string& name, StoredValue& found,
                                      HKEY root = HKEY_LOCAL_MACHINE) const {
        // Values come in no set order, so the name is searched for. When it is missing, found
        // stays as it was.
        for (const StoredValue& value : Sandbox.Values(root, key))
            if (SameLetters(value.Name, name)) {
                found = value;
                return ::testing::AssertionSuccess();
            }
        return ::testing::AssertionFailure() << "no value " << name << " in " << key;
    }

    // The ASSERT_TRUE leaves only this helper, not the test that called it. As Stored ignores
    // letter case, a value kept under another spelling shows up as a wrong name rather than a
    // missing value.
    void ExpectStored(const AnsiString& key, const std::string& name, DWORD type, const std::string& data) const {
        StoredValue value;
        ASSERT_TRUE(Stored(key, name, value));
        EXPECT_EQ(value.Name, name);
        EXPECT_EQ(value.Type, type) << name;
        EXPECT_EQ(value.Data, data) << name;
    }

    // Also passes when the key itself is missing, since it then has no values.
    void ExpectNoValue(const AnsiString& key, const std::string& name) const {
        StoredValue value;
        EXPECT_FALSE(Stored(key, name, value));
    }

    // The write must raise ERegistryException with that message.
    template <typename Write> void ExpectWriteFails(Write write, const std::string& message) {
        // The failure line is reached only when write returns. An exception of another type isn't
        // caught here and fails the test through googletest.
        try {
            write();
            ADD_FAILURE() << "no exception for: " << message;
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message, message);
        }
    }
};

TEST(Registry, ANewObjectStartsAtTheCurrentUserWithAllRights) {
    TRegistry registry;
    EXPECT_EQ(registry.RootKey, HKEY_CURRENT_USER);
    // The cast gives both sides of the comparison one type.
    EXPECT_EQ(TRegistry::Access, static_cast<REGSAM>(KEY_ALL_ACCESS));
}

TEST(Registry, TheExceptionBelongsToTheExceptionFamily) {
    try {
        throw ERegistryException("Failed to set data for 'AutoOpen'");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Failed to set data for 'AutoOpen'");
    }
}

TEST_F(RegistryTest, OpenKeyCreatesAMissingKeyWithTheKeysOnItsPath) {
    // Without this check a key left from before would let the test pass though OpenKey created
    // nothing.
    ASSERT_FALSE(Sandbox.KeyExists(HKEY_LOCAL_MACHINE, Key()));
    EXPECT_TRUE(Registry.OpenKey(Key("\\Quorix\\Velmo"), true));
    EXPECT_TRUE(Sandbox.KeyExists(HKEY_LOCAL_MACHINE, Key()));
    EXPECT_TRUE(Sandbox.KeyExists(HKEY_LOCAL_MACHINE, Key("\\Quorix")));
    EXPECT_TRUE(Sandbox.KeyExists(HKEY_LOCAL_MACHINE, Key("\\Quorix\\Velmo")));
    EXPECT_TRUE(Sandbox.Values(HKEY_LOCAL_MACHINE, Key("\\Quorix\\Velmo")).empty());
}

TEST_F(RegistryTest, OpenKeyWithoutCreationOpensOnlyAKeyThatExists) {
    EXPECT_FALSE(Registry.OpenKey(Key("\\Quorix"), false));
    // The refused open must not leave the key behind either.
    EXPECT_FALSE(Sandbox.KeyExists(HKEY_LOCAL_MACHINE, Key("\\Quorix")));

    ASSERT_TRUE(Registry.OpenKey(Key("\\Quorix"), true));
    Registry.WriteString("Here", "yes");
    Registry.CloseKey();
    EXPECT_TRUE(Registry.OpenKey(Key("\\Quorix"), false));
    EXPECT_TRUE(Registry.ValueExists("Here"));
}

TEST_F(RegistryTest, AnOpenKeyIsFoundWhateverTheLetterCase) {
    ASSERT_TRUE(Registry.OpenKey(Key("\\Quorix\\Velmo"), true));
    Registry.WriteBool("AutoOpen", true);
    EXPECT_TRUE(Registry.OpenKey(Key("\\QUORIX\\velmo"), false));
    EXPECT_TRUE(Registry.ValueExists("AutoOpen"));
}

TEST_F(RegistryTest, WriteBoolStoresADwordOfOneOrZero) {
    ASSERT_TRUE(Registry.OpenKey(Key(), true));
    Registry.WriteBool("AutoOpen", true);
    Registry.WriteBool("Off", false);
    ExpectStored(Key(), "AutoOpen", REG_DWORD, "\1\0\0\0"s);
    ExpectStored(Key(), "Off", REG_DWORD, "\0\0\0\0"s);
}

TEST_F(RegistryTest, WriteStringStoresTheTextAndItsTerminatingZero) {
    // The doubled backslash before the file name is in the path itself and must be stored as it
    // stands, neither folded into one nor doubled again.
    const std::string path = "C:\\Program Files\\Velmo\\\\VelSamp.vab";
    ASSERT_TRUE(Registry.OpenKey(Key(), true));
    Registry.WriteString("AutoAlbum", path);
    Registry.WriteString("Empty", "");
    Registry.WriteString("Quoted", "say \"hi\"");
    ExpectStored(Key(), "AutoAlbum", REG_SZ, path + '\0');
    ExpectStored(Key(), "Empty", REG_SZ, "\0"s);
    ExpectStored(Key(), "Quoted", REG_SZ, "say \"hi\"\0"s);
}

TEST_F(RegistryTest, AWriteReplacesAValueOfAnyTypeAndKeepsTheNameItHad) {
    ASSERT_TRUE(Registry.OpenKey(Key(), true));
    Registry.WriteString("AutoOpen", "text");
    Registry.WriteBool("AUTOOPEN", true);
    ExpectStored(Key(), "AutoOpen", REG_DWORD, "\1\0\0\0"s);
    Registry.WriteString("autoopen", "again");
    ExpectStored(Key(), "AutoOpen", REG_SZ, "again\0"s);
    // One value in all: both later writes replaced the first instead of adding a value in another
    // spelling.
    EXPECT_EQ(Sandbox.Values(HKEY_LOCAL_MACHINE, Key()).size(), 1u);
}

TEST_F(RegistryTest, ValueExistsAndDeleteValueMatchNamesWhateverTheirCase) {
    ASSERT_TRUE(Registry.OpenKey(Key("\\Quorix\\Tervane"), true));
    EXPECT_FALSE(Registry.ValueExists("BkgPFile"));
    // Deleting a value that isn't there returns false and raises nothing, both before the first
    // write and after the value is gone.
    EXPECT_FALSE(Registry.DeleteValue("BkgPFile"));
    Registry.WriteString("BkgPFile", "C:\\old.bmp");
    Registry.WriteString("Other", "stays");
    EXPECT_TRUE(Registry.ValueExists("BkgPFile"));
    EXPECT_TRUE(Registry.ValueExists("bkgpfile"));
    EXPECT_TRUE(Registry.DeleteValue("BKGPFILE"));
    EXPECT_FALSE(Registry.ValueExists("BkgPFile"));
    EXPECT_FALSE(Registry.DeleteValue("BkgPFile"));
    ExpectNoValue(Key("\\Quorix\\Tervane"), "BkgPFile");
    ExpectStored(Key("\\Quorix\\Tervane"), "Other", REG_SZ, "stays\0"s);
}

TEST_F(RegistryTest, WithoutAnOpenKeyOnlyTheWritesRaise) {
    EXPECT_FALSE(Registry.ValueExists("AutoOpen"));
    EXPECT_FALSE(Registry.DeleteValue("AutoOpen"));
    ExpectWriteFails([&] { Registry.WriteBool("AutoOpen", true); }, "Failed to set data for 'AutoOpen'");
    ExpectWriteFails([&] { Registry.WriteString("AutoAlbum", "x"); }, "Failed to set data for 'AutoAlbum'");
    // Closing with no key open is allowed. The second half repeats the checks after a key was
    // open, and the stored "Kept" shows that the refused delete didn't touch it.
    Registry.CloseKey();

    ASSERT_TRUE(Registry.OpenKey(Key(), true));
    Registry.WriteString("Kept", "x");
    Registry.CloseKey();
    EXPECT_FALSE(Registry.ValueExists("Kept"));
    EXPECT_FALSE(Registry.DeleteValue("Kept"));
    ExpectWriteFails([&] { Registry.WriteString("VelmFile", "x"); }, "Failed to set data for 'VelmFile'");
    ExpectStored(Key(), "Kept", REG_SZ, "x\0"s);
}

TEST_F(RegistryTest, ALeadingBackslashStartsFromTheRootKeyAndNoneFromTheOpenKey) {
    ASSERT_TRUE(Registry.OpenKey(Key("\\A"), true));
    // Opened while A is open. Were the path taken from the open key, B would land below A, at the
    // path the second check rules out.
    ASSERT_TRUE(Registry.OpenKey(Key("\\B"), true));
    EXPECT_TRUE(Sandbox.KeyExists(HKEY_LOCAL_MACHINE, Key("\\B")));
    EXPECT_FALSE(Sandbox.KeyExists(HKEY_LOCAL_MACHINE, Key("\\A") + Key("\\B")));

    // Without a leading backslash the path goes on from the open key B, which gives B\C\D.
    ASSERT_TRUE(Registry.OpenKey("C\\D", true));
    Registry.WriteBool("Deep", true);
    ExpectStored(Key("\\B\\C\\D"), "Deep", REG_DWORD, "\1\0\0\0"s);

    Registry.CloseKey();
    // substr(1) drops the leading backslash. With no key open, such a path starts from the root
    // key after all.
    ASSERT_TRUE(Registry.OpenKey(Key().substr(1) + "\\E", true));
    EXPECT_TRUE(Sandbox.KeyExists(HKEY_LOCAL_MACHINE, Key("\\E")));
}

TEST_F(RegistryTest, OpeningAKeyClosesTheOneOpenBefore) {
    ASSERT_TRUE(Registry.OpenKey(Key("\\A"), true));
    Registry.WriteString("First", "a");
    ASSERT_TRUE(Registry.OpenKey(Key("\\B"), true));
    Registry.WriteString("Second", "b");
    ExpectNoValue(Key("\\A"), "Second");
    ExpectNoValue(Key("\\B"), "First");

    // An open that fails closes the old key too: "Second" is still stored in B, but the object no
    // longer sees it and a write raises instead of landing in B.
    EXPECT_FALSE(Registry.OpenKey(Key("\\Missing"), false));
    EXPECT_FALSE(Registry.ValueExists("Second"));
    ExpectWriteFails([&] { Registry.WriteBool("Third", true); }, "Failed to set data for 'Third'");
    ExpectNoValue(Key("\\B"), "Third");
}

TEST_F(RegistryTest, ANewObjectWritesBelowTheCurrentUser) {
    // Uses its own object because the fixture has already moved Registry to HKEY_LOCAL_MACHINE. As
    // a local it is gone, and its key closed, before the sandbox is.
    TRegistry user;
    ASSERT_TRUE(user.OpenKey(Key(), true));
    user.WriteString("Where", "user");
    ExpectNoValue(Key(), "Where");
    StoredValue value;
    ASSERT_TRUE(Stored(Key(), "Where", value, HKEY_CURRENT_USER));
    EXPECT_EQ(value.Data, "user\0"s);
}

TEST_F(RegistryTest, TheFixUpRunsStepsLeaveTheirValues) {
    const AnsiString album = "C:\\Velmo\\\\VelSamp.vab";
    {
        // A separate object in a block of its own, so its key is closed before the steps run and
        // Registry reaches them with no key open.
        TRegistry before;
        before.RootKey = HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(before.OpenKey(Key("\\Quorix\\Tervane"), true));
        before.WriteString("BkgPFile", "C:\\old.bmp");
        before.WriteBool("VelSSCfg", false);
        before.WriteString("Other", "stays");
    }

    RunFixUpSteps(Registry, Key(), album);

    ExpectStored(Key("\\Quorix\\Velmo"), "AutoOpen", REG_DWORD, "\1\0\0\0"s);
    ExpectStored(Key("\\Quorix\\Velmo"), "AutoAlbum", REG_SZ, album + '\0');
    ExpectStored(Key("\\Quorix\\Tervane"), "VelmFile", REG_SZ, album + '\0');
    ExpectStored(Key("\\Quorix\\Tervane"), "Other", REG_SZ, "stays\0"s);
    ExpectNoValue(Key("\\Quorix\\Tervane"), "BkgPFile");
    ExpectNoValue(Key("\\Quorix\\Tervane"), "VelSSCfg");
    // Three values were there before; the steps delete two and add "VelmFile", which leaves two.
    EXPECT_EQ(Sandbox.Values(HKEY_LOCAL_MACHINE, Key("\\Quorix\\Tervane")).size(), 2u);
}

} // namespace
