// Our stand-in for the parts of the class library that Albufix relies on:
// texts, lists, bitmaps, exceptions, the application object and a few
// file-name helpers. The system-dependent pieces live in win32/ and posix/.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Texts of 8-bit characters, stored byte for byte (zero bytes included).
using AnsiString = std::string;

// A list of texts, created empty and unsorted.
class TStringList {
public:
    void Add(const AnsiString& s);
    void Clear();
    const AnsiString& Get(int index) const;
    int GetCount() const;
    void Assign(const TStringList* source);

private:
    std::vector<AnsiString> Strings;
};

// A list of pointer-sized items; the album store asks it for every page.
class TList {
public:
    void Add(std::intptr_t item) { Items.push_back(item); }
    void Clear() { Items.clear(); }
    std::intptr_t Get(int index) const { return Items.at(static_cast<std::size_t>(index)); }
    void Put(int index, std::intptr_t item) { Items.at(static_cast<std::size_t>(index)) = item; }
    // Out of range throws, as Get and Put do.
    void Delete(int index) {
        if (index < 0 || index >= Count())
            throw std::out_of_range("TList::Delete");
        Items.erase(Items.begin() + index);
    }
    int Count() const { return static_cast<int>(Items.size()); }

private:
    std::vector<std::intptr_t> Items;
};

// A picture; the album store only creates, copies and destroys them.
class TBitmap {
public:
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;

    void Assign(const TBitmap* source);
};

// The root of the class library's exception family.
class Exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    AnsiString Message;
};

// The application object: only its title and exception box are used, since
// Albufix never creates a form.
class TApplication {
public:
    AnsiString Title;

    void Initialize();
    void Run();
    void ShowException(const Exception& e);
};

extern TApplication* Application;

// A modal message box with the application title as caption and an OK button.
void ShowMessage(const AnsiString& text);

// True when the path names an existing file that is not a directory.
bool FileExists(const AnsiString& path);

// True when the path names an existing directory.
bool DirectoryExists(const AnsiString& path);

// The text after the last '\' or ':' of the path, or the whole path.
AnsiString ExtractFileName(const AnsiString& path);

double IntPower(double base, int exponent);
