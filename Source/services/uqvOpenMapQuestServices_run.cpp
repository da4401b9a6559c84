// The jobs of the MapQuest Open requests: what runs on a worker thread (or
// on the calling thread for a synchronous call). A job holds copies of all
// it needs and touches nothing of the client.
#include "qvLog.h"
#include "uqvMapUtil_arcgis.h"
#include "uqvMapUtil_http.h"
#include "uqvMapUtil_text.h"
#include "uqvOpenMapQuestServices.h"

namespace {

struct TMapQuestContext {
    QString Host; // scheme and host of the service
    QString CacheDir; // the client's cache folder, empty: none
    QString KeyPart; // "&key=..." or empty
};

// Removes the cache file of an answer that held no result; an answer whose
// reading a stop cut short is kept, as nothing is known against it.
void Forget(const TServiceAnswer& answer, const std::atomic<bool>& stop)
{
    if (!stop.load())
        ForgetCachedAnswer(answer);
}

// The position of an address: the first place of a geocoding search, else
// ArcGIS find (uncached). False when neither finds it.
bool GeocodeAddress(const TMapQuestContext& context, const QString& address, bool withKey,
    const std::atomic<bool>& stop, QString& lat, QString& lng)
{
    const QString request = EncodeQueryValue(address) + (withKey ? context.KeyPart : QString());
    const TServiceAnswer answer
        = FetchCachedRequest(context.Host + QStringLiteral("/nominatim/v1/search?format=xml&q="),
            CachedRequest(context.CacheDir, request), context.CacheDir, &stop, QStringLiteral("&addressdetails=1"));
    if (answer.Ok) {
        const std::vector<QStringList> places = MapQuestAnswers::SearchPlaces(AnswerText(answer.Body, &stop), &stop);
        if (!places.empty()) {
            TStringList lines;
            for (const QString& line : places.front())
                lines.Add(line);
            lat = lines.Values(QStringLiteral("lat")).trimmed();
            lng = lines.Values(QStringLiteral("lon")).trimmed();
            // Numbers only: they go into the route request as they stand.
            return IsFloatDot(lat) && IsFloatDot(lng);
        }
        Forget(answer, stop);
    }
    if (stop.load())
        return false;
    double dLat = 0, dLng = 0;
    if (!ArcGisGeocode(address, QString(), dLat, dLng, &stop))
        return false;
    lat = FloatToStrDot(dLat);
    lng = FloatToStrDot(dLng);
    return true;
}

// The directions request of "@addr|addr@params", or empty when an address
// cannot be placed.
QString RouteByAddresses(
    const TMapQuestContext& context, const QString& request, bool withKey, const std::atomic<bool>& stop)
{
    const qsizetype close = request.indexOf(QLatin1Char('@'), 1);
    if (close < 0) {
        qCWarning(lcServices) << "route by addresses without its closing @";
        return QString();
    }
    const QStringList addresses = request.mid(1, close - 1).split(QLatin1Char('|'));
    QString route;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        QString lat, lng;
        if (!GeocodeAddress(context, addresses[i], withKey, stop, lat, lng)) {
            if (!stop.load())
                qCWarning(lcServices) << "route address not found; the route fails";
            return QString();
        }
        route += (i == 0 ? QStringLiteral("from=") : QStringLiteral("to=")) + lat + QLatin1Char(',') + lng
            + QLatin1Char('&');
    }
    return route + request.mid(close + 1);
}

