/*
 * Turns an album, a single page or the result of a salvage into lines for people to read. A name
 * and its value go through Line, which keeps the values in one column whatever the indent, while
 * the pages form a table with widths of its own. Everything goes to the stream as it is reached
 * and nothing is held back, so what was written before an unreadable page stays. Failures are not
 * signalled from here: the caller looks at the page sequence or the salvage report afterwards.
 */
#include "TextReport.h"

#include <iomanip>

#include "AlbumFormat.h"
#include "Quoting.h"

using namespace AlbumFormat;

namespace {

// Where every value begins, whatever the indent of its name.
constexpr std::size_t ValueColumn = 21;

// The indent and the padded name together fill ValueColumn: with an indent of two, the name gets
// 19 columns and the value begins after 21. setw pads but does not cut, so a name must stay
// shorter than its width to leave a blank before the value. std::left stays set on the stream
// afterwards.
void Line(std::ostream& out, const std::string& indent, const std::string& name, const std::string& value) {
    out << indent << std::left << std::setw(static_cast<int>(ValueColumn - indent.size())) << name << value << '\n';
}

std::string ValueOf(const FieldView& field) {
    switch (field.Type) {
    case FieldView::Kind::Text:
        return QuotedText(field.Text);
    case FieldView::Kind::Code:
        return CodeText(field.Code);
    case FieldView::Kind::Number:
    case FieldView::Kind::List:
        return std::to_string(field.Number);
    }
    // Reached only by a kind that has no case above.
    return "";
}

// A list takes several lines: a field X with two strings gives XCount, then X[0] and X[1]. The
// count comes from the field's Number, the lines after it from the strings really held.
void WriteField(const FieldView& field, bool version1, std::ostream& out) {
    const std::string name = field.Type == FieldView::Kind::List ? field.Name + "Count" : field.Name;
    Line(out, "  ", name, ValueOf(field) + (version1 && field.Version2Only ? "  (not in version 1 files)" : ""));
    for (std::size_t i = 0; i < field.List.size(); ++i)
        Line(out, "  ", field.Name + "[" + std::to_string(i) + "]", QuotedText(field.List[i]));
}

void WriteIndexHeader(const TAlbumDef& album, std::ostream& out) {
    const std::string version2Only = album.FileVersion > Version1 ? "" : "  (not in version 1 files)";
    out << "\nIndex header\n";
    Line(out, "  ", "PageCount", std::to_string(album.PageCount));
    Line(out, "  ", "FirstPageOffset", std::to_string(album.FirstPageOffset) + version2Only);
    Line(out, "  ", "LastPageOffset", std::to_string(album.LastPageOffset) + version2Only);
    Line(out, "  ", "IndexOffset", std::to_string(album.IndexOffset));
    Line(out, "  ", "DataOffset", std::to_string(album.DataOffset));
}

void WritePageLines(PageSequence& pages, std::ostream& out) {
    out << "\nPages\n"
        << "  " << std::right << std::setw(6) << "Page" << std::setw(11) << "Offset" << std::setw(9) << "Length"
        << "  Style  SlotMask   Slots\n";
    // One view is filled anew for each page. Next gives false at the end and also at a page that
    // cannot be read; ShowAlbum tells the two apart by pages.Failed(). The widths 6, 11 and 9
    // repeat those of the heading and have to change with it. setw holds for one item only, but
    // left and right stay, so each line sets them again.
    PageView page;
    while (pages.Next(page))
        out << "  " << std::right << std::setw(6) << page.Number << std::setw(11) << page.Offset << std::setw(9)
            << page.Length << "  " << std::left << std::setw(5) << CodeText(page.Style()) << "  " << page.SlotMask()
            << std::right << std::setw(6) << page.SlotsHeld() << '\n';
}

void WriteSlot(const TPageRecord& record, int s, std::ostream& out) {
    out << "  Slot " << s << '\n';
    // SlotText is indexed by the text first and the slot second, the lists by the slot alone.
    for (int k = 0; k < SlotTextCount; ++k)
        Line(out, "    ", "SlotText[" + std::to_string(k) + "]", QuotedText(record.SlotText[k][s]));
    const std::vector<std::string>& list = record.SlotList[s];
    Line(out, "    ", "SlotListCount", std::to_string(record.SlotListCount[s]));
    for (std::size_t i = 0; i < list.size(); ++i)
        Line(out, "    ", "SlotList[" + std::to_string(i) + "]", QuotedText(list[i]));
}

} // namespace

