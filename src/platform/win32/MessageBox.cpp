#include "../MessageBox.h"
#include "../Winapi.h"

namespace {

using MessageBoxFunction = int(WINAPI*)(HWND, LPCSTR, LPCSTR, UINT);

// user32 is loaded only when a box is shown: a run that succeeds shows none,
// and loading it costs every start of the program a good part of its time.
MessageBoxFunction TheMessageBox() {
    static const auto function = reinterpret_cast<MessageBoxFunction>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("user32.dll"), "MessageBoxA")));
    return function;
}

} // namespace

void ShowMessageBox(const AnsiString& caption, const AnsiString& text, BoxIcon icon) {
    UINT style = MB_OK | (icon == BoxIcon::Stop ? MB_ICONSTOP : 0u);
    if (MessageBoxFunction messageBox = TheMessageBox())
        messageBox(nullptr, text.c_str(), caption.c_str(), style);
}
