/*
 * Takes a text through parse, write, parse and write, and collects in words each property that
 * fails. The first parse decides whether there is anything to check; after it the two key sets
 * must be equal and the two written texts identical.
 */
#include "RegistryProperties.h"

#include "posix/Regedit4.h"

namespace {

// No two keys share a path and no two values of a key share a name, letter
// case aside.
bool NamesAreUnique(const RegKeys& keys) {
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Starting after k compares each pair of keys once and no key with itself.
        for (std::size_t other = k + 1; other < keys.size(); ++other)
            if (SameName(keys[k].Path, keys[other].Path))
                return false;
        const std::vector<RegValue>& values = keys[k].Values;
        for (std::size_t v = 0; v < values.size(); ++v)
            for (std::size_t other = v + 1; other < values.size(); ++other)
                if (SameName(values[v].Name, values[other].Name))
                    return false;
    }
    return true;
}

} // namespace

std::vector<std::string> CheckRegistryProperties(const std::string& text) {
    std::vector<std::string> failures;
    const auto expect = [&failures](bool holds, const char* property) {
        if (!holds)
            failures.push_back(property);
    };
    RegKeys keys;
    // A text that is refused breaks no property, so the list comes back empty.
    if (!ParseRegedit4(text, keys))
        return failures;
    expect(NamesAreUnique(keys), "a parse gives every key and value name once");
    const std::string written = WriteRegedit4(keys);
    RegKeys again;
    // The checks below run even when this parse fails, so one cause may be told more than once.
    expect(ParseRegedit4(written, again), "what is written parses");
    expect(again == keys, "what is written parses to the same keys and values");
    expect(WriteRegedit4(again) == written, "writing the keys read back gives the same text");
    return failures;
}
