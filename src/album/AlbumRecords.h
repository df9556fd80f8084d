// The album section and the page record, each as a value, with the one
// decode and the one encode of each.
//
// A decode walks the element layout (WalkAlbumSection, WalkPageRecord) over a
// source of bytes and hands each element to a sink the caller picks: the
// album's own fields, a value, or a check that keeps nothing. A source gives
// the elements one by one:
//   Int32(value), Octet(value)   false where the bytes end first
//   ListCount()                  the count's TListCount, found by the rule
//   Text(text)                   a counted string's bytes; false, text left
//                                unread, where it cannot be read
// so a record that runs past what a source holds at once is read element by
// element. An encode hands each element of an album or a record to an out,
// which sizes it, lays it out or writes it: Int32, Octet, Text, ListCount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "AlbumFormat.h"

namespace AlbumFormat {

// A counted string's text as a source found it.
struct TTextBytes {
    // Null where it was not read.
    const std::uint8_t* Bytes = nullptr;
    std::size_t Length = 0;
    // Where the bytes that may be read along with it end.
    const std::uint8_t* End = nullptr;

    bool Read() const { return Bytes != nullptr; }
};

// The text as the store keeps it, empty where it was not read. Emptied and
// appended to, which costs the page read less than an assignment.
inline void AssignStoredText(std::string& to, const TTextBytes& text) {
    to.clear();
    if (text.Read())
        to.append(reinterpret_cast<const char*>(text.Bytes), StoredTextLength(text.Bytes, text.Length));
}

inline std::string StoredText(const TTextBytes& text) {
    std::string stored;
    AssignStoredText(stored, text);
    return stored;
}

// The album section as a value: each element in the member of the name that
// TAlbumDef gives its field, the list's strings in AlbumList.
struct TAlbumSection {
    std::string AlbumText1, AlbumText2;
    std::uint8_t AlbumByte1 = 0;
    std::string AlbumText3, AlbumText4;
    std::uint8_t AlbumByte2 = 0, AlbumByte3 = 0, AlbumByte4 = 0;
    std::int32_t AlbumListCount = 0;
    std::vector<std::string> AlbumList;
    std::uint8_t AlbumStyle = AlbumStyleL;
    std::string AlbumFolder;
    std::int32_t DefaultSlotMask = 0;
    std::uint8_t DefaultPageStyle = StyleM;
    std::int32_t AlbumNumber1 = 1, AlbumNumber2 = 0, AlbumNumber3 = 6;
    std::uint8_t AlbumFlag1 = 0, AlbumFlag2 = 0, AlbumFlag3 = 1, AlbumFlag4 = 1, AlbumFlag5 = 0, AlbumFlag6 = 1;
    std::int32_t AlbumNumber4 = 0;
    std::string PatternFile;
};

// A list held as strings; TAlbumDef's lists have overloads of their own.
inline void ClearList(std::vector<std::string>& list) { list.clear(); }
inline void AddToList(std::vector<std::string>& list, std::string text) { list.push_back(std::move(text)); }
inline std::int32_t ListSize(const std::vector<std::string>& list) { return static_cast<std::int32_t>(list.size()); }
inline const std::string& ListEntry(const std::vector<std::string>& list, std::int32_t i) {
    return list[static_cast<std::size_t>(i)];
}

// The sink that puts each element of the section into the field of into
// that holds it, an album or a TAlbumSection: a text not read is left
// empty, and a list's count is kept wherever it was held, believed or not.
template <typename Into> struct TSectionFields {
    Into& Target;

    template <typename Field> bool Text(const char*, Field field, const TTextBytes& text) {
        AssignStoredText(field(Target), text);
        return text.Read();
    }
    template <typename Field, typename Value> void Put(const char*, Field field, Value value) {
        auto& to = field(Target);
        to = static_cast<std::remove_reference_t<decltype(to)>>(value);
    }
    template <typename Count, typename List>
    bool ListCount(const char*, Count count, List list, const TListCount& found) {
        ClearList(list(Target));
        if (found.What != TListCount::Found::CutOff)
            count(Target) = found.Count;
        return found.Believed();
    }
    template <typename List> bool ListText(const char*, List list, std::int32_t, const TTextBytes& text) {
        if (!text.Read())
            return false;
        AddToList(list(Target), StoredText(text));
        return true;
    }
};

namespace Detail {

// The section's walk over a source, each element handed to a sink; one
// that the version does not store takes its Absent value.
template <typename Source, typename Sink> struct TSectionDecode {
    Source& In;
    Sink& Out;
    bool Version2;

    bool Absent(Presence presence) const { return !Version2 && presence.Version2Only; }

    template <typename Field> bool Text(const char* name, Field field) {
        TTextBytes text;
        In.Text(text);
        return Out.Text(name, field, text);
    }
    // A number the version stores is read by the source's call; one it
    // does not takes its Absent value.
    template <typename Value, typename Field, typename Read>
    bool Number(const char* name, Field field, Presence presence, Read read) {
        Value value = 0;
        if (Absent(presence))
            Out.Put(name, field, presence.Absent);
        else if ((In.*read)(value))
            Out.Put(name, field, value);
        else
            return false;
        return true;
    }
    template <typename Field> bool Byte(const char* name, Field field, Presence presence) {
        return Number<std::uint8_t>(name, field, presence, &Source::Octet);
    }
    template <typename Field> bool Code(const char* name, Field field, Presence presence) {
        return Byte(name, field, presence);
    }
    template <typename Field> bool Int32(const char* name, Field field, Presence presence) {
        return Number<std::int32_t>(name, field, presence, &Source::Int32);
    }
    template <typename Count, typename List>
    bool ListCount(const char* name, Count count, List list, std::int32_t& strings) {
        const TListCount found = In.ListCount();
        if (!Out.ListCount(name, count, list, found))
            return false;
        strings = found.Count;
        return true;
    }
    template <typename List> bool ListText(const char* name, List list, std::int32_t i) {
        TTextBytes text;
        In.Text(text);
        return Out.ListText(name, list, i, text);
    }
};

// The section's elements from the fields of an album or a TAlbumSection, as
// the version lays them out; the list's count is the number of its strings.
template <typename From, typename Out> struct TSectionEncode {
    const From& Album;
    Out& To;
    bool Version2;

    bool Absent(Presence presence) const { return !Version2 && presence.Version2Only; }

    template <typename Field> bool Text(const char*, Field field) { return To.Text(field(Album)); }
    template <typename Field> bool Byte(const char*, Field field, Presence presence) {
        return Absent(presence) || To.Octet(field(Album));
    }
    template <typename Field> bool Code(const char*, Field field, Presence presence) {
        return Absent(presence) || To.Octet(field(Album));
    }
    template <typename Field> bool Int32(const char*, Field field, Presence presence) {
        return Absent(presence) || To.Int32(field(Album));
    }
    template <typename Count, typename List> bool ListCount(const char*, Count, List list, std::int32_t& strings) {
        strings = ListSize(list(Album));
        return To.ListCount(strings);
    }
    template <typename List> bool ListText(const char*, List list, std::int32_t i) {
        return To.Text(ListEntry(list(Album), i));
    }
};

} // namespace Detail

// The album section from in into sink, as the file's version lays it out,
// each element with its name: Text(name, field, text) false where not read,
// Put(name, field, value), ListCount(name, count, list, found) false where
// the count is not believed, ListText(name, list, i, text) false where not
// read; field(a), count(a) and list(a) give an album's field.
template <typename Source, typename Sink> bool DecodeAlbumSection(Source& in, Sink& sink, bool version2) {
    Detail::TSectionDecode<Source, Sink> walk{in, sink, version2};
    return WalkAlbumSection(walk);
}

// The album section of album, an album or a TAlbumSection, as the version
// lays it out; EncodeAlbumSection in the current version.
template <typename From, typename Out> bool EncodeAlbumSectionAs(const From& album, Out& out, bool version2) {
    Detail::TSectionEncode<From, Out> walk{album, out, version2};
    return WalkAlbumSection(walk);
}

template <typename From, typename Out> bool EncodeAlbumSection(const From& album, Out& out) {
    return EncodeAlbumSectionAs(album, out, true);
}

// A page record as a value. The slot texts are indexed as TAlbumDef's,
// [text][slot]; the slots the record holds are those its mask value names.
struct TPageRecord {
    std::int32_t NextPageOffset = 0;
    std::int32_t MaskValue = 0;
    std::string SlotText[SlotTextCount][SlotCount];
    // Each slot's list count as read: a negative one, read as no strings,
    // is not its list's size. The encode writes the size.
    std::int32_t SlotListCount[SlotCount] = {};
    std::vector<std::string> SlotList[SlotCount];

