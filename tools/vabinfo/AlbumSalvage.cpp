#include "AlbumSalvage.h"

#include <algorithm>

#include "SalvageState.h"

using namespace AlbumFormat;

namespace Salvage {

namespace {

// The names of the album section's elements, in file order.
struct TSectionNames {
    std::vector<std::string> Names;

    bool Add(const char* name) {
        Names.push_back(name);
        return true;
    }
    template <typename Field> bool Text(const char* name, Field) { return Add(name); }
    template <typename Field> bool Byte(const char* name, Field, Presence) { return Add(name); }
    template <typename Field> bool Code(const char* name, Field, Presence) { return Add(name); }
    template <typename Field> bool Int32(const char* name, Field, Presence) { return Add(name); }
    template <typename Count, typename List> bool ListCount(const char* name, Count, List, std::int32_t& strings) {
        strings = 0;
        return Add(name);
    }
    template <typename List> bool ListText(const char*, List, std::int32_t) { return true; }
};

} // namespace

// The chain or the table as far as it holds, then, where it did not give
// every page, the search.
void TAlbumSalvage::TakePages() {
    const bool indexed = Report.IndexOffset >= 0;
    // A header of no pages is an empty album, as the store reads it,
    // whatever its offsets name.
    if (indexed && Header.PageCount <= 0) {
        Report.StoreReadsHeld = true;
        return;
    }
    if (indexed && Version2)
        WalkChain();
    else if (indexed)
        WalkTable();
    // After a whole chain, what lies between its records is no page.
    if (Version2 && !ChainWhole)
        Search();
}

SalvageReport TAlbumSalvage::Run() {
    if (FileSize < 0) {
        Report.Failure = "the file cannot be read";
        return Report;
    }
    if (ReadSignature())
        SectionWhole = ReadSection(Version2, Album, Report.ElementsRead, SectionEnd);
    else
        ChooseVersion();
    Report.FormatVersion = Version2 ? 2 : 1;
    TSectionNames names;
    WalkAlbumSection(names);
    for (const std::string& name : names.Names)
        if (std::find(Report.ElementsRead.begin(), Report.ElementsRead.end(), name) == Report.ElementsRead.end())
            Report.ElementsDefaulted.push_back(name);
    if (SectionWhole ? !ReadIndexHeader(SectionEnd) : (FindIndexHeader(), Report.IndexOffset < 0))
        DataOffset = static_cast<std::int32_t>(SectionEnd);
    if (Report.IndexOffset >= 0)
        Report.PageCount = Header.PageCount;
    TakePages();
    if (!Report.SignatureRead && !SectionWhole && Report.PagesTaken() == 0) {
        Report.FormatVersion = 0;
        Report.Failure = "it is not an album: neither its signature nor its album section reads, and no page record "
                         "was found";
        return Report;
    }
    NoteSkipped();
    CountMissing();
    MakeOut();
    return Report;
}

} // namespace Salvage

bool SalvageReport::Whole() const {
    return SignatureRead && ElementsDefaulted.empty() && IndexOffset >= 0 && !IndexFoundBySearch && StoreReadsHeld &&
           PagesMissing == 0;
}

SalvageReport SalvageAlbum(std::FILE* damaged, const AnsiString& out) {
    return Salvage::TAlbumSalvage(damaged, out).Run();
}
