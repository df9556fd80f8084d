// Running vabinfo in the test's own process, and what the tests expect of
// album fixtures.
#pragma once

#include <cctype>
#include <string>
#include <vector>

#include "AlbumCheck.h"
#include "AlbumFixture.h"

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

// The length of a page's record as the builder lays it out.
std::int64_t RecordLength(int version, const FixturePage& page);

// The mask text of the slots a fixture page holds.
std::string SlotMaskOf(const FixturePage& page);

// A table case's Name as its test's name: every character that is neither
// a letter nor a digit as '_'.
struct CaseName {
    template <typename Info> std::string operator()(const Info& info) const {
        std::string name;
        for (const char c : std::string(info.param.Name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    }
};
