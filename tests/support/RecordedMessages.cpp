/*
 * Keeps message texts in one list for the whole process, which TakeMessages hands over and
 * empties.
 */
#include "RecordedMessages.h"

#include "MessageBox.h"

namespace {
std::vector<std::string> Shown;
}

void ShowMessageBox(const AnsiString&, const AnsiString& text, BoxIcon) { Shown.push_back(text); }

std::vector<std::string> TakeMessages() {
    std::vector<std::string> taken;
    taken.swap(Shown);
    return taken;
}
