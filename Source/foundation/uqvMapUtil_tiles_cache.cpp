#include "uqvMapUtil_tiles.h"

#include "qvThreads.h"
#include "uqvMapUtil_text.h"

#include <memory>

namespace {

// The validity in ms; beyond 71582 minutes (UINT32_MAX ms, about 49.7 days,
// the range of the tick itself) it saturates instead of wrapping to a short time.
uint32_t MinutesToMs(uint32_t minutes)
{
    const uint64_t ms = uint64_t(minutes) * 60000u;
    return ms > UINT32_MAX ? UINT32_MAX : uint32_t(ms);
}

constexpr std::array<uint32_t, 256> CRC32Table = InitCRC32Table();

} // namespace

TStringDataCacheList::TStringDataCacheList(uint32_t FMinutValid)
    : FTimeMinutValid(MinutesToMs(FMinutValid))
{
    FList.setSorted(true);
    FList.setCaseSensitive(false);
}

QString TStringDataCacheList::getData(const QString& index) const
{
    int32_t i = -1;
    if (!FList.Find(index, i))
        return QString();
    const auto* entry = dynamic_cast<const TStringDataCache*>(FList.Objects(i));
    if (entry == nullptr || uint32_t(GetTickCountMs() - entry->FTime) >= FTimeMinutValid)
        return QString();
    return entry->FData;
}

void TStringDataCacheList::setData(const QString& index, const QString& value)
{
    int32_t i = -1;
    TStringDataCache* entry = nullptr;
    if (FList.Find(index, i)) {
        entry = dynamic_cast<TStringDataCache*>(FList.Objects(i));
    } else {
        i = FList.AddObject(index, nullptr);
    }
    if (entry == nullptr) {
        entry = new TStringDataCache; // owned by the list from here on
        FList.setObjects(i, entry);
    }
    // Kept as given: the text never leaves memory, and an escape of line
    // breaks would not come back whole ("#10#13#10#" holds "#13#").
    entry->FData = value;
    entry->FTime = GetTickCountMs();
}

uint32_t CRC32(uint32_t seed, const QString& text)
{
    if (text.isEmpty())
        return seed;
    uint32_t c = ~seed;
    for (const QChar ch : text)
        c = CRC32Table[(c ^ ch.unicode()) & 0xFF] ^ (c >> 8);
    return ~c;
}

QString CRC32Str(const QString& text)
{
    return QStringLiteral("%1").arg(CRC32(0, text), 8, 16, QLatin1Char('0')).toUpper();
}
