// Writing the new album: the album section, the index header and the pages
// taken one after another, as a save writes them, through the format's
// encodes and the save's new-file step.
#include <algorithm>
#include <filesystem>

#include "AlbumCursor.h"
#include "AlbumLists.h"
#include "AlbumReasons.h"
#include "AlbumRecordCopy.h"
#include "AlbumRecords.h"
#include "AlbumSaveSteps.h"
#include "SalvageState.h"

using namespace AlbumFormat;

namespace Salvage {

namespace {

// Writes each element of the new album into the writer, as the format
// encodes it.
struct TWriterOut {
    TAlbumFileWriter& Out;

    bool Int32(std::int32_t value) { return Out.PutInt32(value); }
    bool Octet(std::uint8_t value) { return Out.PutByte(value); }
    bool Text(const AnsiString& text) {
        std::uint8_t bytes[LargestCountedString];
        const std::uint8_t* end = EncodeCountedString(text.data(), text.size(), bytes);
        return Out.Put(bytes, static_cast<std::size_t>(end - bytes));
    }
    bool ListCount(std::int32_t count) { return Out.PutInt32(count); }
};

} // namespace

// The album's order: the run that the header's chain gives, then each other
// run of linked records in the order of its links, the runs in the order of
// where their first record lies, and any records linked in a ring last.
template <typename Visit> bool TAlbumSalvage::VisitPages(Visit visit) {
    std::int32_t next = 0;
    if (!Version2)
        return std::all_of(Version1Pages.begin(), Version1Pages.end(),
                           [&](std::int32_t begin) { return visit(Taken[SpanAt(begin)], next); });
    std::vector<bool> visited(Taken.size());
    const auto run = [&](std::size_t s) {
        for (; s < Taken.size() && !visited[s]; s = SpanAfter(s, next)) {
            visited[s] = true;
            if (!visit(Taken[s], next))
                return false;
        }
        return true;
    };
    if (!run(SpanAt(Header.FirstPageOffset)))
        return false;
    // No record of the chain's run names one that it did not reach.
    std::vector<bool> named(Taken.size());
    for (std::size_t i = 0; i < Taken.size(); ++i) {
        const std::size_t n = visited[i] ? Taken.size() : SpanAt(WordAt(Taken[i].Begin));
        if (n != Taken.size())
            named[n] = true;
    }
    for (std::size_t i = 0; i < Taken.size(); ++i)
        if (!named[i] && !run(i))
            return false;
    for (std::size_t i = 0; i < Taken.size(); ++i)
        if (!run(i))
            return false;
    return true;
}

// A record in the written form is copied as it lies; any other is read
// into its fields and written in it. Its next-page offset is its end.
bool TAlbumSalvage::WriteRecord(TAlbumFileWriter& out, const TSpan& span, std::vector<std::uint8_t>& scratch,
                                std::int32_t& next) {
    const auto size = static_cast<std::size_t>(span.End - span.Begin);
    std::size_t available = 0;
    const std::uint8_t* bytes = Reader.Window(span.Begin, size, available);
    if (!bytes || available < size)
        return false;
    const std::int64_t fileLeft = FileSize - span.Begin;
    TAlbumCursor probed(bytes, size, fileLeft);
    TWrittenFormCheck probe{Version2};
    DecodePageRecord(probed, probe, Version2);
    next = probe.Next;
    const bool asItLies = Version2 && probe.Written;
    if (!asItLies && !Reencode(bytes, size, fileLeft, scratch))
        return false;
    const std::uint8_t* record = asItLies ? bytes : scratch.data();
    const std::size_t length = asItLies ? size : scratch.size();
    const std::int64_t end = out.Position() + static_cast<std::int64_t>(length);
    if (end > std::numeric_limits<std::int32_t>::max())
        return false;
    return PutRecordAs(out, record, length, static_cast<std::int32_t>(end));
}

// A record not in the written form, read into its fields and laid out in it.
bool TAlbumSalvage::Reencode(const std::uint8_t* bytes, std::size_t size, std::int64_t fileLeft,
                             std::vector<std::uint8_t>& scratch) const {
    TPageRecord page;
    page.MaskValue = StyleBitsOf(Album.DefaultPageStyle);
    TAlbumCursor cursor(bytes, size, fileLeft);
    TRecordValue into{page};
    if (!DecodePageRecord(cursor, into, Version2))
        return false;
    page.MaskValue = WrittenMaskValue(page);
    scratch.clear();
    TByteOut writer{scratch};
    EncodePageRecord(page, writer);
    return true;
}

// The new album in the current version: the album section, the index
// header, then the pages one after another, as a save writes them.
bool TAlbumSalvage::WriteOut(TAlbumFileWriter& out) {
    std::uint8_t signature[SignatureLength];
    EncodeSignature(Version2Signature, signature);
    TWriterOut section{out};
    if (!out.Put(signature, sizeof signature) || !EncodeAlbumSection(Album, section))
        return false;
    const std::int64_t indexOffset = out.Position();
    // An album of no pages keeps its header's words, as its save does.
    const bool empty = Report.IndexOffset >= 0 && Header.PageCount == 0;
    TIndexHeader header;
    if (empty) {
        header.PageCount = Header.PageCount;
        header.FirstPageOffset = Header.FirstPageOffset;
        header.LastPageOffset = Header.LastPageOffset;
    }
    std::uint8_t words[IndexHeaderSize(true)];
    EncodeIndexHeader(header, true, words);
    if (!out.Put(words, sizeof words))
        return false;
    std::vector<std::uint8_t> scratch;
    std::int64_t last = 0;
    const bool written = VisitPages([&](const TSpan& span, std::int32_t& next) {
        last = out.Position();
        if (header.PageCount == 0)
            header.FirstPageOffset = static_cast<std::int32_t>(last);
        ++header.PageCount;
        return WriteRecord(out, span, scratch, next);
    });
    if (!written)
        return false;
    if (empty)
        return true;
    header.LastPageOffset = static_cast<std::int32_t>(last);
    EncodeIndexHeader(header, true, words);
    return (header.PageCount == 0 || out.PutInt32At(last, 0)) && out.Seek(indexOffset) && out.Put(words, sizeof words);
}

// Whatever lies at OUT is left alone.
std::string WhatLiesAt(const AnsiString& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(std::filesystem::path(std::string(path)), error);
    if (error || !std::filesystem::exists(status))
        return "";
    if (std::filesystem::is_symlink(status))
        return "a link";
    return std::filesystem::is_directory(status) ? "a folder" : "a file";
}

// Written beside OUT as a save writes its new file (what a killed salvage
// left there removed first), flushed, then given OUT's name by a second
// name, which fails when anything lies there; the new file's own name goes
// with it, and the file too on any failure.
void TAlbumSalvage::MakeOut() {
    const std::string there = WhatLiesAt(Out);
    if (!there.empty()) {
        Report.Failure = std::string(Out) + " exists (" + there + "); it is left as it is";
        return;
    }
    if (!WriteBeside(Out + NewFileSuffix))
        return;
    Report.Made = true;
    // As after a save whose last folder flush fails: OUT stays, and the run fails.
    if (!FlushFolderOf(Out))
        Report.Failure = AlbumReasons::FolderNotFlushed("the name " + std::string(Out));
}

bool TAlbumSalvage::WriteBeside(const AnsiString& name) {
    std::FILE* stream = nullptr;
    // The salvage words its own failures.
    TAlbumStatus calls;
    TNewFile fresh(stream, name, calls);
    if (!fresh.Make()) {
        Report.Failure = std::string(name) + " cannot be made: a folder, a link or a read-only file lies there, or "
                                             "the folder refuses it";
        return false;
    }
    TAlbumFileWriter out;
    out.AttachBuffered(stream);
    if (!WriteOut(out) || !fresh.Finish(out)) {
        Report.Failure = std::string(name) + " cannot be written whole";
        return false;
    }
    if (!LinkFile(name, Out)) {
        const std::string now = WhatLiesAt(Out);
        Report.Failure =
            std::string(Out) + (now.empty() ? " cannot be made" : " exists (" + now + "); it is left as it is");
        return false;
    }
    return true;
}

} // namespace Salvage
