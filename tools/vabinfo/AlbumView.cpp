/*
 * Turns an open album into values for display. AlbumFields walks a decoded section and gives one
 * flat field per item. For a page, ReadPageView lets the store read it first, works out the
 * record's extent from where the store stopped, then has AlbumBytes decode that same extent into
 * the PageView. PageSequence repeats this page by page and ends at the first failure. An
 * AlbumBytes takes the format version from the album when it is built, so the album must be open
 * by then.
 */
#include "AlbumView.h"

#include <algorithm>

#include "AlbumCursor.h"
#include "AlbumFormat.h"
#include "ElementSource.h"
#include "Files.h"

using namespace AlbumFormat;

namespace {

FieldView TextField(const AnsiString& text) {
    FieldView field;
    field.Type = FieldView::Kind::Text;
    field.Text = text;
    return field;
}

FieldView NumberField(std::int64_t number) {
    FieldView field;
    field.Type = FieldView::Kind::Number;
    field.Number = number;
    return field;
}

FieldView CodeField(TAlbumDef::Byte code) {
    FieldView field;
    field.Type = FieldView::Kind::Code;
    field.Code = code;
    return field;
}

FieldView ListField(std::int32_t count, const std::vector<std::string>& list) {
    FieldView field;
    field.Type = FieldView::Kind::List;
    field.Number = count;
    field.List = list;
    return field;
}

// Gathers the fields of the album section as the format walks them; a list
// is taken whole with its count.
struct SectionView {
    // Held by reference, so the section must outlive the walk; the fields gathered are copies and
    // may outlive both.
    const TAlbumSection& Section;
    std::vector<FieldView> Fields;

    bool Add(const char* name, FieldView field, Presence presence) {
        field.Name = name;
        field.Version2Only = presence.Version2Only;
        Fields.push_back(field);
        return true;
    }
    template <typename Field> bool Text(const char* name, Field field) {
        return Add(name, TextField(field(Section)), BothVersions);
    }
    template <typename Field> bool Int32(const char* name, Field field, Presence presence) {
        return Add(name, NumberField(field(Section)), presence);
    }
    template <typename Field> bool Byte(const char* name, Field field, Presence presence) {
        return Add(name, NumberField(field(Section)), presence);
    }
    template <typename Field> bool Code(const char* name, Field field, Presence presence) {
        return Add(name, CodeField(field(Section)), presence);
    }
    template <typename Count, typename List>
    bool ListCount(const char* name, Count count, List list, std::int32_t& strings) {
        // Count and strings go into one field here, so strings is set to 0 and ListText adds
        // nothing.
        strings = 0;
        return Add(name, ListField(count(Section), list(Section)), BothVersions);
    }
    template <typename List> bool ListText(const char*, List, std::int32_t) { return true; }
};

} // namespace

std::vector<FieldView> AlbumFields(const TAlbumSection& section) {
    SectionView view{section, {}};
    WalkAlbumSection(view);
    return view.Fields;
}

TAlbumDef::Byte PageView::Style() const {
    // TakeStyle works on a copy, so the record's mask word stays as it was.
    std::int32_t value = Record.MaskValue;
    return TakeStyle(value);
}

AnsiString PageView::SlotMask() const {
    AnsiString mask = EmptySlotMask;
    for (int s = 0; s < SlotCount; ++s)
        if (HoldsSlot(s))
            mask[static_cast<std::size_t>(s)] = '1';
    return mask;
}

int PageView::SlotsHeld() const {
    int held = 0;
    for (int s = 0; s < SlotCount; ++s)
        held += HoldsSlot(s) ? 1 : 0;
    return held;
}

AlbumBytes::AlbumBytes(std::FILE* file, const TAlbumDef& album)
    : Size(FileSizeOf(file)), Version2(album.FileVersion > Version1) {
    Reader.Attach(file, SignatureLength);
}

bool AlbumBytes::Section(TAlbumSection& section) {
    TElementSource in(Reader, Size, SignatureLength);
    TSectionFields<TAlbumSection> into{section};
    return DecodeAlbumSection(in, into, Version2);
}

// A record within the reader's window is decoded from the buffer, a
// longer one element by element, as the store reads them.
bool AlbumBytes::Record(std::int64_t offset, std::int64_t length, TPageRecord& record) {
    TRecordValue into{record};
    const auto size = static_cast<std::size_t>(length);
    // A negative length becomes a huge size here and so takes the element by element path.
    if (size <= TAlbumFileReader::RecordWindow) {
        Reader.Expect(offset, size);
        std::size_t available = 0;
        const std::uint8_t* bytes = Reader.Window(offset, size, available);
        // The cursor gets no more than the record's own bytes, even when the window holds more,
        // and separately the count of bytes from offset to the end of the file.
        TAlbumCursor cursor(bytes, std::min(available, size), Size - offset);
        return bytes && DecodePageRecord(cursor, into, Version2);
    }
    TElementSource in(Reader, Size, offset);
    return DecodePageRecord(in, into, Version2);
}

// The page is read into the value it held before: the texts of the slots
// it does not hold are not shown.
bool ReadPageView(TAlbumDef& album, AlbumBytes& bytes, std::int32_t n, PageView& page) {
    if (n < 1 || n > album.PageCount || !album.ReadPage(n))
        return false;
    page.Number = n;
    page.Offset = static_cast<std::int32_t>(album.PageOffsets->Get(n - 1));
    // The store stops right after the page's last element.
    page.Length = album.AlbumFilePosition() - page.Offset;
    // A version 1 record has no header: its words are those the store gives it.
    page.Record.NextPageOffset = album.NextPageOffset;
    // Slot bits and style bits share one word, from which Style takes the style back. Both words
    // are set before the decode, so they cannot overwrite what it stores.
    page.Record.MaskValue = album.MaskToValue(album.SlotMask) + StyleBitsOf(album.PageStyle);
    // When this gives false, page has already been changed and must not be shown.
    return bytes.Record(page.Offset, page.Length, page.Record);
}

bool PageSequence::Next(PageView& page) {
    if (FailedPage != 0 || Read >= Album.PageCount)
        return false;
    // Counted before the read, so Read is the page's own number, from 1, and 0 can mean no
    // failure. If page 2 of 3 fails, Failed gives 2 and later calls return false without trying
    // page 3.
    ++Read;
    if (ReadPageView(Album, Bytes, Read, page))
        return true;
    FailedPage = Read;
    return false;
}