// shapePointsOnly: the result is the shape points alone (first line).
TServiceResult RunDirections(
    const TMapQuestContext& context, const QString& text, bool shapePointsOnly, const std::atomic<bool>& stop)
{
    TServiceResult result;
    const TCacheRequest split = SplitCacheRequest(text, CacheWebServices.load());
    const QString prefix = context.Host + QStringLiteral("/directions/v2/optimizedroute?");
    TServiceAnswer answer;
    // A cached route needs no geocoding of its addresses.
    if (!split.CacheFile.isEmpty() && ReadCacheFile(split.CacheFile, context.CacheDir, answer.Body)) {
        answer.Ok = true;
    } else {
        QString request = split.Request;
        if (request.startsWith(QLatin1Char('@'))) {
            request = RouteByAddresses(context, request, !shapePointsOnly, stop);
            if (request.isEmpty())
                return result;
        }
        answer = FetchServiceAnswer(prefix + request, split.CacheFile, context.CacheDir, &stop);
    }
    if (!answer.Ok || stop.load())
        return result;
    // "\/" holds no letter: a plain replace does it in one pass.
    QString body = AnswerText(answer.Body, &stop);
    body.replace(QLatin1String("\\/"), QLatin1String("/"));
    if (shapePointsOnly) {
        result.Lines << MapQuestAnswers::ShapePoints(body, &stop);
        result.Ok = !result.Lines.first().isEmpty();
        if (!result.Ok)
            Forget(answer, stop);
        return result;
    }
    if (split.Request.contains(QLatin1String("outFormat=json"), Qt::CaseInsensitive)) {
        bool tooLarge = false;
        result.Lines = MapQuestAnswers::RouteLines(body, &stop, &tooLarge);
        if (result.Lines.isEmpty())
            Forget(answer, stop); // no route: still the answer, but not kept
        if (tooLarge)
            return TServiceResult(); // refused: no result at all
    }
    if (stop.load())
        return result;
    const QString raw = EscapedAnswer(body, &stop);
    if (stop.load())
        return result;
    result.Lines << QStringLiteral("raw=") + raw;
    result.Ok = true;
    return result;
}

} // namespace

TServiceQueue::TJob TOpenMapQuestServices::MakeJob(TKind kind, const QString& line, const QString& tag)
{
    const bool shapePoints = kind == mqDirections && tag == QLatin1String("shapepoints");
    const QString request = shapePoints ? CachedRequest(CacheDir(), line + KeyPart()) : Prepare(kind, line);
    FParams = request;
    const TMapQuestContext context { ServiceHost(TServiceHost::MapQuest), CacheDir(), KeyPart() };
    return [kind, request, tag, context, shapePoints](const std::atomic<bool>& stop) {
        TServiceResult result;
        auto fetch = [&](const QString& path, bool cached, const QString& suffix = QString()) {
            if (cached)
                return FetchCachedRequest(context.Host + path, request, context.CacheDir, &stop, suffix);
            return FetchServiceAnswer(context.Host + path + request + suffix, QString(), QString(), &stop);
        };
        switch (kind) {
        case mqSearch: {
            const TServiceAnswer answer = fetch(
                QStringLiteral("/nominatim/v1/search?format=xml&q="), true, QStringLiteral("&addressdetails=1"));
            if (!answer.Ok)
                break;
            result.Items = MapQuestAnswers::SearchPlaces(AnswerText(answer.Body, &stop), &stop);
            for (const QStringList& place : result.Items) {
                QString name;
                for (const QString& field : place)
                    if (field.startsWith(QLatin1String("display_name=")))
                        name = field.mid(13);
                result.Lines << name;
            }
            result.Ok = !result.Items.empty();
            if (!result.Ok)
                Forget(answer, stop);
            break;
        }
        case mqReverse: {
            const TServiceAnswer answer = fetch(QStringLiteral("/nominatim/v1/reverse?format=xml&"), true);
            result.Ok = answer.Ok;
            result.Lines = MapQuestAnswers::Reverse(answer.Ok ? AnswerText(answer.Body, &stop) : QString(), tag, &stop);
            // An answer without a place still answers, but is not kept.
            if (result.Lines.contains(QStringLiteral("count=0")))
                Forget(answer, stop);
            break;
        }
        case mqDirections:
            result = RunDirections(context, request, shapePoints, stop);
            break;
        case mqGuidance: {
            const TServiceAnswer answer = fetch(QStringLiteral("/guidance/v1/route?"), false);
            if (answer.Ok)
                result.Lines = MapQuestAnswers::GuidanceLines(AnswerText(answer.Body, &stop), &stop);
            result.Ok = !result.Lines.isEmpty();
            break;
        }
        case mqAltitude: {
            const TServiceAnswer answer
                = fetch(QStringLiteral("/elevation/v1/profile?&shapeFormat=raw&latLngCollection="), true);
            if (answer.Ok)
                result.Lines = MapQuestAnswers::Heights(AnswerText(answer.Body, &stop), &stop);
            result.Ok = !result.Lines.isEmpty();
            if (!result.Ok)
                Forget(answer, stop);
            break;
        }
        case mqStaticMap: {
            const TServiceAnswer answer = fetch(QStringLiteral("/staticmap/v4/getmap?"), false);
            result.Ok = answer.Ok;
            result.Bytes = answer.Body;
            break;
        }
        case mqKindCount:
            break;
        }
        return result;
    };
}
