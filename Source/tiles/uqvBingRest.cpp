#include "uqvBingRest.h"

#include "qvHttp.h"
#include "qvLog.h"
#include "qvThreads.h"
#include "uqvMapUtil.h"

#include <QRandomGenerator>
#include <algorithm>
#include <mutex>

namespace {

const QString DefaultBingRestHost = QStringLiteral("http://dev.virtualearth.net");

// Read and written from several threads, so each access holds Lock; BingRestHost returns a copy
// made under it.
struct THostSetting {
    std::mutex Lock;
    QString Value = DefaultBingRestHost;
};

THostSetting& HostSetting()
{
    // A function-local static is built once, on first use, and C++ makes that construction
    // thread-safe.
    static THostSetting setting;
    return setting;
}

// Text after open up to the next "<"; false when open is missing or no "<"
// follows it.
bool TextAfterTag(const QString& answer, const QString& open, QString& value)
{
    // Only the first occurrence of open counts, and the value ends at the next '<' of any tag, so
    // no closing-tag match is checked.
    const qsizetype start = answer.indexOf(open);
    if (start < 0)
        return false;
    const qsizetype from = start + open.size();
    const qsizetype end = answer.indexOf(QLatin1Char('<'), from);
    if (end < 0)
        return false;
    value = answer.mid(from, end - from);
    return true;
}

} // namespace

QString BingImagerySetName(TBingImagerySet value)
{
    switch (value) {
    case bisAerial:
        return QStringLiteral("Aerial");
    case bisAerialWithLabels:
        return QStringLiteral("AerialWithLabels");
    case bisBirdseye:
        return QStringLiteral("Birdseye");
    case bisBirdseyeWithLabels:
        return QStringLiteral("BirdseyeWithLabels");
    case bisRoad:
        break;
    }
    return QStringLiteral("Road");
}

QString BingQuadKey(int32_t x, int32_t y, int32_t z)
{
    // The quadkey has one digit per zoom level, z clamped to 1..31; each digit is the x bit plus
    // twice the y bit, from the top bit down. With x=3, y=5, z=3 the digits are 2, 1 and 3, giving
    // "213".
    const int32_t levels = std::clamp(z, 1, 31);
    QString key;
    key.reserve(levels);
    const auto ux = static_cast<uint32_t>(x);
    const auto uy = static_cast<uint32_t>(y);
    for (int32_t i = levels; i >= 1; --i) {
        const uint32_t mask = 1u << (i - 1);
        int digit = 0;
        if (ux & mask)
            digit += 1;
        if (uy & mask)
            digit += 2;
        key += QLatin1Char(static_cast<char>('0' + digit));
    }
    return key;
}

QString BingRestHost()
{
    auto& setting = HostSetting();
    std::scoped_lock guard(setting.Lock);
    return setting.Value;
}

void setBingRestHost(const QString& value)
{
    auto& setting = HostSetting();
    std::scoped_lock guard(setting.Lock);
    setting.Value = value;
}

void ResetBingRestHost() { setBingRestHost(DefaultBingRestHost); }

TBingMetadata ParseBingMetadata(const QString& answer)
{
    TBingMetadata result;
    QString url;
    if (TextAfterTag(answer, QStringLiteral("<ImageUrl>"), url)) {
        // The {culture} placeholder is dropped, ignoring case, so no language is asked for.
        url.replace(QStringLiteral("{culture}"), QString(), Qt::CaseInsensitive);
        // The template reaches the download threads: only web addresses.
        if (IsHttpAddress(url)) {
            result.HasImageUrl = true;
            result.ImageUrl = url;
        }
    }
    result.HasCopyright = TextAfterTag(answer, QStringLiteral("<Copyright>"), result.Copyright);
    return result;
}

QString ParseBingElevations(const QString& answer)
{
    QString result;
    const QString open = QStringLiteral("\"elevations\":[");
    const qsizetype start = answer.indexOf(open);
    if (start < 0)
        return result;
    const qsizetype from = start + open.size();
    // The numbers run to the first ']' after the opening bracket; with no ']' the result stays
    // empty.
    const qsizetype end = answer.indexOf(QLatin1Char(']'), from);
    if (end >= 0)
        result = answer.mid(from, end - from);
    return result;
}

