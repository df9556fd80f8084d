// vabinfo's report for scripts: the whole album as one JSON document.
#pragma once

#include <ostream>
#include <vector>

#include "AlbumSalvage.h"
#include "AlbumView.h"

// Each page is written as soon as it is read; Complete tells at the end
// whether every page of the album was.
void WriteAlbumJson(const TAlbumDef& album, const AlbumFormat::TAlbumSection& section, const AnsiString& file,
                    PageSequence& pages, std::ostream& out);

// What a salvage got back, and whether it made the new album.
void WriteSalvageJson(const SalvageReport& report, const AnsiString& file, const AnsiString& made, std::ostream& out);
