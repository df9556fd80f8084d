// vabinfo's report for scripts: the whole album as one JSON document.
#pragma once

#include <ostream>
#include <vector>

#include "AlbumView.h"

// Each page is written as soon as it is read; Complete tells at the end
// whether every page of the album was.
void WriteAlbumJson(const TAlbumDef& album, const AnsiString& file, PageSequence& pages, std::ostream& out);
