// Saving the whole album in the current version, in place with a backup
// file or to another path. A save that fails leaves the album as it was.
#include <algorithm>
#include <cctype>
#include <optional>

#include "AlbumChain.h"
#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumRecordCopy.h"
#include "Albumdef.h"
#include "Files.h"
#include "MomentaryHold.h"

using namespace AlbumFormat;

static const char* const SaveFailureMessage = " Album Save failure!";
static const char* const BackupFailureMessage = "Album Backup failure!";
// Beside the album and its backup, the names of their next versions.
static const char* const NewFileSuffix = ".new";

// A private copy of the current page, lists and pictures included, that
// carries it across a save while the pages are copied through the fields.
struct TAlbumDef::PageSnapshot {
    std::int32_t CurrentPage;
    AnsiString SlotMask;
    Byte PageStyle;
    AnsiString SlotText[SlotTextCount][SlotCount];
    std::int32_t SlotListCount[SlotCount];
    std::unique_ptr<TStringList> SlotList[SlotCount];
    std::unique_ptr<TBitmap> SlotImage[SlotCount];

    explicit PageSnapshot(const TAlbumDef& album)
        : CurrentPage(album.CurrentPage), SlotMask(album.SlotMask), PageStyle(album.PageStyle) {
        for (int s = 0; s < SlotCount; ++s) {
            for (int k = 0; k < SlotTextCount; ++k)
                SlotText[k][s] = album.SlotText[k][s];
            SlotListCount[s] = album.SlotListCount[s];
            if (album.SlotList[s]) {
                SlotList[s] = std::make_unique<TStringList>();
                SlotList[s]->Assign(album.SlotList[s]);
            }
            if (album.SlotImage[s]) {
                SlotImage[s] = std::make_unique<TBitmap>();
                SlotImage[s]->Assign(album.SlotImage[s]);
            }
        }
    }

    // The page's content back into the fields, ready to be written.
    void PutBack(TAlbumDef& album) const {
        album.SlotMask = SlotMask;
        album.PageStyle = PageStyle;
        for (int s = 0; s < SlotCount; ++s) {
            for (int k = 0; k < SlotTextCount; ++k)
                album.SlotText[k][s] = SlotText[k][s];
            album.SlotListCount[s] = SlotListCount[s];
            if (SlotList[s]) {
                if (!album.SlotList[s])
                    album.SlotList[s] = new TStringList;
                album.SlotList[s]->Assign(SlotList[s].get());
            } else if (album.SlotList[s]) {
                album.SlotList[s]->Clear();
            }
        }
    }

    // The page as it was before the save, its number and pictures included.
    void Restore(TAlbumDef& album) const {
        PutBack(album);
        album.CurrentPage = CurrentPage;
        for (int s = 0; s < SlotCount; ++s) {
            if (SlotImage[s]) {
                if (!album.SlotImage[s])
                    album.SlotImage[s] = new TBitmap;
                album.SlotImage[s]->Assign(SlotImage[s].get());
            } else {
                delete album.SlotImage[s];
                album.SlotImage[s] = nullptr;
            }
        }
    }
};

// What describes the open file, kept so that a failed save can return to it.
struct TAlbumDef::IndexState {
    AnsiString FileName;
    std::int32_t FileVersion, IndexOffset, DataOffset, PageCount, FirstPageOffset, LastPageOffset;
    std::vector<std::intptr_t> PageOffsets;

    explicit IndexState(const TAlbumDef& album)
        : FileName(album.FileName), FileVersion(album.FileVersion), IndexOffset(album.IndexOffset),
          DataOffset(album.DataOffset), PageCount(album.PageCount), FirstPageOffset(album.FirstPageOffset),
          LastPageOffset(album.LastPageOffset) {
        for (int i = 0; i < album.PageOffsets->Count(); ++i)
            PageOffsets.push_back(album.PageOffsets->Get(i));
    }

