#include "AlbumProperties.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include "AlbumCheck.h"
#include "AlbumCursor.h"
#include "AlbumFormat.h"
#include "AlbumRecords.h"
#include "AlbumSalvage.h"
#include "Albumdef.h"

namespace fs = std::filesystem;

// A file newer than Version1 may grow to twice the input plus 4096 bytes: 1000 bytes allow 6096.
// For Version1 the factor is Version1TableEntries plus one, room for an input-sized copy per table
// entry.
std::uintmax_t SavedSizeLimit(std::uintmax_t inputSize, std::int32_t fileVersion) {
    const std::uintmax_t copies = fileVersion > AlbumFormat::Version1 ? 1 : AlbumFormat::Version1TableEntries;
    return (copies + 1) * inputSize + 4096;
}

namespace {

const char* const UnreadablePage = "unreadable";

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A text in words that keeps every byte apart: its length, then the bytes.
std::string Counted(const AnsiString& text) { return std::to_string(text.size()) + ":" + text; }

// A null list gives the same text as an empty one, so the two compare equal.
std::string ListOf(const TStringList* list) {
    std::string text = "list";
    for (int i = 0; list && i < list->GetCount(); ++i)
        text += " " + Counted(list->Get(i));
    return text;
}

// The current page as a writer stores it: only slots with a first text, and
// a style that a mask value carries. Read from a saved file, the slots are
// those of the mask, so a mask bit without its first text shows.
std::string DescribePage(const TAlbumDef& album, bool asStored) {
    const TAlbumDef::Byte style = album.PageStyle;
    std::string text = "style ";
    text += asStored && style != 'R' && style != 'G' ? 'M' : static_cast<char>(style);
    for (int s = 0; s < AlbumFormat::SlotCount; ++s) {
        const bool occupied =
            asStored ? !album.SlotText[0][s].empty() : album.SlotMask[static_cast<std::size_t>(s)] == '1';
        if (!occupied)
            continue;
        text += " | slot " + std::to_string(s);
        for (int k = 0; k < AlbumFormat::SlotTextCount; ++k)
            text += " " + Counted(album.SlotText[k][s]);
        text += " " + ListOf(album.SlotList[s]);
    }
    return text;
}

// A record decoded from bytes in memory, in the words of DescribePage.
std::string DescribeRecord(const AlbumFormat::TPageRecord& record) {
    std::int32_t value = record.MaskValue;
    std::string text = "style ";
    text += static_cast<char>(AlbumFormat::TakeStyle(value));
    for (int s = 0; s < AlbumFormat::SlotCount; ++s) {
        if ((record.SlotBits() >> s & 1) == 0)
            continue;
        text += " | slot " + std::to_string(s);
        for (int k = 0; k < AlbumFormat::SlotTextCount; ++k)
            text += " " + Counted(record.SlotText[k][s]);
        text += " list";
        for (const std::string& entry : record.SlotList[s])
            text += " " + Counted(entry);
    }
    return text;
}

std::string ListOf(const std::vector<std::string>& list) {
    std::string text = "list";
    for (const std::string& entry : list)
        text += " " + Counted(entry);
    return text;
}

// The album section of an album or a TAlbumSection in words, each element
// as the format walks them; a list by its strings, as a negative count is
// not saved.
template <typename Album> struct TSectionWords {
    const Album& Of;
    std::string Words;

    bool Add(const std::string& words) {
        Words += words + " ";
        return true;
    }
    template <typename Field> bool Text(const char*, Field field) { return Add(Counted(field(Of))); }
    template <typename Field> bool Byte(const char*, Field field, AlbumFormat::Presence) {
        return Add(std::to_string(field(Of)));
    }
    template <typename Field> bool Code(const char*, Field field, AlbumFormat::Presence) {
        return Add(std::to_string(field(Of)));
    }
    template <typename Field> bool Int32(const char*, Field field, AlbumFormat::Presence) {
        return Add(std::to_string(field(Of)));
    }
    template <typename Count, typename List> bool ListCount(const char*, Count, List list, std::int32_t& strings) {
        strings = 0;
        return Add(ListOf(list(Of)));
    }
    template <typename List> bool ListText(const char*, List, std::int32_t) { return true; }
};

template <typename Album> std::string DescribeSection(const Album& a) {
    TSectionWords<Album> words{a, {}};
    AlbumFormat::WalkAlbumSection(words);
    return words.Words;
}

// Pages 1 to PageCount in words, as far as they can be found; a page that is
// found but does not read is marked and the reading goes on.
std::vector<std::string> ReadEveryPage(TAlbumDef& album, bool asStored) {
    std::vector<std::string> pages;
    for (std::int32_t n = 1; n <= album.PageCount; ++n) {
        if (album.ReadPage(n)) {
            pages.push_back(DescribePage(album, asStored));
            continue;
        }
        pages.push_back(UnreadablePage);
        // Fewer offsets than n means that page n was not found, as opposed to found but
        // unreadable. Stopping here also keeps a huge PageCount in a damaged file from adding an
        // entry for every number up to it.
        if (album.PageOffsets->Count() < n)
            break;
    }
    return pages;
}

class AlbumRun {
public:
    AlbumRun(const std::string& bytes, const fs::path& folder)
        : Bytes(bytes), Input(folder / "album.vab"), Backup(folder / "album.bab"), Saved(folder / "saved.vab"),
          Again(folder / "again.vab"), Raw(folder / "raw.vab"), Copied(folder / "copied.vab"),
          FieldWise(folder / "fieldwise.vab"), Salvaged(folder / "salvaged.vab") {}

