// A source of the format's decodes (AlbumRecords.h) over the album store's
// reader, element by element from an offset on, that keeps why and where
// an element could not be read: vabinfo's views and its check decode
// records and the album section through it.
#pragma once

#include <cstdint>
#include <string>

#include "AlbumFileReader.h"
#include "AlbumFormat.h"
#include "AlbumReasons.h"
#include "AlbumRecords.h"

class TElementSource {
public:
    enum class Fault { None, CutOff, Unreadable, TextLength, ListAboveLength, ListBeyondFile };

    TElementSource(TAlbumFileReader& reader, std::int64_t fileSize, std::int64_t at)
        : Reader(reader), FileSize(fileSize), Pos(at) {}

    // Past the elements read; past the length word of a text or the count
    // of a list that broke the rule, and the file's end where it ended or
    // could not be read.
    std::int64_t Position() const { return Pos; }
    Fault Found() const { return What; }
    // The fault in words, for the element named what.
    std::string Reason(const std::string& what) const {
        switch (What) {
        case Fault::CutOff:
            return AlbumReasons::FileEndsInside(what);
        case Fault::Unreadable:
            return AlbumReasons::CannotBeRead("inside " + what);
        case Fault::TextLength:
            return AlbumReasons::TextLengthOutside(what, Value);
        case Fault::ListAboveLength:
            return AlbumReasons::ListAboveLength(what, Value);
        case Fault::ListBeyondFile:
            return AlbumReasons::ListBeyondFile(what, Value);
        case Fault::None:
            break;
        }
        return "";
    }
    // Where the fault lies: the element's first byte.
    std::int64_t FaultAt() const { return At; }

    bool Int32(std::int32_t& value) {
        const std::uint8_t* word = Take(AlbumFormat::Int32Size);
        if (!word)
            return false;
        value = AlbumFormat::GetInt32(word);
        Pos += AlbumFormat::Int32Size;
        return true;
    }
    bool Octet(std::uint8_t& value) {
        const std::uint8_t* byte = Take(1);
        if (!byte)
            return false;
        value = *byte;
        ++Pos;
        return true;
    }
    AlbumFormat::TListCount ListCount() {
        using Found = AlbumFormat::TListCount::Found;
        const std::uint8_t* word = Take(AlbumFormat::Int32Size);
        if (!word)
            return {};
        const AlbumFormat::TListCount found =
            AlbumFormat::DecodeListCount(word, AlbumFormat::Int32Size, FileSize - Pos);
        if (!found.Believed())
            Fail(found.What == Found::AboveListLength ? Fault::ListAboveLength : Fault::ListBeyondFile, found.Count);
        Pos += AlbumFormat::Int32Size;
        return found;
    }
    void Text(AlbumFormat::TTextBytes& text) {
        using Found = AlbumFormat::TCountedString::Found;
        std::size_t available = 0;
        const AlbumFormat::TCountedString found = Reader.CountedString(Pos, available);
        switch (found.What) {
        case Found::Whole:
            text = {found.Text, static_cast<std::size_t>(found.Length), found.Text + found.Length};
            Pos += static_cast<std::int64_t>(found.Size);
            return;
        case Found::BadLength:
            Fail(Fault::TextLength, found.Length);
            Pos += AlbumFormat::Int32Size;
            return;
        case Found::CutOff:
            break;
        }
        Ended(FileSize - Pos < static_cast<std::int64_t>(found.Size) ? Fault::CutOff : Fault::Unreadable);
    }

private:
    // count bytes at Pos, or null once the fault is kept.
    const std::uint8_t* Take(std::size_t count) {
        if (FileSize - Pos < static_cast<std::int64_t>(count))
            return Ended(Fault::CutOff);
        Reader.Seek(Pos);
        const std::uint8_t* bytes = Reader.Take(count);
        return bytes ? bytes : Ended(Fault::Unreadable);
    }
    void Fail(Fault fault, std::int64_t value) {
        What = fault;
        At = Pos;
        Value = value;
    }
    std::nullptr_t Ended(Fault fault) {
        Fail(fault, 0);
        Pos = FileSize;
        return nullptr;
    }

    TAlbumFileReader& Reader;
    const std::int64_t FileSize;
    std::int64_t Pos;
    Fault What = Fault::None;
    std::int64_t At = 0;
    std::int64_t Value = 0;
};
