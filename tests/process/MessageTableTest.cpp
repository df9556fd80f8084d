// The message table in albufix.exe, which Event Viewer reads to show the
// text of Albufix's events: ids 1 and 2 give their insertion string, and no
// other id is there.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// albufix.exe lies beside this test.
std::string AlbufixBesideUs() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string own(path, length);
    return own.substr(0, own.find_last_of('\\') + 1) + "albufix.exe";
}

class MessageTableTest : public testing::Test {
protected:
    void SetUp() override {
        Program = LoadLibraryExA(AlbufixBesideUs().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(Program, nullptr) << "error " << GetLastError();
    }

    void TearDown() override {
        if (Program)
            FreeLibrary(Program);
    }

    // The event's text as Event Viewer formats it, or the error of FormatMessageA.
    bool Format(DWORD id, const char* insertion, std::string& text) {
        char buffer[512];
        DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(insertion)};
        DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, Program, id, 0,
                                      buffer, sizeof buffer, reinterpret_cast<va_list*>(arguments));
        text = length ? std::string(buffer, length) : std::to_string(GetLastError());
        return length != 0;
    }

    HMODULE Program = nullptr;
};

TEST_F(MessageTableTest, BothEventsShowTheirTextAsItStands) {
    const char* text = "Z:\\Velmo\\VelSamp.vab is not a valid Album! 100% \"sure\"";
    for (DWORD id : {1u, 2u}) {
        std::string formatted;
        EXPECT_TRUE(Format(id, text, formatted)) << "id " << id << ": error " << formatted;
        EXPECT_EQ(formatted, std::string(text) + "\r\n") << "id " << id;
    }
}

TEST_F(MessageTableTest, NoOtherIdIsThere) {
    std::string formatted;
    EXPECT_FALSE(Format(3, "text", formatted));
    EXPECT_EQ(formatted, std::to_string(ERROR_MR_MID_NOT_FOUND));
}

} // namespace
