// What the album store keeps for any album file, sound, damaged or hostile,
// checked alike by the album fuzzer and by the regression test of the suite.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// No save writes more than this for an input of the given size and format
// version: the pages copied from a version 2 file add up to at most its size,
// those of a version 1 file, whose table may name one record for every page,
// to at most its size for each of the table's entries; the current page,
// taken from memory, to at most the size once more; version 2 page headers of
// a converted version 1 album and the new page come on top.
std::uintmax_t SavedSizeLimit(std::uintmax_t inputSize, std::int32_t fileVersion);

// Runs the bytes as an album file in the folder (emptied first) through
// opening, index completion, reading every page and the one after the last,
// a save in place, a save to another path, and opening, reading and saving
// the saved file. Gives each property that did not hold, in words.
std::vector<std::string> CheckAlbumProperties(const std::string& bytes, const std::filesystem::path& folder);