    std::vector<std::string> Failures;

    void Check() {
        CheckCopyAsItLies();
        CheckSalvage();
        WriteWhole(Input, Bytes);
        TAlbumDef album;
        if (!album.OpenAlbum(Input.string())) {
            TryToWrite(album);
            Expect(ReadWhole(Input) == Bytes, "a file that does not open is left as it was, whatever follows");
            return;
        }
        InputVersion = album.FileVersion;
        album.CompletePageIndex();
        CheckSectionDecodesAsOpened(album);
        CheckRecordsDecodeAsRead(album);
        ReadEveryPage(album, true);
        StartNewPage(album);
        SaveInPlace(album);
        SaveElsewhere(album, ReadEveryPage(album, true));
    }

private:
    const std::string& Bytes;
    const fs::path Input, Backup, Saved, Again, Raw, Copied, FieldWise, Salvaged;
    std::int32_t InputVersion = 0;

    // The salvage never writes the damaged file, leaves nothing beside its
    // new album, and makes only sound albums; of a sound file it takes the
    // pages the store reads, in their order, and gives the bytes of its save.
    void CheckSalvage() {
        WriteWhole(Raw, Bytes);
        std::FILE* damaged = std::fopen(Raw.string().c_str(), "rb");
        if (!damaged)
            return;
        const SalvageReport report = SalvageAlbum(damaged, Salvaged.string());
        const CheckReport check = CheckAlbum(damaged);
        std::fclose(damaged);
        Expect(ReadWhole(Raw) == Bytes, "a salvage leaves the damaged file as it was");
        Expect(!fs::exists(Salvaged.string() + ".new"), "a salvage leaves nothing beside its new album");
        Expect(report.Made == fs::exists(Salvaged), "a salvage makes its new album or leaves nothing at its name");
        if (!report.Made)
            return;
        std::FILE* made = std::fopen(Salvaged.string().c_str(), "rb");
        Expect(made && CheckAlbum(made).Damage.empty(), "a salvage makes a sound album");
        if (made)
            std::fclose(made);
        TAlbumDef album;
        if (!album.OpenAlbumReadOnly(Salvaged.string())) {
            Expect(false, "the salvaged album opens");
            return;
        }
        const std::vector<std::string> pages = ReadEveryPage(album, false);
        Expect(std::find(pages.begin(), pages.end(), UnreadablePage) == pages.end(),
               "every page of the salvaged album reads");
        if (check.FileVersion != 0 && check.Damage.empty()) {
            Expect(InOrderAmong(pages, StorePages()),
                   "the salvage of a sound album takes no page the store does not read");
            std::string saved;
            Expect(!SavedCopy(saved) || (report.Whole() && ReadWhole(Salvaged) == saved),
                   "the salvage of a sound album is the bytes of its save, with exit 0");
        }
    }

    // The album that Raw holds, saved to Copied, where the store saves it.
    bool SavedCopy(std::string& saved) const {
        TAlbumDef album;
        if (!album.OpenAlbum(Raw.string()) || !album.SaveAlbum(album.FileName, Copied.string()))
            return false;
        saved = ReadWhole(Copied);
        return true;
    }

    static bool InOrderAmong(const std::vector<std::string>& some, const std::vector<std::string>& all) {
        auto at = all.begin();
        for (const std::string& page : some) {
            at = std::find(at, all.end(), page);
            if (at == all.end())
                return false;
            ++at;
        }
        return true;
    }

    std::vector<std::string> StorePages() const {
        TAlbumDef album;
        if (!album.OpenAlbumReadOnly(Raw.string()))
            return {};
        return ReadEveryPage(album, true);
    }

