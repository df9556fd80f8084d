// Fuzzers show no message boxes: damaged input makes many, and none is a finding.
#include "MessageBox.h"

void ShowMessageBox(const AnsiString&, const AnsiString&, BoxIcon) {}
