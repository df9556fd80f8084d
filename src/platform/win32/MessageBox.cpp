#include "../MessageBox.h"
#include "../Winapi.h"

void ShowMessageBox(const AnsiString& caption, const AnsiString& text, BoxIcon icon) {
    UINT style = MB_OK | (icon == BoxIcon::Stop ? MB_ICONSTOP : 0u);
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
}
