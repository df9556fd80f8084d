/*
 * Copies what the album store holds into view structs that the reports print. AlbumFields runs the
 * format's own walk over the album section with a collecting visitor, so the order of the fields
 * comes from that walk. ReadPageView has the store load one page and then copies the store's
 * current-page members, so the view outlives the next load. PageSequence calls it page after page
 * and stops for good at the first failure.
 */
#include "AlbumView.h"

#include "AlbumFormat.h"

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

FieldView CodeField(Byte code) {
    FieldView field;
    field.Type = FieldView::Kind::Code;
    field.Code = code;
    return field;
}

FieldView ListField(std::int32_t count, const TStringList* list) {
    FieldView field;
    field.Type = FieldView::Kind::List;
    field.Number = count;
    // A null list gives no entries, while Number still shows the count passed in, so the two can
    // differ.
    for (int i = 0; list && i < list->GetCount(); ++i)
        field.List.push_back(list->Get(i));
    return field;
}

SlotView SlotOf(const TAlbumDef& album, int s) {
    SlotView slot;
    slot.Slot = s;
    for (int k = 0; k < SlotTextCount; ++k)
        slot.Texts[static_cast<std::size_t>(k)] = album.SlotText[k][s];
    slot.ListCount = album.SlotListCount[s];
    for (int i = 0; album.SlotList[s] && i < album.SlotList[s]->GetCount(); ++i)
        slot.List.push_back(album.SlotList[s]->Get(i));
    return slot;
}

} // namespace

namespace {

// Gathers the fields of the album section as the format walks them.
struct SectionView {
    std::vector<FieldView> Fields;

    bool Add(const char* name, FieldView field, AlbumFormat::Presence presence) {
        field.Name = name;
        field.Version2Only = presence.Version2Only;
        Fields.push_back(field);
        return true;
    }
    bool Text(const char* name, const AnsiString& text) {
        return Add(name, TextField(text), AlbumFormat::BothVersions);
    }
    bool Int32(const char* name, std::int32_t number, AlbumFormat::Presence presence) {
        return Add(name, NumberField(number), presence);
    }
    // Within the struct this method's name hides the type Byte, so parameters of that type are
    // spelled ::Byte.
    bool Byte(const char* name, ::Byte byte, AlbumFormat::Presence presence) {
        return Add(name, NumberField(byte), presence);
    }
    bool Code(const char* name, ::Byte code, AlbumFormat::Presence presence) {
        return Add(name, CodeField(code), presence);
    }
    bool List(const char* name, std::int32_t count, const TStringList* list) {
        return Add(name, ListField(count, list), AlbumFormat::BothVersions);
    }
};

} // namespace

std::vector<FieldView> AlbumFields(const TAlbumDef& album) {
    SectionView view;
    AlbumFormat::WalkAlbumSection(album, view);
    return view.Fields;
}

bool ReadPageView(TAlbumDef& album, std::int32_t n, PageView& page) {
    // The range is tested before the store is called: with 3 pages, n of 0 or 4 returns false and
    // leaves page as it was.
    if (n < 1 || n > album.PageCount || !album.ReadPage(n))
        return false;
    // Callers reuse one PageView in a loop, and Slots is only appended to below, so the last
    // page's slots must go first.
    page = PageView();
    page.Number = n;
    page.Offset = static_cast<std::int32_t>(album.PageOffsets->Get(n - 1));
    // The store stops right after the page's last element.
    page.Length = album.AlbumFilePosition() - page.Offset;
    page.NextPageOffset = album.NextPageOffset;
    page.Style = album.PageStyle;
    page.SlotMask = album.SlotMask;
    // A mask that begins with "101" gives slots 0 and 2 and skips slot 1.
    for (int s = 0; s < SlotCount; ++s)
        if (album.SlotMask[static_cast<std::size_t>(s)] == '1')
            page.Slots.push_back(SlotOf(album, s));
    return true;
}

bool PageSequence::Next(PageView& page) {
    // Once FailedPage is set, further calls return false without asking the store again.
    if (FailedPage != 0 || Read >= Album.PageCount)
        return false;
    ++Read;
    if (ReadPageView(Album, Read, page))
        return true;
    FailedPage = Read;
    return false;
}