    std::int32_t SlotBits() const { return SlotBitsOfMaskValue(MaskValue); }
};

// The mask value a record is written with: the slots whose first text is
// not empty, and the style its own mask value carries.
inline std::int32_t WrittenMaskValue(const TPageRecord& record) {
    std::int32_t value = record.MaskValue;
    const std::uint8_t style = TakeStyle(value);
    std::int32_t slots = 0;
    for (int s = 0; s < SlotCount; ++s)
        if (TWrittenForm::SlotWritten(record.SlotText[0][s].size()))
            slots |= 1 << s;
    return slots + StyleBitsOf(style);
}

// The sink that puts a record into a TPageRecord; a version 1 record, which
// has no header, leaves its two words as they were.
struct TRecordValue {
    TPageRecord& Record;

    bool NextPageOffset(std::int32_t offset) {
        Record.NextPageOffset = offset;
        return true;
    }
    bool MaskValue(std::int32_t value, std::int32_t) {
        Record.MaskValue = value;
        return true;
    }
    bool SlotText(int s, int k, const TTextBytes& text) {
        AssignStoredText(Record.SlotText[k][s], text);
        return text.Read();
    }
    bool ListCount(int s, const TListCount& found) {
        if (found.What != TListCount::Found::CutOff)
            Record.SlotListCount[s] = found.Count;
        Record.SlotList[s].clear();
        return found.Believed();
    }
    bool ListText(int s, std::int32_t, const TTextBytes& text) {
        if (!text.Read())
            return false;
        Record.SlotList[s].push_back(StoredText(text));
        return true;
    }
};

// The sink that keeps nothing of a record but its next-page offset and
// slots, and tells whether it is in the written form. A version 1 record's
// slots are written whatever their first text.
struct TWrittenFormCheck {
    bool Version2 = true;
    std::int32_t Next = 0;
    std::int32_t Slots = Version1SlotBits;
    bool Written = true;

