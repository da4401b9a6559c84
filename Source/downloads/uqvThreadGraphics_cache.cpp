// Pictures of shapes once fetched: the decoder the image thread runs and the
// cache of decoded pictures, bounded by their bytes.
#include "uqvThreadGraphics.h"

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <vector>

namespace {
std::atomic<uint32_t> gPictureCacheEvictions { 0 };
} // namespace

QImage DecodeShapePicture(const QByteArray& data, int32_t maxSide, QString* why)
{
    QByteArray bytes = data; // shared, not copied
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A small file that announces a huge picture is refused instead of
    // taking gigabytes.
    reader.setAllocationLimit(std::max(1, PictureLimits().PictureAllocationLimitMB.load()));
    if (maxSide > 0) {
        // Scaled while decoding where the format allows it (a JPEG is
        // decoded at a fraction of its size), so the whole picture is
        // never held.
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > maxSide || size.height() > maxSide))
            reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage picture;
    if (!reader.read(&picture) || picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        if (why != nullptr)
            *why = QStringLiteral("%1 (%2 bytes)").arg(reader.errorString()).arg(data.size());
        return {};
    }
    if (maxSide > 0 && (picture.width() > maxSide || picture.height() > maxSide)) // a reader that cannot scale
        picture = picture.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

size_t qHash(const TPictureKey& key, size_t seed) noexcept { return qHashMulti(seed, key.Name, key.MaxSide); }

uint32_t PictureCacheEvictions() { return gPictureCacheEvictions.load(); }

QImage TPictureCache::Find(const TPictureKey& key, uint32_t now)
{
    std::scoped_lock guard(FLock);
    const auto found = FIndex.constFind(key);
    if (found == FIndex.cend())
        return {};
    const auto entry = *found;
    entry->LastAsked = now;
    FOrder.splice(FOrder.begin(), FOrder, entry);
    return entry->Picture;
}

bool TPictureCache::Contains(const TPictureKey& key) const
{
    std::scoped_lock guard(FLock);
    return FIndex.contains(key);
}

bool TPictureCache::Insert(const TPictureKey& key, const QImage& picture, int64_t budgetBytes, uint32_t now)
{
    const int64_t bytes = PictureBytes(picture);
    std::scoped_lock guard(FLock);
    int64_t kept = FBytes;
    if (const auto old = FIndex.constFind(key); old != FIndex.cend())
        kept -= PictureBytes((*old)->Picture);
    // What would go, least recently asked first, stopping at a picture in
    // use: everything before it was asked more recently still. A picture a
    // shape holds is skipped: letting it go frees nothing (the shape keeps
    // its pixels), and the shape, told of the eviction, would ask for it
    // again.
    int64_t freed = 0;
    std::vector<std::list<TEntry>::iterator> victims;
    for (auto it = FOrder.end(); kept - freed + bytes > budgetBytes && it != FOrder.begin();) {
        --it;
        if (it->Key == key)
            continue; // replaced anyway, counted already
        if (uint32_t(now - it->LastAsked) < InUseMs)
            return false;
        if (!it->Picture.isDetached())
            continue;
        victims.push_back(it);
        freed += PictureBytes(it->Picture);
    }
    if (kept - freed + bytes > budgetBytes)
        return false;
    // Let go of the pictures counted above, then keep the new one.
    for (const auto& victim : victims)
        Drop(victim);
    const auto evicted = uint32_t(victims.size());
    if (const auto old = FIndex.constFind(key); old != FIndex.cend())
        Drop(*old);
    FOrder.push_front(TEntry { key, picture, now });
    FIndex.insert(key, FOrder.begin());
    FBytes += bytes;
    if (evicted > 0)
        gPictureCacheEvictions += evicted;
    return true;
}

void TPictureCache::Drop(std::list<TEntry>::iterator entry)
{
    FBytes -= PictureBytes(entry->Picture);
    FIndex.remove(entry->Key);
    FOrder.erase(entry);
}

void TPictureCache::Remove(const QString& name)
{
    std::scoped_lock guard(FLock);
    for (auto it = FOrder.begin(); it != FOrder.end();) {
        const auto next = std::next(it);
        if (it->Key.Name == name)
            Drop(it);
        it = next;
    }
}

void TPictureCache::Clear()
{
    std::list<TEntry> pictures;
    {
        std::scoped_lock guard(FLock);
        pictures.swap(FOrder);
        FIndex.clear();
        FBytes = 0;
    }
}

int64_t TPictureCache::Bytes() const
{
    std::scoped_lock guard(FLock);
    return FBytes;
}

int32_t TPictureCache::Count() const
{
    std::scoped_lock guard(FLock);
    return int32_t(FIndex.size());
}
