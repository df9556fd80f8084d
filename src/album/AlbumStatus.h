// What the last call of the album store that failed came to: what failed
// and where, for a caller to tell one failure from another. The messages
// the store shows are its own, as before.
#pragma once

#include <cstdint>
#include <string>

#include "AlbumReasons.h"

struct TAlbumStatus {
    enum class Failure {
        None,
        // The file cannot be opened.
        NotOpened,
        // Its signature is neither version's.
        NotAnAlbum,
        // The file ends inside the element at Offset.
        FileEnds,
        // The counted string at Offset has length Value, outside the rule.
        TextLength,
        // The list count at Offset is Value, above what a list may hold.
        ListAboveLength,
        // The list count at Offset is Value, more than the rest of the file can hold.
        ListBeyondFile,
        // The chain does not reach page Value.
        PageNotFound,
        // Page Value's offset, at Offset, lies before the file's start.
        PageBeforeFile,
        // Page Value did not reach the stream it was written into.
        PageNotWritten,
        // A save failed with nothing of the above: the album is as it was.
        SaveFailed,
        // The same, stopped at the backup's name.
        BackupFailed,
        // The new album is at its name, but the folder's flush after the
        // rename failed: the name may not last.
        SavedUnflushed,
    };
    Failure What = Failure::None;
    std::int64_t Offset = -1;
    std::int64_t Value = 0;

    // The file calls whose failure a status tells.
    enum class Call { None, Open, Read, Create, Write, Flush, Close, Link, Rename, Remove, FlushFolder };
    // Where: the file, and the call on it that failed with the system's
    // error (errno; Windows: GetLastError), 0 where it gave none. Damage
    // found in bytes read whole names the file and no call.
    std::string File;
    Call Failing = Call::None;
    std::uint32_t SystemError = 0;

    bool Failed() const { return What != Failure::None; }

    // The first call that fails is told; what fails after it, as a failed
    // step cleans up, is not.
    void CallFailed(Call call, const std::string& file, std::uint32_t error) {
        if (Failing != Call::None)
            return;
        Failing = call;
        File = file;
        SystemError = error;
    }

    // The failure in words, as vabinfo's check and salvage put the same damage.
    std::string Reason() const {
        using namespace AlbumReasons;
        const std::string at = "offset " + std::to_string(Offset);
        switch (What) {
        case Failure::None:
            return "";
        case Failure::NotOpened:
            return "the file cannot be opened";
        case Failure::NotAnAlbum:
            return NotAnAlbum();
        case Failure::FileEnds:
            return FileEndsInside("the element at " + at);
        case Failure::TextLength:
            return TextLengthOutside("the text at " + at, Value);
        case Failure::ListAboveLength:
            return ListAboveLength("the list count at " + at, Value);
        case Failure::ListBeyondFile:
            return ListBeyondFile("the list count at " + at, Value);
        case Failure::PageNotFound:
            return "the page chain does not reach page " + std::to_string(Value);
        case Failure::PageBeforeFile:
            return PageOffsetLies(Value, Offset, "before the file's start");
        case Failure::PageNotWritten:
            return "page " + std::to_string(Value) + " cannot be written";
        case Failure::SaveFailed:
            return "the save failed, and the album is as it was";
        case Failure::BackupFailed:
            return "the backup cannot be made, and the album is as it was";
        case Failure::SavedUnflushed:
            return "the album is saved, but " + FolderNotFlushed("its new name");
        }
        return "";
    }

    // Where the failure was found, in words, apart from its reason: the file,
    // the call and the system's error, as far as they are known.
    std::string Where() const {
        if (File.empty())
            return "";
        if (Failing == Call::None)
            return "in " + File;
        return CallName(Failing) + " of " + File + " failed, system error " + std::to_string(SystemError);
    }

private:
    static std::string CallName(Call call) {
        static const char* const names[] = {"",      "open", "read",   "create", "write",       "flush",
                                            "close", "link", "rename", "remove", "folder flush"};
        return names[static_cast<int>(call)];
    }
};
