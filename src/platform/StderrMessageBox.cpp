// Message boxes as lines on standard error, "Caption: text", for systems
// without a desktop and for console programs.
#include <cstdio>

#include "MessageBox.h"

void ShowMessageBox(const AnsiString& caption, const AnsiString& text, BoxIcon) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}
