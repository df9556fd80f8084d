// Running vabinfo in the test's own process, and what the tests expect of
// album fixtures.
#pragma once

#include <string>
#include <vector>

#include "AlbumCheck.h"
#include "AlbumFixture.h"
#include "CaseName.h"

struct VabinfoRun {
    int Status = -1;
    std::string Out;
    std::string Err;
    // The album store's message boxes, recorded.
    std::vector<std::string> Messages;
};

VabinfoRun RunVabinfoOn(const std::vector<std::string>& args);

// The check of a file that holds the bytes.
CheckReport CheckBytes(const std::string& bytes);

// An album of both versions with a text, byte and number of every kind that
// needs care in showing it, and the given number of pages.
FixtureAlbum AwkwardAlbum(int version, int pages);

// Another album, to plant its records in one: pages of one slot each, the
// slot's first text the prefix and the page's number, with the list given.
FixtureAlbum ForeignAlbum(int pages, const std::string& prefix, const std::vector<std::string>& list);

// The length of a page's record as the builder lays it out.
std::int64_t RecordLength(int version, const FixturePage& page);

// The mask text of the slots a fixture page holds.
std::string SlotMaskOf(const FixturePage& page);
