// Opening an album file and learning where its pages lie.
#include <algorithm>
#include <cstring>

#include "AlbumFormat.h"
#include "Albumdef.h"
#include "Files.h"

using namespace AlbumFormat;

namespace {

// The page chain is walked through blocks of the file that the walk reads
// itself: a block holds the next-page offsets of many records, and the blocks
// grow while the chain runs on forward from one into the next, so that a
// sound file is read once, in large blocks. After a jump elsewhere the next
// block is small again.
class TChainBlocks {
public:
    explicit TChainBlocks(std::FILE* stream) : Stream(stream) {}

    // The next-page offset stored at offset; false when it cannot be read whole.
    bool WordAt(std::int32_t offset, std::int32_t& word) {
        if (!Holds(offset) && !ReadBlockAt(offset))
            return false;
        word = GetInt32(Bytes.data() + (offset - Start));
        return true;
    }

private:
    static constexpr std::size_t SmallestBlock = 4096;
    static constexpr std::size_t LargestBlock = std::size_t{256} * 1024;

    std::int64_t End() const { return Start + static_cast<std::int64_t>(Bytes.size()); }
    bool Holds(std::int64_t offset) const { return offset >= Start && offset + 4 <= End(); }
    bool ReadBlockAt(std::int32_t offset);

    std::FILE* Stream;
    std::vector<std::uint8_t> Bytes;
    std::int64_t Start = 0;
    std::size_t Size = SmallestBlock;
    // Where the stream stands: at the end of the last block read, if any.
    std::int64_t StreamAt = -1;
};

bool TChainBlocks::ReadBlockAt(std::int32_t offset) {
    const bool runsOn = !Bytes.empty() && offset >= Start && offset < End() + static_cast<std::int64_t>(Size);
    Size = runsOn ? std::min(2 * Size, LargestBlock) : SmallestBlock;
    if (offset != StreamAt && std::fseek(Stream, offset, SEEK_SET) != 0)
        return false;
    Bytes.resize(Size);
    Bytes.resize(ReadUnlocked(Bytes.data(), Size, Stream));
    Start = offset;
    StreamAt = End();
    return Holds(offset);
}

} // namespace

bool TAlbumDef::OpenAlbum(AnsiString Path) {
    FileVersion = 0;
    AlbumFile = OpenFile(Path, "r+b");
    if (!AlbumFile) {
        ShowMessage(Path + " could not be opened!");
        return false;
    }
    RefusedFile = Path;
    char signature[SignatureLength];
    if (std::fread(signature, 1, SignatureLength, AlbumFile) == SignatureLength) {
        if (std::memcmp(signature, Signature, SignatureLength) == 0)
            FileVersion = CurrentVersion;
        else if (std::memcmp(signature, Version1Signature, SignatureLength) == 0)
            FileVersion = Version1;
    }
    if (FileVersion == 0) {
        ShowMessage(Path + " is not a valid Album!");
        std::fclose(AlbumFile);
        AlbumFile = nullptr;
        return false;
    }
    AttachAlbumFile(AlbumFile);
    FileName = Path;
    Changed = 0;
    // Until the whole index header is read, the file is not taken for an album.
    AlbumFileRefused = true;
    if (!ReadAlbumSection())
        return false;
    IndexOffset = static_cast<std::int32_t>(std::ftell(AlbumFile));
    if (!ReadIndexHeader())
        return false;
    CurrentPage = 0;
    DataOffset = static_cast<std::int32_t>(std::ftell(AlbumFile));
    AlbumFileRefused = false;
    RefusedFile.clear();
    return true;
}

