// The save's private copy of the current page, as the album holds it: the
// mask text as set, the list counts apart from the lists' sizes, a missing
// list apart from an empty one, the page number and the pictures.
#pragma once

#include <cstdint>
#include <memory>

#include "AlbumSave.h"
#include "Albumdef.h"

struct TAlbumDef::Save::PageSnapshot {
    AnsiString SlotMask;
    Byte PageStyle = AlbumFormat::StyleM;
    AnsiString SlotText[AlbumFormat::SlotTextCount][AlbumFormat::SlotCount];
    std::int32_t SlotListCount[AlbumFormat::SlotCount] = {};
    std::unique_ptr<TStringList> SlotList[AlbumFormat::SlotCount];
    std::int32_t CurrentPage = 0;
    std::unique_ptr<TBitmap> SlotImage[AlbumFormat::SlotCount];

    explicit PageSnapshot(const TAlbumDef& album) {
        Content(*this, album, Taken);
        Held(*this, album, Taken);
    }

    // The page's content back into the fields, ready to be written.
    void PutBack(TAlbumDef& album) const { Content(album, *this, Given); }
    // The page as it was before the save, its number and pictures included.
    void Restore(TAlbumDef& album) const {
        PutBack(album);
        Held(album, *this, Given);
    }

private:
    // The fields a page's record is made of, each handed to copy(to, from)
    // with its namesake: the one list of them.
    template <typename To, typename From, typename Copy> static void Content(To& to, From& from, Copy copy) {
        copy(to.SlotMask, from.SlotMask);
        copy(to.PageStyle, from.PageStyle);
        for (int s = 0; s < AlbumFormat::SlotCount; ++s) {
            for (int k = 0; k < AlbumFormat::SlotTextCount; ++k)
                copy(to.SlotText[k][s], from.SlotText[k][s]);
            copy(to.SlotListCount[s], from.SlotListCount[s]);
            copy(to.SlotList[s], from.SlotList[s]);
        }
    }
    // What the page holds besides: its number and pictures.
    template <typename To, typename From, typename Copy> static void Held(To& to, From& from, Copy copy) {
        copy(to.CurrentPage, from.CurrentPage);
        for (int s = 0; s < AlbumFormat::SlotCount; ++s)
            copy(to.SlotImage[s], from.SlotImage[s]);
    }

    // Into the snapshot: values as they are, lists and pictures copied where the album has them.
    struct TTaken {
        template <typename T> void operator()(T& to, const T& from) const { to = from; }
        template <typename T> void operator()(std::unique_ptr<T>& to, const T* from) const {
            if (from) {
                to = std::make_unique<T>();
                to->Assign(from);
            }
        }
    };
    // Back into the album: a list missing from the snapshot is emptied, not
    // taken away; a picture missing from it is.
    struct TGiven {
        template <typename T> void operator()(T& to, const T& from) const { to = from; }
        void operator()(TStringList*& to, const std::unique_ptr<TStringList>& from) const {
            if (from) {
                if (!to)
                    to = new TStringList;
                to->Assign(from.get());
            } else if (to) {
                to->Clear();
            }
        }
        void operator()(TBitmap*& to, const std::unique_ptr<TBitmap>& from) const {
            if (from) {
                if (!to)
                    to = new TBitmap;
                to->Assign(from.get());
            } else {
                delete to;
                to = nullptr;
            }
        }
    };
    static constexpr TTaken Taken{};
    static constexpr TGiven Given{};
};
