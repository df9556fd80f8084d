#include "AlbumSalvage.h"

#include <algorithm>

#include "AlbumReasons.h"
#include "SalvageState.h"
#include "SectionNames.h"

using namespace AlbumFormat;

namespace Salvage {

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
        Report.Failure = AlbumReasons::CannotBeRead("");
        return Report;
    }
    if (ReadSignature())
        SectionWhole = ReadSection(Version2, Album, Report.ElementsRead, SectionEnd);
    else
        ChooseVersion();
    Report.FormatVersion = Version2 ? 2 : 1;
    for (const std::string& name : SectionNames())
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
