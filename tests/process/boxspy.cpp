// boxspy: runs a program as its debugger and records every MessageBoxA call
// it makes, with caption and text read whole from its memory. The real
// MessageBoxA still runs: the breakpoint is lifted for one step each time.
//
// Usage: boxspy RECORDS ansi|unicode|station COMMANDLINE-IN-HEX [STDERR]
// The program is started as an installer starts it: CreateProcessA (ansi)
// or CreateProcessW (unicode, the hex then holds UTF-16LE) with no
// application name, so the system finds the program from the command line.
// station starts it with CreateProcessA on a desktop of a window station of
// the spy's own, which is not visible, as a service's is, and ends it after
// 30 seconds. With STDERR the program gets its standard handles from the
// spy (STARTF_USESTDHANDLES): standard error is that file, made anew, or
// NULL for "null"; the others are NULL.
// The command line comes in hex so that it reaches the call byte for byte,
// whatever quoting the launcher of the spy adds. RECORDS gets a line
// "box STYLE CAPTION TEXT" for each box (style in hex, texts as hex bytes,
// "-" for an empty one), then "exit CODE" with the program's exit code, or
// "timeout" when the spy had to end it.
// The spy itself exits with 0 when it watched the whole run, else with 1.
// As the program's debugger it takes the program down when it is ended
// itself, so that a program that hangs never outlives its test.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Hex.h"

namespace {

const BYTE Int3 = 0xCC;
const DWORD TrapFlag = 0x100;
// How long a program on the invisible desktop may run before the spy ends it.
const DWORD StationBoundMs = 30000;
char UnseenDesktop[] = "AlbufixUnseen\\Default";

std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex.empty() ? "-" : hex;
}

std::string ReadText(HANDLE process, DWORD address) {
    std::string text;
    char c = 0;
    SIZE_T got = 0;
    for (; address && ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), &c, 1, &got) && got == 1 && c;
         ++address)
        text += c;
    return text;
}

bool WriteCode(HANDLE process, LPVOID address, BYTE value) {
    DWORD protection = 0;
    SIZE_T done = 0;
    if (!VirtualProtectEx(process, address, 1, PAGE_EXECUTE_READWRITE, &protection))
        return false;
    bool written = WriteProcessMemory(process, address, &value, 1, &done) && done == 1;
    VirtualProtectEx(process, address, 1, protection, &protection);
    return written && FlushInstructionCache(process, address, 1);
}

// The breakpoint on MessageBoxA in the child, which sits where ours does:
// the system's DLLs load at the same address in every process. It is set
// when the child loads user32, which it may do only to show its first box.
class BoxWatch {
public:
    BoxWatch(HANDLE process, std::FILE* records) : Process(process), Records(records) {}

    // Fails when the child's code there is not our MessageBoxA.
    bool Arm() {
        Target = reinterpret_cast<LPVOID>(GetProcAddress(LoadLibraryA("user32.dll"), "MessageBoxA"));
        BYTE theirs[16];
        SIZE_T got = 0;
        if (!Target || !ReadProcessMemory(Process, Target, theirs, sizeof theirs, &got) || got != sizeof theirs ||
            std::memcmp(Target, theirs, sizeof theirs) != 0)
            return false;
        Original = theirs[0];
        return WriteCode(Process, Target, Int3);
    }

    static bool IsUser32(const LOAD_DLL_DEBUG_INFO& dll) { return dll.lpBaseOfDll == LoadLibraryA("user32.dll"); }

    bool IsHit(const EXCEPTION_RECORD& exception) const { return exception.ExceptionAddress == Target; }

    // Records the call and sets the thread to run the real first instruction.
    bool Record(DWORD threadId) {
        HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT, FALSE, threadId);
        if (!thread)
            return false;
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        DWORD args[4] = {}; // hWnd, lpText, lpCaption, uType
        SIZE_T got = 0;
        bool ok = GetThreadContext(thread, &context) &&
                  ReadProcessMemory(Process, reinterpret_cast<LPCVOID>(context.Esp + 4), args, sizeof args, &got) &&
                  got == sizeof args;
        if (ok) {
            std::fprintf(Records, "box %lx %s %s\n", args[3], ToHex(ReadText(Process, args[2])).c_str(),
                         ToHex(ReadText(Process, args[1])).c_str());
            context.Eip = reinterpret_cast<DWORD>(Target);
            context.EFlags |= TrapFlag;
            ok = WriteCode(Process, Target, Original) && SetThreadContext(thread, &context);
        }
        CloseHandle(thread);
        return ok;
    }

    bool Rearm() { return WriteCode(Process, Target, Int3); }

private:
    HANDLE Process;
    std::FILE* Records;
    LPVOID Target = nullptr;
    BYTE Original = 0;
};