void WriteAlbumText(const TAlbumDef& album, const TAlbumSection& section, const AnsiString& file, PageSequence& pages,
                    std::ostream& out) {
    const bool version1 = album.FileVersion <= Version1;
    Line(out, "", "File", QuotedText(file));
    Line(out, "", "FileVersion",
         std::to_string(album.FileVersion) + (version1 ? "  (format version 1)" : "  (format version 2)"));
    out << "\nAlbum section\n";
    for (const FieldView& field : AlbumFields(section))
        WriteField(field, version1, out);
    WriteIndexHeader(album, out);
    WritePageLines(pages, out);
}

void WritePageText(const PageView& page, std::int32_t pageCount, std::ostream& out) {
    out << "Page " << page.Number << " of " << pageCount << '\n';
    Line(out, "  ", "Offset", std::to_string(page.Offset));
    Line(out, "  ", "Length", std::to_string(page.Length));
    Line(out, "  ", "NextPageOffset", std::to_string(page.Record.NextPageOffset));
    Line(out, "  ", "PageStyle", CodeText(page.Style()));
    Line(out, "  ", "SlotMask", page.SlotMask());
    // Slots the page does not hold are left out, so the slot numbers printed may have gaps.
    for (int s = 0; s < SlotCount; ++s)
        if (page.HoldsSlot(s))
            WriteSlot(page.Record, s, out);
}

namespace {

std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string IndexText(const SalvageReport& report) {
    // A negative offset stands for an index header that was not found; WriteSalvageText leaves out
    // the page count by the same test.
    if (report.IndexOffset < 0)
        return "not found";
    return (report.IndexFoundBySearch ? "found by a search at offset " : "at offset ") +
           std::to_string(report.IndexOffset);
}

// Asked only when OUT was made. A failure can still be set then, as when the folder could not be
// flushed after OUT got its name, so it is tested before the losses.
std::string Verdict(const SalvageReport& report, const AnsiString& made) {
    const std::string pages =
        std::to_string(report.PagesTaken()) + (report.PagesTaken() == 1 ? " page" : " pages") + " in " + made;
    if (!report.Failure.empty())
        return pages + " made, but " + report.Failure;
    return report.Whole() ? "every page came back: " + pages : "salvaged with losses: " + pages;
}

} // namespace

void WriteSalvageText(const SalvageReport& report, const AnsiString& file, const AnsiString& made, std::ostream& out) {
    Line(out, "", "File", QuotedText(file));
    // Without a format version there is nothing read to tell about, and the report ends after the
    // file's name.
    if (report.FormatVersion != 0) {
        Line(out, "", "FormatVersion",
             std::to_string(report.FormatVersion) + (report.SignatureRead ? ""
                                                                          : "  (the signature is damaged; the version "
                                                                            "whose album section reads)"));
        Line(out, "", "Album section", std::to_string(report.ElementsRead.size()) + " elements read");
        if (!report.ElementsDefaulted.empty())
            Line(out, "  ", "defaulted", Names(report.ElementsDefaulted));
        Line(out, "", "Index header", IndexText(report));
        if (report.IndexOffset >= 0)
            Line(out, "  ", "PageCount", std::to_string(report.PageCount));
        Line(out, "", "Pages taken",
             std::to_string(report.PagesTaken()) + ": " + std::to_string(report.PagesFromIndex) + " from the " +
                 (report.FormatVersion == 2 ? "chain" : "offset table") + ", " +
                 std::to_string(report.PagesFromSearch) + " by the search");
        Line(out, "", "Pages missing", std::to_string(report.PagesMissing));
        // End lies one past the last byte skipped: Begin 100 and End 110 print as bytes 100 to 109
        // (10).
        for (const SkippedRange& range : report.Skipped)
            Line(out, "", "Skipped",
                 "bytes " + std::to_string(range.Begin) + " to " + std::to_string(range.End - 1) + " (" +
                     std::to_string(range.End - range.Begin) + "): " + range.Why);
        if (report.MoreSkipped > 0)
            Line(out, "", "Skipped", "and " + std::to_string(report.MoreSkipped) + " more ranges");
    }
    // A refusal is told on standard error alone.
    if (report.Made)
        out << file << ": " << Verdict(report, made) << '\n';
}
