#include "JsonReport.h"

#include <string>

#include "AlbumSalvage.h"
#include "Quoting.h"

namespace {

// Writes one member or element a line, indented by depth.
class JsonWriter {
public:
    explicit JsonWriter(std::ostream& out) : Out(out) {}

    // A bracket is a value too, so Begin first deals with the comma or the pending key of the
    // outer level; First then starts anew for the inner one.
    void Open(char bracket) {
        Begin();
        Out << bracket;
        ++Depth;
        First = true;
    }
    void Close(char bracket) {
        --Depth;
        // An empty object or array closes on the line it was opened on, as [] or {}.
        if (!First)
            NewLine();
        Out << bracket;
        // Back in the outer level, which now holds at least the element just closed, so its next
        // one needs a comma.
        First = false;
    }
    void Key(const std::string& name) {
        Begin();
        Out << JsonText(name) << ": ";
        AfterKey = true;
    }
    void String(const AnsiString& text) {
        Begin();
        Out << JsonText(text);
    }
    void Number(std::int64_t number) {
        Begin();
        Out << number;
    }
    // Texts of one array on one line.
    void Strings(const std::vector<AnsiString>& texts) {
        Begin();
        Out << '[';
        for (std::size_t i = 0; i < texts.size(); ++i)
            Out << (i ? ", " : "") << JsonText(texts[i]);
        Out << ']';
    }
    void Boolean(bool value) {
        Begin();
        Out << (value ? "true" : "false");
    }

private:
    void NewLine() { Out << '\n' << std::string(static_cast<std::size_t>(2 * Depth), ' '); }
    // Runs before each key and value. A value after a key stays on the key's line, as the key has
    // already brought the comma and line break. For two members A and B, A gets a line break alone
    // and B a comma and a line break. At depth 0 nothing is put before the outermost bracket.
    void Begin() {
        if (AfterKey) {
            AfterKey = false;
            return;
        }
        if (Depth > 0) {
            if (!First)
                Out << ',';
            NewLine();
        }
        First = false;
    }

    std::ostream& Out;
    int Depth = 0;
    bool First = true;
    bool AfterKey = false;
};

void Strings(JsonWriter& json, const std::string& key, const std::vector<AnsiString>& texts) {
    json.Key(key);
    json.Strings(texts);
}

void Field(JsonWriter& json, const FieldView& field) {
    switch (field.Type) {
    case FieldView::Kind::Text:
        json.Key(field.Name);
        json.String(field.Text);
        break;
    case FieldView::Kind::Number:
        json.Key(field.Name);
        json.Number(field.Number);
        break;
    case FieldView::Kind::Code:
        json.Key(field.Name);
        json.String(AnsiString(1, static_cast<char>(field.Code)));
        break;
    case FieldView::Kind::List:
        // A list makes two members: one named X gives XCount, the count held in Number, and X, the
        // entries. The count is not taken from the entries, so a difference between them shows.
        json.Key(field.Name + "Count");
        json.Number(field.Number);
        Strings(json, field.Name, field.List);
        break;
    }
}

void Member(JsonWriter& json, const std::string& key, std::int64_t number) {
    json.Key(key);
    json.Number(number);
}

void Index(JsonWriter& json, const TAlbumDef& album) {
    json.Key("Index");
    json.Open('{');
    Member(json, "PageCount", album.PageCount);
    Member(json, "FirstPageOffset", album.FirstPageOffset);
    Member(json, "LastPageOffset", album.LastPageOffset);
    Member(json, "IndexOffset", album.IndexOffset);
    Member(json, "DataOffset", album.DataOffset);
    json.Close('}');
}

void Slot(JsonWriter& json, const AlbumFormat::TPageRecord& record, int s) {
    json.Open('{');
    Member(json, "Slot", s);
    std::vector<AnsiString> texts;
    for (const auto& text : record.SlotText)
        texts.push_back(text[s]);
    Strings(json, "SlotText", texts);
    Member(json, "SlotListCount", record.SlotListCount[s]);
    Strings(json, "SlotList", record.SlotList[s]);
    json.Close('}');
}

void Page(JsonWriter& json, const PageView& page) {
    json.Open('{');
    Member(json, "Page", page.Number);
    Member(json, "Offset", page.Offset);
    Member(json, "Length", page.Length);
    Member(json, "NextPageOffset", page.Record.NextPageOffset);
    json.Key("PageStyle");
    json.String(AnsiString(1, static_cast<char>(page.Style())));
    json.Key("SlotMask");
    json.String(page.SlotMask());
    json.Key("Slots");
    json.Open('[');
    for (int s = 0; s < AlbumFormat::SlotCount; ++s)
        if (page.HoldsSlot(s))
            Slot(json, page.Record, s);
    json.Close(']');
    json.Close('}');
}

} // namespace

void WriteAlbumJson(const TAlbumDef& album, const AlbumFormat::TAlbumSection& section, const AnsiString& file,
                    PageSequence& pages, std::ostream& out) {
    JsonWriter json(out);
    json.Open('{');
    json.Key("File");
    json.String(file);
    Member(json, "FileVersion", album.FileVersion);
    json.Key("Album");
    json.Open('{');
    for (const FieldView& field : AlbumFields(section))
        Field(json, field);
    json.Close('}');
    Index(json, album);
    json.Key("Pages");
    json.Open('[');
    PageView page;
    while (pages.Next(page))
        Page(json, page);
    json.Close(']');
    json.Key("Complete");
    json.Boolean(pages.Failed() == 0);
    json.Close('}');
    out << '\n';
}

void WriteSalvageJson(const SalvageReport& report, const AnsiString& file, const AnsiString& made, std::ostream& out) {
    JsonWriter json(out);
    json.Open('{');
    json.Key("File");
    json.String(file);
    json.Key("Out");
    json.String(made);
    json.Key("Made");
    json.Boolean(report.Made);
    if (!report.Failure.empty()) {
        json.Key("Failure");
        json.String(report.Failure);
    }
    Member(json, "FormatVersion", report.FormatVersion);
    json.Key("SignatureRead");
    json.Boolean(report.SignatureRead);
    Strings(json, "ElementsRead", report.ElementsRead);
    Strings(json, "ElementsDefaulted", report.ElementsDefaulted);
    Member(json, "IndexOffset", report.IndexOffset);
    json.Key("IndexFoundBySearch");
    json.Boolean(report.IndexFoundBySearch);
    Member(json, "PageCount", report.PageCount);
    Member(json, "PagesFromIndex", report.PagesFromIndex);
    Member(json, "PagesFromSearch", report.PagesFromSearch);
    Member(json, "PagesMissing", report.PagesMissing);
    json.Key("Skipped");
    json.Open('[');
    for (const SkippedRange& range : report.Skipped) {
        json.Open('{');
        Member(json, "Begin", range.Begin);
        Member(json, "End", range.End);
        json.Key("Why");
        json.String(range.Why);
        json.Close('}');
    }
    json.Close(']');
    Member(json, "MoreSkipped", report.MoreSkipped);
    json.Key("Whole");
    json.Boolean(report.Whole());
    json.Close('}');
    out << '\n';
}