    void Restore(TAlbumDef& album) const {
        album.FileName = FileName;
        album.FileVersion = FileVersion;
        album.IndexOffset = IndexOffset;
        album.DataOffset = DataOffset;
        album.PageCount = PageCount;
        album.FirstPageOffset = FirstPageOffset;
        album.LastPageOffset = LastPageOffset;
        album.PageOffsets->Clear();
        for (std::intptr_t offset : PageOffsets)
            album.PageOffsets->Add(offset);
    }
};

// What a save has done so far, so that a failure can undo exactly that.
struct TAlbumDef::SaveSteps {
    bool InPlace = false;
    bool AlbumFileClosed = false;
    // Files the save made that are not in place yet: the file being written
    // and the backup's second name. A failed save deletes them.
    AnsiString Written;
    AnsiString BackupLink;
    // False when the album's new name may not last: its folder's flush failed.
    bool NamesFlushed = true;
    // What the user is told when the save fails.
    const char* Failure = SaveFailureMessage;
};

static bool SameTextIgnoringCase(const AnsiString& a, const AnsiString& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The album's path with its extension, if its name has one, replaced by ".bab".
AnsiString TAlbumDef::BackupNameOf(const AnsiString& path) {
    const std::size_t nameStart = path.find_last_of("\\/:") + 1;
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != AnsiString::npos && dot >= nameStart;
    return (hasExtension ? path.substr(0, dot) : path) + ".bab";
}

bool TAlbumDef::SaveIsRefused(const AnsiString& OpenPath, const AnsiString& TargetPath, bool inPlace) const {
    // An album opened for reading only is never written, nor
    // a file that did not open as an album, which is not ours to empty.
    if (!Open.MaySaveTo(TargetPath))
        return true;
    // Opening the file being read "w+b" would empty it.
    if (!inPlace && AlbumFile && SameFile(TargetPath, OpenPath))
        return true;
    if (inPlace && SameTextIgnoringCase(BackupNameOf(OpenPath), OpenPath))
        return true;
    // Without a file to copy from, only an album of at most its current page can be written whole.
    return !AlbumFile && PageCount != 0 && !(PageCount == 1 && CurrentPage == 1);
}

// A failure at any step undoes the save and says so once, after at most
// one message of the codecs; an exception undoes it too on its way out.
bool TAlbumDef::SaveAlbum(AnsiString OpenPath, AnsiString TargetPath) {
    const bool inPlace = AlbumFile && TargetPath == OpenPath;
    if (SaveIsRefused(OpenPath, TargetPath, inPlace)) {
        ShowMessage(SaveFailureMessage);
        return false;
    }
    const IndexState before(*this);
    const PageSnapshot snapshot(*this);
    SaveSteps steps;
    steps.InPlace = inPlace;
    // Every call of the save, its undoing and its reopening wait for holds from one allowance.
    const THoldAllowance holds;
    std::optional<TSaveLock> lock;
    if (inPlace)
        lock.emplace(OpenPath);
    bool saved = false;
    try {
        saved = inPlace ? lock->Held() && SaveInPlace(OpenPath, snapshot, steps)
                        : WriteSaveFile(TargetPath, snapshot, steps);
    } catch (...) {
        UndoSave(OpenPath, steps, before, snapshot);
        throw;
    }
    if (!saved) {
        UndoSave(OpenPath, steps, before, snapshot);
        ShowMessage(steps.Failure);
        return false;
    }
    // The new file is whole at the target and stays the album, open or not.
    if (!AdoptSavedFile(TargetPath) || !steps.NamesFlushed) {
        ShowMessage(SaveFailureMessage);
        return false;
    }
    return true;
}

// A new page of an album in an older version: the album is converted first,
// every page taken from the file, so that the page loaded before keeps its
// content; the new page's fields come through unchanged.
bool TAlbumDef::ConvertBeforeNewPage() {
    const PageSnapshot newPage(*this);
    CurrentPage = 0;
    const bool saved = SaveAlbum(FileName, FileName);
    newPage.Restore(*this);
    return saved;
}

// The new file is written beside the album and takes the album's name only
// when it is whole on the disk; the album becomes the backup through a second
// name, so the album's path always holds a whole album, the old or the new.
bool TAlbumDef::SaveInPlace(const AnsiString& path, const PageSnapshot& snapshot, SaveSteps& steps) {
    const AnsiString fresh = path + NewFileSuffix;
    const AnsiString backup = BackupNameOf(path);
    // What a killed save left is never taken for the album. The backup's
    // name, made now or by a killed save, reaches the disk before the album's.
    if (!RemoveLeftover(fresh) || !WriteSaveFile(fresh, snapshot, steps) || !ReplaceBackup(path, backup, steps) ||
        !FlushFolderOf(path) || !RenameOver(fresh, path))
        return false;
    steps.Written.clear();
    steps.NamesFlushed = FlushFolderOf(path);
    return true;
}

// The older backup is given up here, once the new file is whole on the disk.
bool TAlbumDef::ReplaceBackup(const AnsiString& path, const AnsiString& backup, SaveSteps& steps) {
    // A save killed between its renames leaves the album under both names.
    if (IsSecondName(path, backup))
        return true;
    steps.Failure = BackupFailureMessage;
    // Another program that holds the album without sharing its deletion
    // would keep its second name from being renamed or removed: the save
    // waits for it here, and gives up before that name is made.
    if (!CanBeRenamed(path))
        return false;
    // A killed save may have left it, a second name of the album, which
    // Windows deletes only once the album is closed.
    const AnsiString link = backup + NewFileSuffix;
    if (!RemoveLeftover(link) || !LinkFile(path, link))
        return false;
    steps.BackupLink = link;
    if (!RenameOver(link, backup))
        return false;
    steps.BackupLink.clear();
    steps.Failure = SaveFailureMessage;
    return true;
}

// Written whole, flushed to the disk and closed; the file being read is
// closed once every page is copied, since Windows renames no open file.
bool TAlbumDef::WriteSaveFile(const AnsiString& name, const PageSnapshot& snapshot, SaveSteps& steps) {
    if (SaveFile)
        std::fclose(SaveFile);
    // The save's own names are made, never opened through what lies there.
    SaveFile = steps.InPlace ? CreateNewFile(name) : OpenFile(name, "w+b");
    if (!SaveFile)
        return false;
    steps.Written = name;
    SaveWriter.AttachBuffered(SaveFile);
    Changed = 0;
    if (!WriteAlbumSection() || !WriteIndexHeader())
        return false;
    if (AlbumFile) {
        if (!CopyPages(snapshot))
            return false;
        std::fclose(AlbumFile);
        AlbumFile = nullptr;
        steps.AlbumFileClosed = true;
    } else if (CurrentPage != 0 && !Chain{*this}.WritePage(CurrentPage, SaveWriter, Chain::NextRecord::AsIndexed)) {
        return false;
    }
    return FinishSaveFile();
}

bool TAlbumDef::AdoptSavedFile(const AnsiString& TargetPath) {
    FileName = TargetPath;
    FileVersion = CurrentVersion;
    DataOffset = DataOffsetOf(IndexOffset, true);
    PageIndex.Relearn();
    std::FILE* saved = OpenFile(TargetPath, "r+b");
    if (!saved)
        return false;
    FieldReader{*this}.Attach(saved);
    return true;
}

// Writes every element of the album section, in the current version, from
// its field; the album list's count is the number of its strings.
struct TAlbumDef::SectionWriter {
    TAlbumDef& Album;

    template <typename Field> bool Text(const char*, Field field) {
        return FieldWriter::Text(field(Album), Album.SaveWriter);
    }
    template <typename Field> bool Byte(const char*, Field field, Presence) {
        return Album.SaveWriter.PutByte(field(Album));
    }
    template <typename Field> bool Code(const char*, Field field, Presence) {
        return Album.SaveWriter.PutByte(field(Album));
    }
    template <typename Field> bool Int32(const char*, Field field, Presence) {
        return Album.SaveWriter.PutInt32(field(Album));
    }
    template <typename Count, typename List>
    bool ListCount(const char*, Count count, List list, std::int32_t& strings) {
        strings = count(Album) = list(Album)->GetCount();
        return FieldWriter::ListFits(strings) && Album.SaveWriter.PutInt32(strings);
    }
    template <typename List> bool ListText(const char*, List list, std::int32_t i) {
        return FieldWriter::Text(list(Album)->Get(static_cast<int>(i)), Album.SaveWriter);
    }
};

bool TAlbumDef::WriteAlbumSection() {
    std::uint8_t signature[SignatureLength];
    EncodeSignature(Signature, signature);
    SectionWriter writer{*this};
    return SaveWriter.Put(signature, sizeof signature) && WalkAlbumSection(writer);
}

// The header in the current version, its words as they are in memory.
bool TAlbumDef::WriteIndexHeader() {
    IndexOffset = static_cast<std::int32_t>(SaveWriter.Position());
    TIndexHeader header;
    header.PageCount = PageCount;
    header.FirstPageOffset = FirstPageOffset;
    header.LastPageOffset = LastPageOffset;
    std::uint8_t bytes[IndexHeaderSize(true)];
    EncodeIndexHeader(header, true, bytes);
    return SaveWriter.Put(bytes, sizeof bytes);
}

// Every page comes from the file but the current one, which comes from the
// snapshot. Reading a page learns where the next one lies, so the file is
// read once; the pages after the current one are found by a walk before it
// is written. Once a page is written its offset refers to the new file and
// can lead no walk: a page not found by then ends the copy. Records of a
// sound version 2 file never overlap, so the copy reads no more than the file
// holds, its read budget; each entry of a version 1 table may name any record.
bool TAlbumDef::CopyPages(const PageSnapshot& snapshot) {
    const std::int64_t readBudget = FileVersion > Version1 ? AlbumFileSize : AlbumFileSize * Version1TableEntries;
    Reading().ResetCount();
    // The fields are left as reading every page leaves them: holding the last page read.
    const std::int32_t lastRead = snapshot.CurrentPage == PageCount ? PageCount - 1 : PageCount;
    for (std::int32_t i = 1; i <= PageCount; ++i)
        if (PageOffsets->Count() < i || !CopyPage(i, snapshot, lastRead, readBudget))
            return false;
    if (snapshot.CurrentPage != 0)
        snapshot.Restore(*this);
    return true;
}

// The current page comes from the snapshot; a record that would be written
// back unchanged is copied as it lies; any other page is read and written.
bool TAlbumDef::CopyPage(std::int32_t i, const PageSnapshot& snapshot, std::int32_t lastRead, std::int64_t readBudget) {
    if (i == snapshot.CurrentPage) {
        // The current page is not read, so it cannot tell where the next one lies.
        if (PageOffsets->Count() < PageCount)
            CompletePageIndex();
        snapshot.PutBack(*this);
        return Chain{*this}.WritePage(i, SaveWriter, Chain::NextRecord::Follows);
    }
    RecordCopy record;
    const bool asItLies = i < lastRead && record.Scan(*this, i);
    if (asItLies)
        record.Pass(*this, i);
    else if (!ReadPage(i))
        return false;
    if (Reader.Counted() > readBudget)
        return false;
    return asItLies ? record.Write(*this, i) : Chain{*this}.WritePage(i, SaveWriter, Chain::NextRecord::Follows);
}

// Buffered bytes that cannot be written show up only here.
bool TAlbumDef::FinishSaveFile() {
    const bool flushed = SaveWriter.Flush() && FlushToDisk(SaveFile);
    const bool closed = std::fclose(SaveFile) == 0;
    SaveFile = nullptr;
    return flushed && closed;
}

void TAlbumDef::UndoSave(const AnsiString& OpenPath, const SaveSteps& steps, const IndexState& before,
                         const PageSnapshot& snapshot) {
    if (SaveFile) {
        std::fclose(SaveFile);
        SaveFile = nullptr;
    }
    if (!steps.Written.empty())
        RemoveLeftover(steps.Written);
    if (!steps.BackupLink.empty())
        RemoveLeftover(steps.BackupLink);
    before.Restore(*this);
    if (!AlbumFile && steps.AlbumFileClosed) {
        std::FILE* reopened = OpenFile(steps.InPlace ? OpenPath : FileName, "r+b");
        if (reopened)
            FieldReader{*this}.Attach(reopened);
    }
    PageIndex.Relearn();
    snapshot.Restore(*this);
}
