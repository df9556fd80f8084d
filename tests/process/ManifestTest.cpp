// The manifest that each program beside this test embeds: it runs as its
// caller (no elevation of its own, no file or registry virtualisation) and
// names every Windows from Vista to 10/11 as supported, so that none runs
// it in an older one's compatibility mode.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string BesideUs(const std::string& name) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string own(path, length);
    return own.substr(0, own.find_last_of('\\') + 1) + name;
}

// The program's manifest resource (type 24, id 1) as its text, or empty.
std::string ManifestOf(const std::string& program) {
    const HMODULE module = LoadLibraryExA(BesideUs(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return "";
    std::string text;
    if (const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        const HGLOBAL loaded = LoadResource(module, found);
        const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        if (bytes)
            text.assign(bytes, SizeofResource(module, found));
    }
    FreeLibrary(module);
    return text;
}

const char* const SupportedSystems[] = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}", // Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10 and 11
};

class ManifestTest : public testing::TestWithParam<const char*> {};

TEST_P(ManifestTest, RunsAsItsCallerOnEverySupportedWindows) {
    const std::string manifest = ManifestOf(GetParam());
    ASSERT_FALSE(manifest.empty()) << GetParam() << " has no manifest";
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos);
    for (const char* system : SupportedSystems)
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + system + "\"/>"), std::string::npos) << system;
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, ManifestTest, testing::Values("albufix.exe", "vabinfo.exe"));

} // namespace
