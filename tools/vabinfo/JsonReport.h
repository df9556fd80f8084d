// vabinfo's report for scripts: the whole album as one JSON document.
#pragma once

#include <ostream>
#include <vector>

#include "AlbumView.h"

// Complete tells whether pages holds every page of the album.
void WriteAlbumJson(const TAlbumDef& album, const AnsiString& file, const std::vector<PageView>& pages, bool complete,
                    std::ostream& out);
