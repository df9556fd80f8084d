// The words for each kind of damage and failure, one function a kind: the
// store's status, vabinfo's check and its salvage put the same reason so.
// Each takes the name of what it befell, which the store gives by its
// offset and the check by the element it walked.
#pragma once

#include <cstdint>
#include <string>

#include "AlbumFormat.h"

namespace AlbumReasons {

inline std::string FileEndsInside(const std::string& what) { return "the file ends inside " + what; }

// where: empty, or where in the file, such as "inside page 2 mask value".
inline std::string CannotBeRead(const std::string& where) {
    return "the file cannot be read" + (where.empty() ? "" : " " + where);
}

inline std::string TextLengthOutside(const std::string& what, std::int64_t length) {
    return what + " has length " + std::to_string(length) + ", outside 0 to " +
           std::to_string(AlbumFormat::MaxTextLength);
}

inline std::string ListAboveLength(const std::string& what, std::int64_t count) {
    return what + " is " + std::to_string(count) + ", above the " + std::to_string(AlbumFormat::MaxListLength) +
           " strings a list may hold";
}

inline std::string ListBeyondFile(const std::string& what, std::int64_t count) {
    return what + " is " + std::to_string(count) + ", more than the rest of the file can hold";
}

inline std::string NotAnAlbum() {
    return "the signature is neither \"" + std::string(AlbumFormat::Version2Signature) + "\" nor \"" +
           AlbumFormat::Version1Signature + "\"";
}

// where: "before the file's start", "outside the file of 80 bytes", ...
inline std::string PageOffsetLies(std::int64_t page, std::int64_t offset, const std::string& where) {
    return "page " + std::to_string(page) + "'s offset " + std::to_string(offset) + " lies " + where;
}

// name: what the flush would keep, such as "its new name".
inline std::string FolderNotFlushed(const std::string& name) {
    return "its folder cannot be flushed, so " + name + " may not last";
}

} // namespace AlbumReasons
