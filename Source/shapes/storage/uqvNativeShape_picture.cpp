// The table of the pictures markers share.
#include "uqvNativeShape_picture.h"
#include "uqvThreadGraphics.h"

#include <QHash>
#include <mutex>
#include <utility>

namespace {
// The entries by name and picture (the image data's key, 0 for none): a
// name fetched anew by the cache is another entry, and the markers still
// showing the older picture keep theirs.
using TQVMarkerPictureKey = std::pair<QString, qint64>;
struct TQVMarkerPictureTable {
    std::mutex Lock;
    QHash<TQVMarkerPictureKey, void*> ByName;
    int64_t Entries = 0;
};

TQVMarkerPictureTable& MarkerPictureTable()
{
    // Never freed: a marker released while static objects go still finds it.
    static auto* table = new TQVMarkerPictureTable();
    return *table;
}
} // namespace

TQVMarkerPicture::TQVMarkerPicture(const QString& name, const QImage& picture)
{
    if (name.isEmpty() && picture.isNull())
        return;
    TQVMarkerPictureTable& table = MarkerPictureTable();
    std::scoped_lock guard(table.Lock);
    // The same picture is the same image data: a shallow copy of the
    // cache's image has its key.
    void*& slot = table.ByName[TQVMarkerPictureKey(name, picture.isNull() ? 0 : picture.cacheKey())];
    if (slot) {
        FEntry = static_cast<TEntry*>(slot);
        FEntry->Users.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    FEntry = new TEntry { name, picture };
    slot = FEntry;
    ++table.Entries;
}

void TQVMarkerPicture::Release()
{
    if (!FEntry)
        return;
    TEntry* gone = nullptr;
    {
        TQVMarkerPictureTable& table = MarkerPictureTable();
        std::scoped_lock guard(table.Lock);
        if (FEntry->Users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            table.ByName.remove(
                TQVMarkerPictureKey(FEntry->Name, FEntry->Picture.isNull() ? 0 : FEntry->Picture.cacheKey()));
            --table.Entries;
            gone = FEntry;
        }
    }
    FEntry = nullptr;
    // The picture's data may be freed here: outside the lock.
    delete gone;
}

int64_t TQVMarkerPicture::Entries()
{
    TQVMarkerPictureTable& table = MarkerPictureTable();
    std::scoped_lock guard(table.Lock);
    return table.Entries;
}

const QString& TQVMarkerPicture::NoName()
{
    static const QString none;
    return none;
}

const QImage& TQVMarkerPicture::NoPicture()
{
    static const QImage none;
    return none;
}

namespace {
std::atomic<uint32_t> PictureRemovalCount { 0 };
} // namespace

uint32_t PictureRemovals() { return PictureRemovalCount.load() + PictureCacheEvictions(); }

void CountPictureRemoval() { ++PictureRemovalCount; }
