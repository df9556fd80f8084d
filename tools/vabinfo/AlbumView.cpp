#include "AlbumView.h"

#include <map>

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

// The order is the file's, taken from the format's description of the section.
std::vector<FieldView> AlbumFields(const TAlbumDef& a) {
    const std::map<std::string, FieldView> byName = {
        {"AlbumText1", TextField(a.AlbumText1)},
        {"AlbumText2", TextField(a.AlbumText2)},
        {"AlbumByte1", NumberField(a.AlbumByte1)},
        {"AlbumText3", TextField(a.AlbumText3)},
        {"AlbumText4", TextField(a.AlbumText4)},
        {"AlbumByte2", NumberField(a.AlbumByte2)},
        {"AlbumByte3", NumberField(a.AlbumByte3)},
        {"AlbumByte4", NumberField(a.AlbumByte4)},
        {"AlbumList", ListField(a.AlbumListCount, a.AlbumList)},
        {"AlbumStyle", CodeField(a.AlbumStyle)},
        {"AlbumFolder", TextField(a.AlbumFolder)},
        {"DefaultSlotMask", NumberField(a.DefaultSlotMask)},
        {"DefaultPageStyle", CodeField(a.DefaultPageStyle)},
        {"AlbumNumber1", NumberField(a.AlbumNumber1)},
        {"AlbumNumber2", NumberField(a.AlbumNumber2)},
        {"AlbumNumber3", NumberField(a.AlbumNumber3)},
        {"AlbumFlag1", NumberField(a.AlbumFlag1)},
        {"AlbumFlag2", NumberField(a.AlbumFlag2)},
        {"AlbumFlag3", NumberField(a.AlbumFlag3)},
        {"AlbumFlag4", NumberField(a.AlbumFlag4)},
        {"AlbumFlag5", NumberField(a.AlbumFlag5)},
        {"AlbumFlag6", NumberField(a.AlbumFlag6)},
        {"AlbumNumber4", NumberField(a.AlbumNumber4)},
        {"PatternFile", TextField(a.PatternFile)},
    };
    std::vector<FieldView> fields;
    for (const AlbumFormat::SectionElement& element : AlbumFormat::AlbumSection) {
        FieldView field = byName.at(element.Name);
        field.Name = element.Name;
        field.Version2Only = element.Version2Only;
        fields.push_back(field);
    }
    return fields;
}

bool ReadPageView(TAlbumDef& album, std::int32_t n, PageView& page) {
    if (n < 1 || n > album.PageCount || !album.ReadPage(n))
        return false;
    page = PageView();
    page.Number = n;
    page.Offset = static_cast<std::int32_t>(album.PageOffsets->Get(n - 1));
    // The store stops right after the page's last element.
    page.Length = std::ftell(album.AlbumFile) - page.Offset;
    page.NextPageOffset = album.NextPageOffset;
    page.Style = album.PageStyle;
    page.SlotMask = album.SlotMask;
    for (int s = 0; s < SlotCount; ++s)
        if (album.SlotMask[static_cast<std::size_t>(s)] == '1')
            page.Slots.push_back(SlotOf(album, s));
    return true;
}

std::int32_t ReadAllPages(TAlbumDef& album, std::vector<PageView>& pages) {
    pages.clear();
    for (std::int32_t n = 1; n <= album.PageCount; ++n) {
        PageView page;
        if (!ReadPageView(album, n, page))
            return n;
        pages.push_back(page);
    }
    return 0;
}