bool TAlbumDef::ReadAlbumSection() {
    const bool version2 = FileVersion > Version1;
    if (!ReadCountedString(AlbumText1) || !ReadCountedString(AlbumText2) || !ReadByte(AlbumByte1) ||
        !ReadCountedString(AlbumText3) || !ReadCountedString(AlbumText4) || !ReadByte(AlbumByte2) ||
        !ReadByte(AlbumByte3) || !ReadByte(AlbumByte4))
        return false;
    AlbumList->Clear();
    if (!ReadListCount(AlbumListCount))
        return false;
    for (std::int32_t i = 0; i < AlbumListCount; ++i) {
        AnsiString text;
        if (!ReadCountedString(text))
            return false;
        AlbumList->Add(text);
    }
    if (version2) {
        if (!ReadByte(AlbumStyle))
            return false;
    } else {
        AlbumStyle = AlbumStyleL;
    }
    if (!ReadCountedString(AlbumFolder))
        return false;
    if (version2) {
        if (!ReadInt32(DefaultSlotMask) || !ReadByte(DefaultPageStyle))
            return false;
    } else {
        DefaultSlotMask = MaskToValue(Version1SlotMask);
        DefaultPageStyle = StyleM;
    }
    if (!ReadInt32(AlbumNumber1) || !ReadInt32(AlbumNumber2) || !ReadInt32(AlbumNumber3))
        return false;
    if (version2) {
        if (!ReadByte(AlbumFlag1) || !ReadByte(AlbumFlag2))
            return false;
    } else {
        AlbumFlag1 = 0;
        AlbumFlag2 = 0;
    }
    return ReadByte(AlbumFlag3) && ReadByte(AlbumFlag4) && ReadByte(AlbumFlag5) && ReadByte(AlbumFlag6) &&
           ReadInt32(AlbumNumber4) && ReadCountedString(PatternFile);
}

bool TAlbumDef::ReadIndexHeader() {
    if (!ReadInt32(PageCount))
        return false;
    PageOffsets->Clear();
    LearnedOffsets.Clear();
    LastRecordOffset = 0;
    AlbumDataOffset = IndexOffset + (FileVersion > Version1 ? Version2IndexSize : Version1IndexSize);
    if (FileVersion > Version1) {
        if (!ReadInt32(FirstPageOffset) || !ReadInt32(LastPageOffset))
            return false;
        if (PageCount != 0 && FirstPageOffset != 0)
            LearnPageOffset(FirstPageOffset);
        return true;
    }
    // The table cannot loop: every entry is taken, and one that names no
    // record fails the reading of its own page only.
    for (std::int32_t j = 0; j < Version1TableEntries; ++j) {
        std::int32_t offset = 0;
        if (!ReadInt32(offset))
            return false;
        if (j < PageCount)
            PageOffsets->Add(offset);
    }
    return true;
}

// Every stream attached after the opening is one a save wrote or its backup.
void TAlbumDef::AttachAlbumFile(std::FILE* stream) {
    AlbumFile = stream;
    AlbumFileSize = FileSizeOf(stream);
    AlbumFileRefused = false;
}

// A damaged version 2 file may hold a chain that loops or leads anywhere: an
// offset already known, outside the file, or before the end of the index
// header is not a page, and ends whatever walk found it.
bool TAlbumDef::LearnPageOffset(std::int32_t offset) {
    if (offset < AlbumDataOffset || offset > AlbumFileSize - 4 || LearnedOffsets.Contains(offset))
        return false;
    NoteRecordOffset(offset);
    PageOffsets->Add(offset);
    return true;
}

void TAlbumDef::NoteRecordOffset(std::int32_t offset) {
    LearnedOffsets.Insert(offset);
    LastRecordOffset = std::max(LastRecordOffset, offset);
}

bool TAlbumDef::CompletePageIndex() {
    if (FileVersion < CurrentVersion || !AlbumFile)
        return false;
    std::int32_t offset = 0;
    if (PageOffsets->Count() == 0) {
        offset = FirstPageOffset;
        if (offset != 0 && PageOffsets->Count() < PageCount && !LearnPageOffset(offset))
            return false;
    } else {
        offset = static_cast<std::int32_t>(PageOffsets->Get(PageOffsets->Count() - 1));
    }
    TChainBlocks blocks(AlbumFile);
    while (offset != 0) {
        std::int32_t next = 0;
        if (!blocks.WordAt(offset, next))
            break;
        if (PageOffsets->Count() >= PageCount || next == 0 || !LearnPageOffset(next) ||
            PageOffsets->Count() >= PageCount)
            break;
        offset = next;
    }
    return PageOffsets->Count() >= PageCount;
}
