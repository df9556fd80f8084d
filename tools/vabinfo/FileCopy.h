// Reading an album file whole, and the private copy of it that the album
// store opens: the store opens its files for update, and vabinfo must never
// change the file it looks into, nor need to be allowed to.
#pragma once

#include <filesystem>
#include <string>

#include "Vcl.h"

// False when the file cannot be opened or read to its end.
bool ReadWholeFile(const AnsiString& path, std::string& bytes);

// A copy of the bytes in a folder of its own in the system's temporary
// folder; the folder goes with the object. Whatever opened the copy must have
// closed it by then.
class PrivateCopy {
public:
    explicit PrivateCopy(const std::string& bytes);
    ~PrivateCopy();
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;

    bool Made() const { return !Path.empty(); }
    // The copy's path, empty when it could not be made.
    AnsiString Path;

private:
    bool MakeFolder();
    std::filesystem::path Folder;
};
