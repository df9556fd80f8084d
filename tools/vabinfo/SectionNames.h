// The names of the album section's elements in the walk's order, the list
// one element by its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AlbumFormat.h"

// A walker for WalkAlbumSection that keeps each element's name and ignores its field. Its methods
// return true throughout, so none of them asks the walk to stop before the last name.
struct TSectionNames {
    std::vector<std::string> Names;

    bool Add(const char* name) {
        Names.push_back(name);
        return true;
    }
    template <typename Field> bool Text(const char* name, Field) { return Add(name); }
    template <typename Field> bool Byte(const char* name, Field, AlbumFormat::Presence) { return Add(name); }
    template <typename Field> bool Code(const char* name, Field, AlbumFormat::Presence) { return Add(name); }
    template <typename Field> bool Int32(const char* name, Field, AlbumFormat::Presence) { return Add(name); }
    template <typename Count, typename List> bool ListCount(const char* name, Count, List, std::int32_t& strings) {
        // There is no real list to count here, so the walk gets zero strings back.
        strings = 0;
        return Add(name);
    }
    // A list is already named once by ListCount; adding its strings would repeat that name.
    template <typename List> bool ListText(const char*, List, std::int32_t) { return true; }
};

inline std::vector<std::string> SectionNames() {
    TSectionNames names;
    AlbumFormat::WalkAlbumSection(names);
    return names.Names;
}
