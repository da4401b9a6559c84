// TQVMarkerPicture: a marker's picture name and picture, one entry shared by
// every marker that shows the same picture.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <utility>

/* Markers are made by the hundred thousand with a handful of pictures: each
   carrying its own picture (QImage, 24 bytes) and name (QString, 24) cost
   48 bytes a marker even though both share their data. A marker now holds
   one counted pointer to an entry of a table keyed by the name: markers
   given the same name and the same picture (the same image data, as the
   picture cache hands out) share one entry. An entry is never changed once
   made; a marker that takes another name or picture takes another entry, so
   what one marker does never shows in another. The entry goes with its last
   marker. No name and no picture is the null pointer, no entry at all.

   Markers are built on loader threads as well as the main one: the table is
   looked up and an entry given back under the table's lock; copying a
   pointer that holds an entry only counts up (the entry cannot go meanwhile). */
class TQVMarkerPicture {
public:
    TQVMarkerPicture() = default;
    // The entry of the name and the picture, shared when there is one.
    TQVMarkerPicture(const QString& name, const QImage& picture);
    TQVMarkerPicture(const TQVMarkerPicture& other)
        : FEntry(other.FEntry)
    {
        if (FEntry)
            FEntry->Users.fetch_add(1, std::memory_order_relaxed);
    }
    TQVMarkerPicture(TQVMarkerPicture&& other) noexcept
        : FEntry(std::exchange(other.FEntry, nullptr))
    {
    }
    TQVMarkerPicture& operator=(TQVMarkerPicture other) noexcept
    {
        std::swap(FEntry, other.FEntry);
        return *this;
    }
    ~TQVMarkerPicture() { Release(); }

    const QString& Name() const { return FEntry ? FEntry->Name : NoName(); }
    const QImage& Picture() const { return FEntry ? FEntry->Picture : NoPicture(); }
    // Markers holding this entry (0 for none): for tests of the sharing.
    uint32_t Users() const { return FEntry ? FEntry->Users.load(std::memory_order_relaxed) : 0; }
    // Entries alive in the process: for tests of their freeing.
    static int64_t Entries();

private:
    struct TEntry {
        QString Name;
        QImage Picture;
        std::atomic<uint32_t> Users { 1 };
    };
    void Release();
    static const QString& NoName();
    static const QImage& NoPicture();

    TEntry* FEntry = nullptr;
};

// Counts the pictures the sets made the image thread forget, and those its
// cache let go: a marker checks its picture against the cache only when
// this has moved (the check hashes the whole name, a long text for a data
// URI).
uint32_t PictureRemovals();
// A set made the image thread forget a picture.
void CountPictureRemoval();
