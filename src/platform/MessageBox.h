// The system's modal message box, shown by ShowMessage and the exception box.
#pragma once

#include "Vcl.h"

enum class BoxIcon { None, Stop };

void ShowMessageBox(const AnsiString& caption, const AnsiString& text, BoxIcon icon);