TqvBingRest::TqvBingRest(const QString& sKey)
    : FKey(sKey)
{
    // Construction therefore already downloads the road metadata.
    setImagery(bisRoad);
}

void TqvBingRest::setImagery(TBingImagerySet value)
{
    FImagery = value;
    const QString url = BingRestHost() + QStringLiteral("/REST/V1/Imagery/Metadata/") + BingImagerySetName(value)
        + QStringLiteral("?output=xml&key=") + FKey;
    const TBingMetadata metadata = ParseBingMetadata(LoadTextFromUrlOrFile(url));
    // Without a usable address, FImageUrl keeps its earlier value, which is empty for a new
    // object.
    if (metadata.HasImageUrl)
        FImageUrl = metadata.ImageUrl;
    else
        // The tiles of the service then stay missing: the map only shows it.
        WarnLimited(lcTiles(), QStringLiteral("Bing imagery metadata gave no tile address"), UrlHostForLog(url),
            BingImagerySetName(value));
    if (metadata.HasCopyright)
        Fcopyright = metadata.Copyright;
}

void TqvBingRest::TileFilename(QString& TileFilename, int32_t x, int32_t y, int32_t z) const
{
    // bounded(4) gives 0..3, so each tile names one of the subdomains t0 to t3 at random.
    const QString subdomain = QStringLiteral("t") + QString::number(QRandomGenerator::global()->bounded(4));
    TileFilename = FImageUrl;
    TileFilename.replace(QStringLiteral("{subdomain}"), subdomain, Qt::CaseInsensitive);
    TileFilename.replace(QStringLiteral("{quadkey}"), BingQuadKey(x, y, z), Qt::CaseInsensitive);
}

QString TqvBingRest::ElevationRequest(const QString& points) const
{
    const QString url
        = BingRestHost() + QStringLiteral("/REST/v1/Elevation/List?points=") + points + QStringLiteral("&key=") + FKey;
    return ParseBingElevations(LoadTextFromUrlOrFile(url));
}

double TqvBingRest::Altitude(double Lat, double Lng) const
{
    const QString text = ElevationRequest(FloatToStrDot(Lat) + QLatin1Char(',') + FloatToStrDot(Lng));
    return StrToFloatDefDot(text, NoAltitude);
}

void TqvBingRest::getAltitudes(TAltitudeVertices* Line, const TOnGetAltitude& Event) const
{
    if (Line == nullptr)
        return;
    const int32_t n = Line->VertexCount();
    int32_t s = 0;
    // Each batch holds vertices s..s+k, and the next starts at s+k, so neighbouring batches share
    // a vertex. With n=2000 the batches are 0..1024 and 1024..1999. A line with fewer than two
    // vertices sends no request.
    while (s < n - 1) {
        const int32_t k = std::min<int32_t>(1024, n - 1 - s);
        QString points;
        for (int32_t i = s; i <= s + k; ++i) {
            if (i > s)
                points += QLatin1Char(',');
            points
                += FloatToStrDot(Line->VertexLatitude(i)) + QLatin1Char(',') + FloatToStrDot(Line->VertexLongitude(i));
        }
        QString numbers = ElevationRequest(points);
        // The answer holds one number per vertex of the batch; extra numbers
        // would belong to no vertex of it.
        for (int32_t i = s; i <= s + k && !numbers.isEmpty(); ++i)
            Line->setVertexAltitude(i, Round(StrToFloatEx(PopToken(numbers, QLatin1Char(',')))));
        // The event then gets s, the index of the last vertex written so far.
        s += k;
        if (Event) {
            bool cancel = false;
            Event(Line->AltitudeSender(), s, cancel);
            if (cancel)
                return;
        }
        // The pause follows every batch, the last one too.
        WaitMs(100);
    }
}
