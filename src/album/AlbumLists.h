// TAlbumDef's lists, the album list and the slots' lists, and its slot mask
// texts, as the format's decodes and encodes take them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "AlbumFormat.h"
#include "Vcl.h"

inline void ClearList(TStringList* list) { list->Clear(); }
inline void AddToList(TStringList* list, const AnsiString& text) { list->Add(text); }
inline std::int32_t ListSize(const TStringList* list) { return list->GetCount(); }
inline const AnsiString& ListEntry(const TStringList* list, std::int32_t i) { return list->Get(static_cast<int>(i)); }

// The mask value of a mask text: a power for each '1' among its first
// SlotCount characters.
inline std::int32_t MaskTextValue(const AnsiString& mask) {
    const std::size_t n = std::min<std::size_t>(mask.size(), AlbumFormat::SlotCount);
    std::int32_t value = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (mask[i] == '1')
            value += AlbumFormat::MaskPower(static_cast<int>(i));
    return value;
}

// The mask text of the slots a value names: exactly SlotCount characters.
inline AnsiString MaskTextOf(std::int32_t value) {
    const std::int32_t bits = AlbumFormat::SlotBitsOfValue(value);
    AnsiString mask = AlbumFormat::EmptySlotMask;
    for (int s = 0; s < AlbumFormat::SlotCount; ++s)
        if ((bits >> s & 1) != 0)
            mask[static_cast<std::size_t>(s)] = '1';
    return mask;
}