    bool NextPageOffset(std::int32_t offset) {
        Next = offset;
        return true;
    }
    bool MaskValue(std::int32_t value, std::int32_t slots) {
        Slots = slots;
        Written = Written && TWrittenForm::MaskValue(value);
        return true;
    }
    bool SlotText(int, int k, const TTextBytes& text) {
        if (!text.Read())
            return false;
        Written = Written && TWrittenForm::TextReadsWhole(text.Bytes, text.Length, text.End) &&
                  (k != 0 || !Version2 || TWrittenForm::SlotWritten(text.Length));
        return true;
    }
    bool ListCount(int, const TListCount& found) {
        if (!found.Believed())
            return false;
        Written = Written && TWrittenForm::ListCount(found.Count);
        return true;
    }
    bool ListText(int, std::int32_t, const TTextBytes& text) {
        if (!text.Read())
            return false;
        Written = Written && TWrittenForm::TextReadsWhole(text.Bytes, text.Length, text.End);
        return true;
    }
};

namespace Detail {

template <typename Source, typename Sink> struct TRecordDecode {
    Source& In;
    Sink& Out;

    bool NextPageOffset() {
        std::int32_t offset = 0;
        return In.Int32(offset) && Out.NextPageOffset(offset);
    }
    // The slots' bits are found once, for the walk and the sink alike.
    bool MaskValue(std::int32_t& slots) {
        std::int32_t value = 0;
        if (!In.Int32(value))
            return false;
        slots = SlotBitsOfMaskValue(value);
        return Out.MaskValue(value, slots);
    }
    bool SlotText(int s, int k) {
        TTextBytes text;
        In.Text(text);
        return Out.SlotText(s, k, text);
    }
    bool ListCount(int s, std::int32_t& count) {
        const TListCount found = In.ListCount();
        if (!Out.ListCount(s, found))
            return false;
        count = found.Count;
        return true;
    }
    bool ListText(int s, std::int32_t i) {
        TTextBytes text;
        In.Text(text);
        return Out.ListText(s, i, text);
    }
};

// A record's elements from what a record gives: NextPageOffset(),
// MaskValue(), SlotText(s, k), ListSize(s) and ListText(s, i).
template <typename From, typename Out> struct TRecordEncode {
    const From& Record;
    Out& To;

    bool NextPageOffset() { return To.Int32(Record.NextPageOffset()); }
    bool MaskValue(std::int32_t& slots) {
        const std::int32_t value = Record.MaskValue();
        slots = SlotBitsOfMaskValue(value);
        return To.Int32(value);
    }
    bool SlotText(int s, int k) { return To.Text(Record.SlotText(s, k)); }
    bool ListCount(int s, std::int32_t& count) {
        count = Record.ListSize(s);
        return To.ListCount(count);
    }
    bool ListText(int s, std::int32_t i) { return To.Text(Record.ListText(s, i)); }
};

// What the encode asks of a TPageRecord.
struct TRecordOfValue {
    const TPageRecord& Value;

