// Saving the whole album in the current version, in place with a backup
// file or to another path. A save that fails leaves the album as it was.
#include "AlbumSave.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "AlbumChain.h"
#include "AlbumFields.h"
#include "AlbumFormat.h"
#include "AlbumPageSnapshot.h"
#include "AlbumRecordCopy.h"
#include "AlbumRecords.h"
#include "Albumdef.h"
#include "Files.h"
#include "MomentaryHold.h"

using namespace AlbumFormat;

static const char* const SaveFailureMessage = " Album Save failure!";
static const char* const BackupFailureMessage = "Album Backup failure!";

// What describes the open file, kept so that a failed save can return to it.
struct TAlbumDef::Save::IndexState {
    AnsiString FileName;
    std::int32_t FileVersion, IndexOffset, DataOffset;
    TIndexHeader Words;
    std::vector<std::intptr_t> PageOffsets;
    // A save closes the file it reads once it has copied every page.
    bool FileOpen;

    explicit IndexState(const TAlbumDef& album)
        : FileName(album.FileName), FileVersion(album.FileVersion), IndexOffset(album.IndexOffset),
          DataOffset(album.DataOffset), FileOpen(album.AlbumFile != nullptr) {
        Words.PageCount = album.PageCount;
        Words.FirstPageOffset = album.FirstPageOffset;
        Words.LastPageOffset = album.LastPageOffset;
        for (int i = 0; i < album.PageOffsets->Count(); ++i)
            PageOffsets.push_back(album.PageOffsets->Get(i));
    }

    void Restore(TAlbumDef& album) const {
        album.FileName = FileName;
        album.FileVersion = FileVersion;
        album.IndexOffset = IndexOffset;
        album.DataOffset = DataOffset;
        album.PageCount = Words.PageCount;
        album.FirstPageOffset = Words.FirstPageOffset;
        album.LastPageOffset = Words.LastPageOffset;
        album.PageOffsets->Clear();
        for (std::intptr_t offset : PageOffsets)
            album.PageOffsets->Add(offset);
    }
};