    // A save copies a record that would be written back unchanged as it lies;
    // reading and writing every page field by field must give the same bytes.
    void CheckCopyAsItLies() {
        WriteWhole(Raw, Bytes);
        TAlbumDef album;
        if (!album.OpenAlbum(Raw.string()) || !album.SaveAlbum(album.FileName, Copied.string()))
            return;
        const std::string copied = ReadWhole(Copied);
        TAlbumDef fields;
        if (!fields.OpenAlbumReadOnly(Raw.string())) {
            Expect(false, "an album that saves opens for reading only");
            return;
        }
        fields.CompletePageIndex();
        // Borrowing the header from the saved copy leaves the records as the thing compared. The
        // && also sets the order: FieldWise is read only after WriteFieldByField has closed it.
        Expect(WriteFieldByField(fields, copied.substr(0, static_cast<std::size_t>(album.DataOffset)),
                                 album.IndexOffset) &&
                   ReadWhole(FieldWise) == copied,
               "a save's copy of the records gives the bytes of reading and writing every page field by field");
    }

    // The saved file's header, then every page read and written through the
    // current-page fields, the index header being at indexOffset.
    bool WriteFieldByField(TAlbumDef& album, const std::string& header, std::int32_t indexOffset) {
        std::FILE* out = std::fopen(FieldWise.string().c_str(), "w+b");
        if (!out)
            return false;
        bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size();
        // The album was opened on Raw, where the index header may lie elsewhere than in the saved
        // copy whose header was just written.
        album.IndexOffset = indexOffset;
        for (std::int32_t n = 1; written && n <= album.PageCount; ++n)
            written = album.ReadPage(n) && album.WritePage(n, out);
        // fclose stands first so that the stream is closed even when a page failed, and its result
        // counts because buffered bytes may reach the file only now.
        return std::fclose(out) == 0 && written;
    }

    void Expect(bool holds, const std::string& property) {
        if (!holds)
            Failures.push_back(property);
    }

    void ExpectBounded(const fs::path& file, const std::string& what) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        // For a missing file file_size sets error and returns the largest uintmax_t; testing error
        // first lets that case pass instead of failing the bound.
        Expect(error || size <= SavedSizeLimit(Bytes.size(), InputVersion),
               what + " grows to " + std::to_string(size) + " bytes from " + std::to_string(Bytes.size()));
    }

    // Every call that may write, on an album whose opening failed.
    void TryToWrite(TAlbumDef& album) {
        album.ReadPage(1);
        album.StorePage(1);
        if (album.AlbumFile && std::fseek(album.AlbumFile, 0, SEEK_END) == 0)
            album.WritePage(1, album.AlbumFile);
        album.SaveAlbum(Input.string(), Input.string());
        // Without the flush, bytes still in the stream's buffer would escape the comparison that
        // Check makes next.
        if (album.AlbumFile)
            std::fflush(album.AlbumFile);
    }

    // A new page is appended in place, or the older version is converted by
    // a save in place first; a new page refused leaves the file as it was.
    // The decode of a version 2 record from the bytes in memory, into a
    // value, takes what the store's page read through its blocks takes, and
    // refuses what it refuses.
    void CheckRecordsDecodeAsRead(TAlbumDef& album) {
        if (album.FileVersion != AlbumFormat::Version2)
            return;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(Bytes.data());
        for (std::int32_t n = 1; n <= album.PageCount && n <= album.PageOffsets->Count(); ++n) {
            const std::intptr_t offset = album.PageOffsets->Get(n - 1);
            if (offset < 0 || static_cast<std::size_t>(offset) > Bytes.size())
                continue;
            const std::size_t left = Bytes.size() - static_cast<std::size_t>(offset);
            AlbumFormat::TPageRecord record;
            AlbumFormat::TRecordValue into{record};
            TAlbumCursor cursor(bytes + offset, left, static_cast<std::int64_t>(left));
            const bool decoded = AlbumFormat::DecodePageRecord(cursor, into, true);
            const bool read = album.ReadPage(n);
            Expect(decoded == read, "a record's decode in memory takes what the page read takes");
            if (decoded && read)
                Expect(DescribeRecord(record) == DescribePage(album, false) &&
                           record.NextPageOffset == album.NextPageOffset && SameListCounts(record, album),
                       "a record decoded in memory holds what the page read gives");
        }
    }

    static bool SameListCounts(const AlbumFormat::TPageRecord& record, const TAlbumDef& album) {
        for (int s = 0; s < AlbumFormat::SlotCount; ++s)
            if ((record.SlotBits() >> s & 1) != 0 && record.SlotListCount[s] != album.SlotListCount[s])
                return false;
        return true;
    }