    std::int32_t NextPageOffset() const { return Value.NextPageOffset; }
    std::int32_t MaskValue() const { return Value.MaskValue; }
    const std::string& SlotText(int s, int k) const { return Value.SlotText[k][s]; }
    std::int32_t ListSize(int s) const { return static_cast<std::int32_t>(Value.SlotList[s].size()); }
    const std::string& ListText(int s, std::int32_t i) const { return Value.SlotList[s][static_cast<std::size_t>(i)]; }
};

} // namespace Detail

// A page record from in into sink, as the version lays it out; a version 1
// record starts at its first slot block. Sink: NextPageOffset(offset),
// MaskValue(value, slots), SlotText(s, k, text) false where not read,
// ListCount(s, found) false where the count is not believed,
// ListText(s, i, text) false where not read; any may end the walk.
template <typename Source, typename Sink> inline bool DecodePageRecord(Source& in, Sink& sink, bool version2) {
    Detail::TRecordDecode<Source, Sink> walk{in, sink};
    return WalkPageRecord(walk, version2);
}

// A page record of what record gives (see TRecordEncode), as the version
// lays it out, each slot's list with its size as the count;
// EncodePageRecordOf in version 2.
template <typename From, typename Out> bool EncodePageRecordAs(const From& record, Out& out, bool version2) {
    Detail::TRecordEncode<From, Out> walk{record, out};
    return WalkPageRecord(walk, version2);
}

template <typename From, typename Out> bool EncodePageRecordOf(const From& record, Out& out) {
    return EncodePageRecordAs(record, out, true);
}

template <typename Out> bool EncodePageRecord(const TPageRecord& record, Out& out, bool version2 = true) {
    return EncodePageRecordAs(Detail::TRecordOfValue{record}, out, version2);
}

// An out that appends the elements to bytes, refusing a text or a list that
// no reader would take.
struct TByteOut {
    std::vector<std::uint8_t>& Bytes;

    bool Int32(std::int32_t value) {
        std::uint8_t word[Int32Size];
        PutInt32(word, value);
        Bytes.insert(Bytes.end(), word, word + Int32Size);
        return true;
    }
    bool Octet(std::uint8_t value) {
        Bytes.push_back(value);
        return true;
    }
    bool Text(const std::string& text) {
        if (!TextLengthFits(static_cast<std::int64_t>(text.size())))
            return false;
        const std::size_t at = Bytes.size();
        Bytes.resize(at + CountedStringSize(text.size()));
        EncodeCountedString(text.data(), text.size(), Bytes.data() + at);
        return true;
    }
    bool ListCount(std::int32_t count) { return ListCountWritable(count) && Int32(count); }
};

} // namespace AlbumFormat