static bool SameTextIgnoringCase(const AnsiString& a, const AnsiString& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The album's path with its extension, if its name has one, replaced by ".bab".
AnsiString TAlbumDef::Save::BackupNameOf(const AnsiString& path) {
    const std::size_t nameStart = path.find_last_of("\\/:") + 1;
    const std::size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != AnsiString::npos && dot >= nameStart;
    return (hasExtension ? path.substr(0, dot) : path) + ".bab";
}

bool TAlbumDef::Save::Refused(const AnsiString& OpenPath, const AnsiString& TargetPath, bool inPlace) const {
    const TAlbumDef& a = Album;
    // An album opened for reading only is never written, nor
    // a file that did not open as an album, which is not ours to empty.
    if (!a.Open.MaySaveTo(TargetPath))
        return true;
    // Opening the file being read "w+b" would empty it.
    if (!inPlace && a.AlbumFile && SameFile(TargetPath, OpenPath))
        return true;
    if (inPlace && SameTextIgnoringCase(BackupNameOf(OpenPath), OpenPath))
        return true;
    // Without a file to copy from, only an album of at most its current page can be written whole.
    return !a.AlbumFile && a.PageCount != 0 && !(a.PageCount == 1 && a.CurrentPage == 1);
}

// A failure at any step undoes the save and says so once, after at most
// one message of the codecs; an exception undoes it too on its way out.
bool TAlbumDef::Save::Run(const AnsiString& OpenPath, const AnsiString& TargetPath) {
    const bool inPlace = Album.AlbumFile && TargetPath == OpenPath;
    if (Refused(OpenPath, TargetPath, inPlace)) {
        ShowMessage(SaveFailureMessage);
        return false;
    }
    // A stream left in SaveFile is not this save's: it makes its own.
    if (Album.SaveFile) {
        std::fclose(Album.SaveFile);
        Album.SaveFile = nullptr;
    }
    const IndexState before(Album);
    const PageSnapshot snapshot(Album);
    // Every call of the save, its undoing and its reopening wait for holds from one allowance.
    const THoldAllowance holds;
    std::optional<TSaveLock> lock;
    if (inPlace)
        lock.emplace(OpenPath);
    TSaveResult result = TSaveResult::Failed;
    try {
        if (!inPlace)
            result = SaveToAnotherPath(TargetPath, snapshot);
        else if (lock->Held())
            result = SaveInPlace(OpenPath, snapshot);
    } catch (...) {
        Undo(OpenPath, inPlace, before, snapshot);
        throw;
    }
    if (result == TSaveResult::Failed || result == TSaveResult::BackupFailed) {
        Undo(OpenPath, inPlace, before, snapshot);
        Failed(result == TSaveResult::BackupFailed ? TAlbumStatus::Failure::BackupFailed
                                                   : TAlbumStatus::Failure::SaveFailed);
        ShowMessage(result == TSaveResult::BackupFailed ? BackupFailureMessage : SaveFailureMessage);
        return false;
    }
    // The new file is whole at the target and stays the album, open or not.
    if (!Adopt(TargetPath) || result == TSaveResult::SavedUnflushed) {
        Failed(result == TSaveResult::SavedUnflushed ? TAlbumStatus::Failure::SavedUnflushed
                                                     : TAlbumStatus::Failure::NotOpened);
        ShowMessage(SaveFailureMessage);
        return false;
    }
    return true;
}

// A failure that a page's reading told more of keeps its reason; one of a
// step's file calls keeps the call told.
void TAlbumDef::Save::Failed(TAlbumStatus::Failure failure) {
    if (!Album.Status.Failed()) {
        Album.Status.What = failure;
        Album.Status.Offset = -1;
        Album.Status.Value = 0;
    }
}

// The new file is written beside the album and takes the album's name only
// when it is whole on the disk; the album becomes the backup through a second
// name, so the album's path always holds a whole album, the old or the new.
// Each step leaves what its line says; the files a step made that are not in
// place yet are removed on the way out.
TSaveResult TAlbumDef::Save::SaveInPlace(const AnsiString& path, const PageSnapshot& snapshot) {
    const AnsiString backup = BackupNameOf(path);
    TBackupName second(backup + NewFileSuffix, Album.Status);
    TNewFile fresh(Album.SaveFile, path + NewFileSuffix, Album.Status);
    // The new file's name holds the file this save made, and nothing else.
    if (!fresh.Make())
        return TSaveResult::Failed;
    // The new album is whole in it and on the disk; both files are closed.
    if (!WriteWhole(fresh, snapshot))
        return TSaveResult::Failed;
    // The old album is the backup too, as a save killed between its renames left it already.
    if (!IsSecondName(path, backup) && !(second.Make(path) && second.PlaceAt(backup)))
        return TSaveResult::BackupFailed;
    // The new album is at the album's name, the backup's name on the disk before it.
    if (!fresh.CommitOver(path))
        return TSaveResult::Failed;
    // The album's new name is on the disk too, or may not last.
    return FlushedAt(path);
}

// Written beside the target and renamed over it as in place, so that a save
// that fails leaves whatever lay at the target as it was.
TSaveResult TAlbumDef::Save::SaveToAnotherPath(const AnsiString& path, const PageSnapshot& snapshot) {
    TNewFile fresh(Album.SaveFile, path + NewFileSuffix, Album.Status);
    if (!fresh.Make() || !WriteWhole(fresh, snapshot) || !fresh.CommitOver(path))
        return TSaveResult::Failed;
    return FlushedAt(path);
}

TSaveResult TAlbumDef::Save::FlushedAt(const AnsiString& path) {
    const bool flushed =
        SaveCall(Album.Status, TAlbumStatus::Call::FlushFolder, path, [&] { return FlushFolderOf(path); });
    return flushed ? TSaveResult::Saved : TSaveResult::SavedUnflushed;
}

// Written whole, flushed to the disk and closed; the file being read is
// closed once every page is copied, since Windows renames no open file.
bool TAlbumDef::Save::WriteWhole(TNewFile& file, const PageSnapshot& snapshot) {
    TAlbumDef& a = Album;
    a.SaveWriter.AttachBuffered(a.SaveFile);
    a.Changed = 0;
    if (!WriteAlbumSection() || !WriteIndexHeader() || !WritePages(snapshot)) {
        file.WriterFailed(a.SaveWriter);
        return false;
    }
    return file.Finish(a.SaveWriter);
}

bool TAlbumDef::Save::WritePages(const PageSnapshot& snapshot) {
    TAlbumDef& a = Album;
    if (!a.AlbumFile)
        return a.CurrentPage == 0 || Chain{a}.WritePage(a.CurrentPage, a.SaveWriter, NextRecord::AsIndexed);
    if (!CopyPages(snapshot))
        return false;
    std::fclose(a.AlbumFile);
    a.AlbumFile = nullptr;
    return true;
}

// Writes each element of the album section into the save's writer; the
// album list's count, the section's one list, is the number of its strings.
struct TAlbumDef::Save::SectionWriter {
    TAlbumDef& Album;

    bool Text(const AnsiString& text) { return FieldWriter::Text(text, Album.SaveWriter); }
    bool Octet(Byte value) { return Album.SaveWriter.PutByte(value); }
    bool Int32(std::int32_t value) { return Album.SaveWriter.PutInt32(value); }
    bool ListCount(std::int32_t count) {
        Album.AlbumListCount = count;
        return FieldWriter::ListFits(count) && Album.SaveWriter.PutInt32(count);
    }
};

bool TAlbumDef::Save::WriteAlbumSection() {
    std::uint8_t signature[SignatureLength];
    EncodeSignature(Album.Signature, signature);
    SectionWriter writer{Album};
    return Album.SaveWriter.Put(signature, sizeof signature) && EncodeAlbumSection(Album, writer);
}

// The header in the current version, its words as they are in memory.
bool TAlbumDef::Save::WriteIndexHeader() {
    TAlbumDef& a = Album;
    a.IndexOffset = static_cast<std::int32_t>(a.SaveWriter.Position());
    TIndexHeader header;
    header.PageCount = a.PageCount;
    header.FirstPageOffset = a.FirstPageOffset;
    header.LastPageOffset = a.LastPageOffset;
    std::uint8_t bytes[IndexHeaderSize(true)];
    EncodeIndexHeader(header, true, bytes);
    return a.SaveWriter.Put(bytes, sizeof bytes);
}

// Every page comes from the file but the current one, which comes from the
// snapshot. Reading a page learns where the next one lies, so the file is
// read once; the pages after the current one are found by a walk before it
// is written. Once a page is written its offset refers to the new file and
// can lead no walk: a page not found by then ends the copy. Records of a
// sound version 2 file never overlap, so the copy reads no more than the file
// holds, its read budget; each entry of a version 1 table may name any record.
bool TAlbumDef::Save::CopyPages(const PageSnapshot& snapshot) {
    TAlbumDef& a = Album;
    const std::int64_t readBudget = a.FileVersion > Version1 ? a.AlbumFileSize : a.AlbumFileSize * Version1TableEntries;
    a.Reading().ResetCount();
    // The fields are left as reading every page leaves them: holding the last page read.
    const std::int32_t lastRead = snapshot.CurrentPage == a.PageCount ? a.PageCount - 1 : a.PageCount;
    for (std::int32_t i = 1; i <= a.PageCount; ++i)
        if (a.PageOffsets->Count() < i || !CopyPage(i, snapshot, lastRead, readBudget))
            return false;
    if (snapshot.CurrentPage != 0)
        snapshot.Restore(a);
    return true;
}

// The current page comes from the snapshot; a record that would be written
// back unchanged is copied as it lies; any other page is read and written.
bool TAlbumDef::Save::CopyPage(std::int32_t i, const PageSnapshot& snapshot, std::int32_t lastRead,
                               std::int64_t readBudget) {
    TAlbumDef& a = Album;
    if (i == snapshot.CurrentPage) {
        // The current page is not read, so it cannot tell where the next one lies.
        if (a.PageOffsets->Count() < a.PageCount)
            Chain{a}.Complete();
        snapshot.PutBack(a);
        return Chain{a}.WritePage(i, a.SaveWriter, NextRecord::Follows);
    }
    RecordCopy record;
    const bool asItLies = i < lastRead && record.Scan(a, i);
    if (asItLies)
        record.Pass(a, i);
    else if (!Chain{a}.ReadPage(i))
        return false;
    if (a.Reader.Counted() > readBudget)
        return false;
    return asItLies ? record.Write(a, i) : Chain{a}.WritePage(i, a.SaveWriter, NextRecord::Follows);
}

bool TAlbumDef::Save::Adopt(const AnsiString& TargetPath) {
    TAlbumDef& a = Album;
    a.FileName = TargetPath;
    a.FileVersion = a.CurrentVersion;
    a.DataOffset = DataOffsetOf(a.IndexOffset, true);
    a.PageIndex.Relearn();
    std::FILE* saved = nullptr;
    if (!SaveCall(a.Status, TAlbumStatus::Call::Open, TargetPath,
                  [&] { return (saved = OpenFile(TargetPath, "r+b")) != nullptr; }))
        return false;
    FieldReader{a}.Attach(saved);
    return true;
}

// The undo restores memory and reopens the album where the save closed it;
// the files the save made are removed already, by the steps that made them.
void TAlbumDef::Save::Undo(const AnsiString& OpenPath, bool inPlace, const IndexState& before,
                           const PageSnapshot& snapshot) {
    TAlbumDef& a = Album;
    before.Restore(a);
    if (!a.AlbumFile && before.FileOpen) {
        std::FILE* reopened = OpenFile(inPlace ? OpenPath : a.FileName, "r+b");
        if (reopened)
            FieldReader{a}.Attach(reopened);
    }
    a.PageIndex.Relearn();
    snapshot.Restore(a);
}

// A new page of an album in an older version: the album is converted first,
// every page taken from the file, so that the page loaded before keeps its
// content; the new page's fields come through unchanged.
bool TAlbumDef::Save::ConvertBeforeNewPage() {
    const PageSnapshot newPage(Album);
    Album.CurrentPage = 0;
    const AnsiString path = Album.FileName;
    const bool saved = Run(path, path);
    newPage.Restore(Album);
    return saved;
}