void CloseFileOf(const DEBUG_EVENT& event) {
    if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT && event.u.CreateProcessInfo.hFile)
        CloseHandle(event.u.CreateProcessInfo.hFile);
    if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && event.u.LoadDll.hFile)
        CloseHandle(event.u.LoadDll.hFile);
}

// Runs the child to its end, or ends it once `bound` milliseconds have
// passed; false when it had to be ended or the breakpoint could not be kept.
bool Watch(HANDLE process, std::FILE* records, DWORD bound) {
    BoxWatch watch(process, records);
    bool started = false;
    const DWORD start = GetTickCount();
    for (;;) {
        DEBUG_EVENT event;
        DWORD passed = GetTickCount() - start;
        if (!WaitForDebugEvent(&event, bound == INFINITE ? INFINITE : bound - std::min(passed, bound))) {
            if (GetLastError() == ERROR_SEM_TIMEOUT && TerminateProcess(process, 1))
                std::fprintf(records, "timeout\n");
            return false;
        }
        CloseFileOf(event);
        DWORD status = DBG_CONTINUE;
        bool ok = true;
        if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT) {
            const EXCEPTION_RECORD& exception = event.u.Exception.ExceptionRecord;
            if (exception.ExceptionCode == EXCEPTION_BREAKPOINT && !started)
                started = true; // the loader's breakpoint
            else if (exception.ExceptionCode == EXCEPTION_BREAKPOINT && watch.IsHit(exception))
                ok = watch.Record(event.dwThreadId);
            else if (exception.ExceptionCode == EXCEPTION_SINGLE_STEP)
                ok = watch.Rearm();
            else
                status = DBG_EXCEPTION_NOT_HANDLED;
        } else if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT && BoxWatch::IsUser32(event.u.LoadDll)) {
            ok = watch.Arm();
        } else if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            std::fprintf(records, "exit %lu\n", event.u.ExitProcess.dwExitCode);
            return true;
        }
        if (!ok || !ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status))
            return false;
    }
}

// A desktop on a window station of our own, which is not visible (no
// WSF_VISIBLE), as a service's is: a box there is seen by nobody.
bool MakeUnseenDesktop() {
    HWINSTA station = CreateWindowStationA("AlbufixUnseen", 0, WINSTA_ALL_ACCESS, nullptr);
    return station && SetProcessWindowStation(station) &&
           CreateDesktopA("Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr) != nullptr;
}

// The standard handles that an installer passes: standard error the file
// `name` made anew, or NULL for "null"; no STDERR, none at all.
template <typename StartupInfo> bool PassStandardError(const char* name, StartupInfo& startup) {
    if (!name)
        return true;
    startup.dwFlags |= STARTF_USESTDHANDLES;
    if (std::strcmp(name, "null") == 0)
        return true;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    startup.hStdError =
        CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return startup.hStdError != INVALID_HANDLE_VALUE;
}

// Starts the command line under the debugger, as CreateProcessA or CreateProcessW.
bool Start(const std::string& mode, const std::string& text, const char* standardError, PROCESS_INFORMATION& child) {
    const DWORD flags = DEBUG_ONLY_THIS_PROCESS;
    const BOOL inherit = standardError != nullptr;
    if (mode == "ansi" || mode == "station") {
        std::vector<char> commandLine(text.begin(), text.end()); // CreateProcessA may write to it
        commandLine.push_back('\0');
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (mode == "station" && !MakeUnseenDesktop())
            return false;
        if (mode == "station")
            startup.lpDesktop = UnseenDesktop;
        return PassStandardError(standardError, startup) &&
               CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr, &startup,
                              &child);
    }
    if (mode != "unicode" || text.size() % 2 != 0)
        return false;
    std::vector<wchar_t> commandLine;
    for (std::size_t i = 0; i < text.size(); i += 2)
        commandLine.push_back(
            static_cast<wchar_t>(static_cast<unsigned char>(text[i]) | static_cast<unsigned char>(text[i + 1]) << 8));
    commandLine.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return PassStandardError(standardError, startup) &&
           CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr, &startup,
                          &child);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: boxspy RECORDS ansi|unicode|station COMMANDLINE-IN-HEX [STDERR]\n");
        return 1;
    }
    std::FILE* records = std::fopen(argv[1], "w");
    PROCESS_INFORMATION child{};
    if (!records || !Start(argv[2], FromHex(argv[3]), argc == 5 ? argv[4] : nullptr, child)) {
        std::fprintf(stderr, "boxspy: cannot start the command line (error %lu)\n", GetLastError());
        return 1;
    }
    bool watched = Watch(child.hProcess, records, std::string(argv[2]) == "station" ? StationBoundMs : INFINITE);
    if (!watched)
        std::fprintf(stderr, "boxspy: lost track of the program (error %lu)\n", GetLastError());
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return std::fclose(records) == 0 && watched ? 0 : 1;
}
