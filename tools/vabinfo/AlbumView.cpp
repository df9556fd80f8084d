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

FieldView CodeField(TAlbumDef::Byte code) {
    FieldView field;
    field.Type = FieldView::Kind::Code;
    field.Code = code;
    return field;
}

FieldView ListField(std::int32_t count, const TStringList* list) {
    FieldView field;
    field.Type = FieldView::Kind::List;
    field.Number = count;
    for (int i = 0; list && i < list->GetCount(); ++i)
        field.List.push_back(list->Get(i));
    return field;
}

SlotView SlotOf(const TAlbumDef& album, int s) {
    SlotView slot;
    slot.Slot = s;
    for (int k = 0; k < AlbumFormat::SlotTextCount; ++k)
        slot.Texts[static_cast<std::size_t>(k)] = album.SlotText[k][s];
    slot.ListCount = album.SlotListCount[s];
    for (int i = 0; album.SlotList[s] && i < album.SlotList[s]->GetCount(); ++i)
        slot.List.push_back(album.SlotList[s]->Get(i));
    return slot;
}

} // namespace

namespace {

// Gathers the fields of the album section as the format walks them; a list
// is taken whole with its count.
struct SectionView {
    const TAlbumDef& Album;
    std::vector<FieldView> Fields;

    bool Add(const char* name, FieldView field, AlbumFormat::Presence presence) {
        field.Name = name;
        field.Version2Only = presence.Version2Only;
        Fields.push_back(field);
        return true;
    }
    template <typename Field> bool Text(const char* name, Field field) {
        return Add(name, TextField(field(Album)), AlbumFormat::BothVersions);
    }
    template <typename Field> bool Int32(const char* name, Field field, AlbumFormat::Presence presence) {
        return Add(name, NumberField(field(Album)), presence);
    }
    template <typename Field> bool Byte(const char* name, Field field, AlbumFormat::Presence presence) {
        return Add(name, NumberField(field(Album)), presence);
    }
    template <typename Field> bool Code(const char* name, Field field, AlbumFormat::Presence presence) {
        return Add(name, CodeField(field(Album)), presence);
    }
    template <typename Count, typename List>
    bool ListCount(const char* name, Count count, List list, std::int32_t& strings) {
        strings = 0;
        return Add(name, ListField(count(Album), list(Album)), AlbumFormat::BothVersions);
    }
    template <typename List> bool ListText(const char*, List, std::int32_t) { return true; }
};

} // namespace

std::vector<FieldView> AlbumFields(const TAlbumDef& album) {
    SectionView view{album, {}};
    AlbumFormat::WalkAlbumSection(view);
    return view.Fields;
}

bool ReadPageView(TAlbumDef& album, std::int32_t n, PageView& page) {
    if (n < 1 || n > album.PageCount || !album.ReadPage(n))
        return false;
    page = PageView();
    page.Number = n;
    page.Offset = static_cast<std::int32_t>(album.PageOffsets->Get(n - 1));
    // The store stops right after the page's last element.
    page.Length = album.AlbumFilePosition() - page.Offset;
    page.NextPageOffset = album.NextPageOffset;
    page.Style = album.PageStyle;
    page.SlotMask = album.SlotMask;
    for (int s = 0; s < AlbumFormat::SlotCount; ++s)
        if (album.SlotMask[static_cast<std::size_t>(s)] == '1')
            page.Slots.push_back(SlotOf(album, s));
    return true;
}

bool PageSequence::Next(PageView& page) {
    if (FailedPage != 0 || Read >= Album.PageCount)
        return false;
    ++Read;
    if (ReadPageView(Album, Read, page))
        return true;
    FailedPage = Read;
    return false;
}