    // The album section decoded from the bytes in memory, into a value,
    // holds what the store's open read into its fields.
    void CheckSectionDecodesAsOpened(const TAlbumDef& album) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(Bytes.data());
        const std::size_t left = Bytes.size() - AlbumFormat::SignatureLength;
        TAlbumCursor cursor(bytes + AlbumFormat::SignatureLength, left);
        AlbumFormat::TAlbumSection section;
        AlbumFormat::TSectionFields<AlbumFormat::TAlbumSection> into{section};
        Expect(AlbumFormat::DecodeAlbumSection(cursor, into, album.FileVersion > AlbumFormat::Version1) &&
                   DescribeSection(section) == DescribeSection(album),
               "the album section decoded in memory holds what the open read");
    }

    // A new page is appended in place, or the older version is converted by
    // a save in place first; a new page refused leaves the file as it was.
    void StartNewPage(TAlbumDef& album) {
        // At this count, count + 1 below would overflow.
        if (album.PageCount == std::numeric_limits<std::int32_t>::max())
            return;
        const std::int32_t count = album.PageCount;
        // Taken before ReadPage, because a conversion changes FileVersion.
        const bool converts = album.FileVersion != album.CurrentVersion;
        if (album.ReadPage(count + 1))
            Expect(album.PageCount == count + 1 && album.CurrentPage == count + 1,
                   "a new page is the one after the last");
        else
            Expect(OnDisk(album) == Bytes && album.PageCount == count, "a new page refused writes nothing");
        // A Backup that exists means the conversion got as far as saving, so it must hold the
        // input; with none, Input itself must still be unchanged.
        if (converts)
            Expect(ReadWhole(fs::exists(Backup) ? Backup : Input) == Bytes,
                   "converting for a new page keeps the file as it was, in its backup or in place");
        ExpectBounded(Input, "the album with a new page");
    }

    // The open file as it stands, writes still in the stream's buffer included.
    std::string OnDisk(const TAlbumDef& album) const {
        if (album.AlbumFile)
            std::fflush(album.AlbumFile);
        return ReadWhole(Input);
    }

    void SaveInPlace(TAlbumDef& album) {
        const std::string before = OnDisk(album);
        const bool wasOpen = album.AlbumFile != nullptr;
        if (album.SaveAlbum(album.FileName, album.FileName)) {
            Expect(ReadWhole(Backup) == before, "a save in place keeps the file as it was in its backup");
            ExpectBounded(Input, "the album saved in place");
            return;
        }
        Expect(ReadWhole(Input) == before, "a failed save in place puts the album file back byte for byte");
        // Asks nothing of an album whose stream was already closed before the save.
        Expect(!wasOpen || album.AlbumFile, "a failed save leaves the album open");
    }

    void SaveElsewhere(TAlbumDef& album, const std::vector<std::string>& pages) {
        const std::string before = OnDisk(album);
        const bool saved = album.SaveAlbum(album.FileName, Saved.string());
        Expect(ReadWhole(Input) == before, "a save to another path leaves the open file as it was");
        if (!saved) {
            Expect(!fs::exists(Saved), "a failed save leaves nothing at its target");
            return;
        }
        ExpectBounded(Saved, "the saved album");
        // ReadEveryPage marks a page that was not found as well, so a chain that breaks off before
        // PageCount must also make the save fail.
        Expect(std::find(pages.begin(), pages.end(), UnreadablePage) == pages.end(),
               "a save succeeds only when every page reads");
        CheckSavedFile(album, pages);
    }

    void CheckSavedFile(const TAlbumDef& album, const std::vector<std::string>& pages) {
        TAlbumDef saved;
        if (!saved.OpenAlbum(Saved.string())) {
            Expect(false, "the saved file opens");
            return;
        }
        Expect(DescribeSection(saved) == DescribeSection(album), "the album section reads back as it was written");
        Expect(saved.PageCount == album.PageCount, "the saved file holds PageCount pages");
        Expect(saved.CompletePageIndex(), "every page of the saved file is found");
        // The two sides are described by different rules. Take a slot with only a second text:
        // pages leaves it out, so its bit in the saved mask must be clear or the descriptions
        // differ.
        Expect(ReadEveryPage(saved, false) == pages, "the saved pages read back as they were written");
        Expect(saved.SaveAlbum(saved.FileName, Again.string()), "the saved file saves again");
        Expect(ReadWhole(Again) == ReadWhole(Saved), "saving the saved file again gives the same bytes");
    }
};

// Keeps the folder itself. Files of an earlier input would mislead the checks, which take a Backup
// or Saved that exists as this run's work.
void Empty(const fs::path& folder) {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored))
        fs::remove_all(entry.path(), ignored);
}

} // namespace

// The result is empty when each property tried has held. The run's files stay in the folder until
// the next call on it.
std::vector<std::string> CheckAlbumProperties(const std::string& bytes, const fs::path& folder) {
    Empty(folder);
    AlbumRun run(bytes, folder);
    run.Check();
    return run.Failures;
}
