#include "../MessageBox.h"
#include "../BoxSight.h"
#include "../Winapi.h"

// The event ids of the message table embedded beside this box (EventMessages.mc).
#include "EventMessages.h"

namespace {

// The event source that the installer registers for the message table.
const char EventSource[] = "Albufix";

static_assert(WSF_VISIBLE == VisibleStationFlag, "the portable decision tests the system's flag");

// From the system folder alone; Vista and 7 without its update refuse the
// flag, and load user32, a known DLL, from there all the same.
HMODULE LoadUser32() {
    const HMODULE module = LoadLibraryExA("user32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module || GetLastError() != ERROR_INVALID_PARAMETER ? module : LoadLibraryA("user32.dll");
}

// user32 is loaded only when a box is about to be shown: a run that succeeds
// shows none, and loading it costs every start of the program a good part of
// its time.
HMODULE User32() {
    static const HMODULE module = LoadUser32();
    return module;
}

template <typename Function> Function User32Function(const char* name) {
    HMODULE module = User32();
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

using MessageBoxFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);
using StationFunction = HWINSTA(WINAPI*)();
using ObjectInformationFunction = BOOL(WINAPI*)(HANDLE, int, PVOID, DWORD, LPDWORD);

TBoxSight ReadSight() {
    TBoxSight sight;
    auto station = User32Function<StationFunction>("GetProcessWindowStation");
    auto information = User32Function<ObjectInformationFunction>("GetUserObjectInformationA");
    sight.User32Loaded = station && information && User32Function<MessageBoxFunction>("MessageBoxA");
    HWINSTA current = sight.User32Loaded ? station() : nullptr;
    sight.HasWindowStation = current != nullptr;
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    if (current && information(current, UOI_FLAGS, &flags, sizeof flags, &needed))
        sight.StationFlags = flags.dwFlags;
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session))
        sight.SessionId = session;
    return sight;
}

// Decided at the first message, once for the run.
bool BoxIsSeen() {
    static const bool seen = BoxCanBeSeen(ReadSight());
    return seen;
}

// An error event of the source, the text its one insertion string; where the
// log cannot be written the run goes on all the same.
void LogEvent(DWORD id, const char* text) {
    HANDLE source = RegisterEventSourceA(nullptr, EventSource);
    if (!source)
        return;
    const char* strings[] = {text};
    ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, id, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}

// The line on a standard error handle that the installer passed, if any; a
// failed write is ignored.
void WriteStandardError(const AnsiString& line) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

} // namespace

// Where nobody could see the box, the run goes on as if OK had been pressed:
// every box has one button, and nothing depends on the answer.
void ShowMessageBox(const AnsiString& caption, const AnsiString& text, BoxIcon icon) {
    if (BoxIsSeen()) {
        UINT style = MB_OK | (icon == BoxIcon::Stop ? MB_ICONSTOP : 0u);
        User32Function<MessageBoxFunction>("MessageBoxA")(nullptr, text.c_str(), caption.c_str(), style);
        return;
    }
    // The exception box is the one with the stop icon.
    LogEvent(icon == BoxIcon::Stop ? ExceptionBoxEvent : MessageBoxEvent, text.c_str());
    WriteStandardError(caption + ": " + text.c_str() + "\r\n");
}
