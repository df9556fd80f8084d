// Shared pieces of the album store's tests: fixtures on disk and opened,
// and the album described in full.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AlbumFixture.h"
#include "Albumdef.h"
#include "TempDir.h"

std::vector<std::int32_t> OffsetsOf(const TAlbumDef& album);

// The 124 bytes of the worked example, written out by hand.
extern const std::string WorkedExampleBytes;

// An album with every field set apart from its default, of some sample pages;
// version 1 pages use the slots that version holds.
FixtureAlbum FullAlbum(int version, int pages);

// A fixture written to a folder of its own and opened.
class OpenedAlbum {
public:
    explicit OpenedAlbum(const std::string& bytes, const std::string& name = "album.vab");
    TempDir Dir;
    std::string Name;
    AnsiString Path;
    TAlbumDef Album;
    bool Result = false;
    std::vector<std::string> Messages;
};

// The current-page fields as a fixture page, for comparing with what was stored.
FixturePage CurrentPageOf(const TAlbumDef& album);

// A page in words: style, then each slot with its texts and list, for
// comparisons that print readably. Mask and next-page overrides are left out.
std::string Describe(const FixturePage& page);

// Every page of an opened album, read in order, described.
std::vector<std::string> ReadAllPages(TAlbumDef& album);
std::vector<std::string> DescribeAll(const std::vector<FixturePage>& pages);
