// ArcGIS World geocoding: find and reverse geocode, with their answer cache.
#include "uqvMapUtil_arcgis.h"

#include "qvLog.h"
#include "qvtJSON.h"
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_tiles.h"
#include "uqvServiceRequest.h"

#include <cmath>

namespace {

// Keeps the first numeric "x" member and then the first numeric "y" after it. A "y" before any "x"
// is ignored. A non-numeric value is skipped, so a later member of the same name can still be
// taken.
class TPositionReader : public TSAJ {
public:
    bool HasX = false, HasY = false;
    double X = 0, Y = 0;

protected:
    void StartElement(QStringView name) override { FName = name.toString(); }
    void SetElementValue(QStringView value) override
    {
        // FName is cleared after every value, so a value matches only the member name just before
        // it.
        const bool isX = FName == QLatin1String("x") && !HasX;
        const bool isY = FName == QLatin1String("y") && HasX && !HasY;
        FName.clear();
        if (!isX && !isY)
            return;
        // A JSON string such as "1.5" is not a number here and gives no coordinate.
        const double number = ValueIsNumber() ? StrToFloatDefDot(value.toString(), NAN) : NAN;
        if (!std::isfinite(number))
            return; // not a number: no position
        (isX ? X : Y) = number;
        (isX ? HasX : HasY) = true;
    }

private:
    QString FName; // the member whose value comes next
};

// Collects the members directly inside the top-level "address" object as name=value lines. The
// address member opens at depth 1 and its fields sit at depth 2, so nested objects inside address
// add nothing. A top-level "error" member marks the whole answer as failed.
class TAddressReader : public TSAJ {
public:
    QStringList Lines;
    bool Error = false;

protected:
    void StartElement(QStringView name) override
    {
        ++FDepth;
        if (FDepth == 1 && name == QLatin1String("error"))
            Error = true;
        if (FDepth == 1 && name == QLatin1String("address"))
            FInAddress = true;
        FName = name.toString();
    }
    void EndElement() override
    {
        if (--FDepth == 0)
            FInAddress = false;
    }
    void SetElementValue(QStringView value) override
    {
        if (FInAddress && FDepth == 2)
            Lines << FName + QLatin1Char('=') + JSONStringText(value);
    }

private:
    int FDepth = 0; // members open
    bool FInAddress = false; // inside the top-level address member
    QString FName;
};

// Names the file after the key's CRC32. With no cache folder the name is empty, and both reading
// and writing are skipped.
QString CacheFileOf(const QString& dir, const QString& key)
{
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + CRC32Str(key);
}

struct TArcGisAnswer {
    QString Text; // empty: none
    bool FromCache = false; // read from the cache file: not written again
};

// The cached answer or the fetched one (not yet written).
TArcGisAnswer AnswerOf(const QString& url, const QString& file, const QString& dir, const std::atomic<bool>* stop)
{
    QByteArray bytes;
    // The cache is tried first, and a hit is marked so KeepAnswer does not write it back.
    if (!file.isEmpty() && ReadCacheFile(file, dir, bytes))
        return { AnswerText(bytes, stop), true };
    const TServiceAnswer answer = FetchServiceAnswer(url, QString(), QString(), stop);
    // A failed fetch gives empty text, which both callers treat as no answer.
    return { answer.Ok ? AnswerText(answer.Body, stop) : QString(), false };
}

// A fresh answer that held a result goes to the cache file.
void KeepAnswer(const TArcGisAnswer& answer, const QString& file)
{
    if (!file.isEmpty() && !answer.FromCache)
        WriteCacheFile(file, answer.Text.toUtf8());
}

} // namespace

namespace ArcGisAnswers {

int Position(const QString& answer, double& lat, double& lng, const std::atomic<bool>* stop)
{
    TPositionReader reader;
    reader.setAbortFlag(stop);
    reader.ParseJSON(answer);
    // A raised stop gives 0 even when both values were read, and it leaves lat and lng untouched.
    if (!reader.HasX || (stop && stop->load()))
        return 0;
    // lng is set before y is checked, so an answer with x alone changes lng but not lat.
    lng = reader.X;
    if (!reader.HasY)
        return 1;
    lat = reader.Y;
    return 2;
}

QString AddressParts(const QString& answer, const std::atomic<bool>* stop)
{
    TAddressReader reader;
    reader.setAbortFlag(stop);
    reader.ParseJSON(answer);
    if (reader.Error || reader.Lines.isEmpty() || (stop && stop->load()))
        return QString();
    // The lines come back joined by CR LF.
    return reader.Lines.join(QStringLiteral("\r\n"));
}

} // namespace ArcGisAnswers

bool ArcGisGeocode(
    const QString& address, const QString& LocalCache, double& Lat, double& Lng, const std::atomic<bool>* stop)
{
    const QString dir = ServiceCacheDir(LocalCache, ArcGisCacheFolder);
    const QString file = CacheFileOf(dir, address);
    const QString url = ServiceHost(TServiceHost::ArcGisGeocode)
        + QStringLiteral("/arcgis/rest/services/World/GeocodeServer/find?text=") + EncodeQueryValue(address)
        + QStringLiteral("&f=pjson");
    const TArcGisAnswer answer = AnswerOf(url, file, dir, stop);
    if (answer.Text.isEmpty())
        return false;
    // The answer is cached only after it gives a full position, so a failed or stopped answer is
    // fetched again next time.
    if (ArcGisAnswers::Position(answer.Text, Lat, Lng, stop) < 2) {
        // A stop is not worth a warning; only a real answer without a position is logged.
        if (!(stop && stop->load()))
            qCWarning(lcServices) << "ArcGIS find answer holds no position";
        return false;
    }
    KeepAnswer(answer, file);
    return true;
}

QString ArcGisReverseGeocode(const QString& LocalCache, double Lat, double Lng, const std::atomic<bool>* stop)
{
    // The "lng,lat" text is both the cache key and the query value, so the same coordinates always
    // map to the same file.
    const QString location = FloatToStrDot(Lng) + QLatin1Char(',') + FloatToStrDot(Lat);
    const QString dir = ServiceCacheDir(LocalCache, ArcGisCacheFolder);
    const QString file = CacheFileOf(dir, location);
    const QString url = ServiceHost(TServiceHost::ArcGisGeocode)
        + QStringLiteral("/arcgis/rest/services/World/GeocodeServer/reverseGeocode?location=") + location
        + QStringLiteral("&f=pjson");
    const TArcGisAnswer answer = AnswerOf(url, file, dir, stop);
    if (answer.Text.isEmpty())
        return QString();
    const QString parts = ArcGisAnswers::AddressParts(answer.Text, stop);
    if (parts.isEmpty()) {
        if (!(stop && stop->load()))
            qCWarning(lcServices) << "ArcGIS reverse answer holds no address";
        return QString();
    }
    // Like the find answer, only an answer that yields address parts reaches the cache.
    KeepAnswer(answer, file);
    return parts;
}
