#include "Vcl.h"

#include "Files.h"
#include "MessageBox.h"

void TStringList::Add(const AnsiString& s) { Strings.push_back(s); }

void TStringList::Clear() { Strings.clear(); }

const AnsiString& TStringList::Get(int index) const { return Strings.at(static_cast<std::size_t>(index)); }

int TStringList::GetCount() const { return static_cast<int>(Strings.size()); }

void TStringList::Assign(const TStringList* source) { Strings = source->Strings; }

void TBitmap::Assign(const TBitmap* source) {
    Width = source->Width;
    Height = source->Height;
    Pixels = source->Pixels;
}

static TApplication TheApplication;
TApplication* Application = &TheApplication;

void TApplication::Initialize() {}

// No form is ever created, so there is no message loop to enter.
void TApplication::Run() {}

void TApplication::ShowException(const Exception& e) {
    AnsiString text = e.Message;
    // A last 'd' (100) lies above '.' (46) and gets a full stop, '.' and '!' (33) do not; the cast
    // keeps bytes above 127 from counting as negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    ShowMessageBox(Title, text, BoxIcon::Stop);
}

void ShowMessage(const AnsiString& text) { ShowMessageBox(Application->Title, text, BoxIcon::None); }

bool FileExists(const AnsiString& path) { return KindOfPath(path) == PathKind::File; }

bool DirectoryExists(const AnsiString& path) { return KindOfPath(path) == PathKind::Folder; }

AnsiString ExtractFileName(const AnsiString& path) {
    // "C:\a\b.txt" and "C:b.txt" both give "b.txt"; a path that ends in '\' gives an empty text.
    std::size_t separator = path.find_last_of("\\:");
    return separator == AnsiString::npos ? path : path.substr(separator + 1);
}

double IntPower(double base, int exponent) {
    double result = 1.0;
    for (int i = 0; i < exponent; ++i)
        result *= base;
    return result;
}
