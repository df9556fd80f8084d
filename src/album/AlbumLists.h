// TAlbumDef's lists, the album list and the slots' lists, as the format's
// decodes and encodes take them.
#pragma once

#include <cstdint>

#include "Vcl.h"

inline void ClearList(TStringList* list) { list->Clear(); }
inline void AddToList(TStringList* list, const AnsiString& text) { list->Add(text); }
inline std::int32_t ListSize(const TStringList* list) { return list->GetCount(); }
inline const AnsiString& ListEntry(const TStringList* list, std::int32_t i) { return list->Get(static_cast<int>(i)); }
