// vabinfo's reports for people to read.
#pragma once

#include <ostream>
#include <vector>

#include "AlbumSalvage.h"
#include "AlbumView.h"

// The version, the album section, the index header and a line for each page.
// Each page line is written as soon as the page is read.
void WriteAlbumText(const TAlbumDef& album, const AlbumFormat::TAlbumSection& section, const AnsiString& file,
                    PageSequence& pages, std::ostream& out);

// One page in full: its header and every slot's texts and list.
void WritePageText(const PageView& page, std::int32_t pageCount, std::ostream& out);

// What a salvage got back, what it skipped and why, and what it made.
void WriteSalvageText(const SalvageReport& report, const AnsiString& file, const AnsiString& made, std::ostream& out);
