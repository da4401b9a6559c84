// The MapQuest Open client: request texts, jobs, queues and results.
#include "uqvOpenMapQuestServices.h"

#include "qvLog.h"
#include "uqvMapUtil_http.h"
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_tiles.h"

namespace {

// The text of a synchronous search: upper case without accents, then
// encoded; "&label=" given by the caller stays a parameter of its own.
QString SearchText(const QString& text)
{
    // "rue de l'été&label=X" becomes "RUE DE L'ETE&LABEL=X", which encodes to "...%26LABEL%3DX";
    // that part is turned back into "&label=X", so the label stays a parameter of its own.
    return ReplaceAllText(
        EncodeQueryValue(UpperNoAccents(text)), QStringLiteral("%26LABEL%3D"), QStringLiteral("&label="));
}

} // namespace

TOpenMapQuestServices::TOpenMapQuestServices()
{
    // One queue per kind: MakeJob builds the job for the line, and Done applies the result and
    // raises that kind's event.
    for (int kind = 0; kind < mqKindCount; ++kind) {
        const auto k = TKind(kind);
        FQueues[kind] = std::make_unique<TServiceQueue>([this, k](const QString& line) { return MakeJob(k, line); },
            [this, k](const QString& line, TServiceResult& result) { Done(k, line, result); });
    }
    // Each direct request brings its own job (its tag is the CRC of its text
    // as given).
    FDirectReverse = std::make_unique<TServiceQueue>(nullptr, nullptr, 0);
}

TOpenMapQuestServices::~TOpenMapQuestServices()
{
    // Every worker is told first; the queues then join workers that are
    // already winding down, and no event follows.
    StopRequests();
    // Destroyed only after StopRequests has told every worker, so each join waits on a worker that
    // is already ending.
    FDirectReverse.reset();
    for (auto& queue : FQueues)
        queue.reset();
}

// An empty key falls back to the default key.
QString TOpenMapQuestServices::Key() const { return FKey.isEmpty() ? DefaultMapQuestKey.get() : FKey; }

QString TOpenMapQuestServices::KeyPart() const
{
    const QString key = Key();
    // Without a key no parameter is added; a key is encoded as a query value.
    return key.isEmpty() ? QString() : QStringLiteral("&key=") + EncodeQueryValue(key);
}

QString TOpenMapQuestServices::CacheDir() const { return ServiceCacheDir(FLocalCache, MapQuestCacheFolder); }

QString TOpenMapQuestServices::Prepare(TKind kind, const QString& line) const
{
    QString request = line;
    // Only search text is changed to upper case without accents and then encoded.
    if (kind == mqSearch)
        request = SearchText(line);
    request += KeyPart();
    // Guidance and static map requests bypass the answer cache.
    const bool cached = kind != mqGuidance && kind != mqStaticMap;
    return cached ? CachedRequest(CacheDir(), request) : request;
}

void TOpenMapQuestServices::StopRequests()
{
    // Raising this ends a synchronous request that is in flight; the next RunSync clears it.
    FSyncStop = true;
    for (auto& queue : FQueues)
        queue->Stop();
    FDirectReverse->Stop();
}

void TOpenMapQuestServices::Abort()
{
    StopRequests();
    for (auto& queue : FQueues)
        queue->Abort();
    FDirectReverse->Abort();
}

TServiceResult TOpenMapQuestServices::RunSync(TKind kind, const QString& sParams)
{
    // Cleared so that an earlier stop does not end this request.
    FSyncStop = false;
    const TServiceQueue::TJob job = MakeJob(kind, sParams);
    // The job runs on the calling thread, and its result is applied to the result lists before
    // returning.
    TServiceResult result = job(FSyncStop);
    Apply(kind, result);
    return result;
}

bool TOpenMapQuestServices::Search(const QString& sParams) { return RunSync(mqSearch, sParams).Ok; }
bool TOpenMapQuestServices::Reverse(const QString& sParams) { return RunSync(mqReverse, sParams).Ok; }
bool TOpenMapQuestServices::Directions(const QString& sParams) { return RunSync(mqDirections, sParams).Ok; }
bool TOpenMapQuestServices::Guidance(const QString& sParams) { return RunSync(mqGuidance, sParams).Ok; }
int32_t TOpenMapQuestServices::Altitude(const QString& sParams)
{
    // Returns the number of altitude lines applied by this request.
    RunSync(mqAltitude, sParams);
    return FAltitudeResults.Count();
}
bool TOpenMapQuestServices::StaticMap(const QString& sParams) { return RunSync(mqStaticMap, sParams).Ok; }

// Queued: the outcome arrives later through Done and OnSearch.
void TOpenMapQuestServices::AsyncSearch(const QString& sParams) { FQueues[mqSearch]->Add(sParams); }
void TOpenMapQuestServices::AsyncReverse(const QString& sParams) { FQueues[mqReverse]->Add(sParams); }
void TOpenMapQuestServices::AsyncDirections(const QString& sParams) { FQueues[mqDirections]->Add(sParams); }
void TOpenMapQuestServices::AsyncGuidance(const QString& sParams) { FQueues[mqGuidance]->Add(sParams); }
void TOpenMapQuestServices::AsyncAltitude(const QString& sParams) { FQueues[mqAltitude]->Add(sParams); }
void TOpenMapQuestServices::AsyncStaticMap(const QString& sParams) { FQueues[mqStaticMap]->Add(sParams); }

void TOpenMapQuestServices::DirectASyncReverse(
    const QString& Params, std::shared_ptr<TNominatimResult> result, std::function<void()> done)
{
    // A null result is ignored, and no request is made.
    if (!result)
        return;
    // The tag goes in front at once: a reader of the result tells a pending
    // request from a finished one by it.
    const QString tag = CRC32Str(Params);
    // Inserted at the front before the request is queued, so the list shows the request as
    // pending.
    result->DataList().Insert(0, tag);
    // The line is one request: a line break would split it.
    QString line = Params;
    // CR and LF become blanks.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    FDirectReverse->Add(
        line,
        [result, done](const QString&, TServiceResult& answer) {
            // The reply replaces the whole list, tag line included, and only then is done called.
            TStringList& lines = result->DataList();
            lines.Clear();
            for (const QString& text : answer.Lines)
                lines.Add(text);
            if (done)
                done();
        },
        [this, tag](const QString& request) { return MakeJob(mqReverse, request, tag); });
}

void TOpenMapQuestServices::Apply(TKind kind, TServiceResult& result)
{
    // Each list is replaced, not appended to.
    auto fill = [&](TStringList& list) {
        list.Clear();
        for (const QString& line : result.Lines)
            list.Add(line);
    };
    switch (kind) {
    case mqSearch:
        // The lines of each search result are kept so getSearchResult can fill FSearchResult
        // later.
        FSearchItems = std::move(result.Items);
        fill(FSearchResults);
        break;
    case mqReverse:
        fill(FReverseResult.DataList());
        break;
    case mqDirections:
        fill(FDirectionsResults);
        break;
    case mqGuidance:
        fill(FGuidanceResults);
        break;
    case mqAltitude:
        fill(FAltitudeResults);
        break;
    case mqStaticMap:
        // The image bytes replace the stream's contents, and the stream is rewound to 0 so it can
        // be read from the start.
        FMemoryStream.Clear();
        FMemoryStream.Write(result.Bytes);
        FMemoryStream.setPosition(0);
        break;
    case mqKindCount:
        break;
    }
}

void TOpenMapQuestServices::Done(TKind kind, const QString& line, TServiceResult& result)
{
    Apply(kind, result);
    // Set before the event, so the handler can read which request finished.
    FDoneParams = line;
    // The array follows the TKind order, from mqSearch to mqStaticMap, so events[kind] is the
    // event of that kind.
    TNotifyEvent events[mqKindCount] = { OnSearch, OnReverse, OnDirections, OnGuidance, OnAltitude, OnStaticMap };
    const TNotifyEvent handler = events[kind];
    if (handler)
        handler(this);
}

TNominatimResult* TOpenMapQuestServices::getSearchResult(int32_t index)
{
    // An index outside the range leaves FSearchResult as it was last filled.
    if (index >= 0 && index < SearchCount()) {
        TStringList& lines = FSearchResult.DataList();
        lines.Clear();
        for (const QString& line : FSearchItems[size_t(index)])
            lines.Add(line);
    }
    return &FSearchResult;
}

QString TOpenMapQuestServices::DirectionShapePoints(const QString& value)
{
    FSyncStop = false;
    QString points;
    // Tagged "shapepoints"; the result is not applied to the directions list.
    const TServiceResult result = MakeJob(mqDirections, value, QStringLiteral("shapepoints"))(FSyncStop);
    // Points are returned only for a JSON request, taken from the first line.
    if (result.Ok && value.contains(QLatin1String("outFormat=json"), Qt::CaseInsensitive))
        points = result.Lines.value(0);
    return points;
}

bool TOpenMapQuestServices::AlignLatLngToRoute(double& dLatitude, double& dLongitude)
{
    const QString position = FloatToStrDot(dLatitude) + QLatin1Char(',') + FloatToStrDot(dLongitude);
    // The route goes from a position to the same position.
    const QString request
        = QStringLiteral("&outFormat=json&timeType=1&enhancedNarrative=true&shapeFormat=raw&generalize=0&unit=k")
        + QStringLiteral("&from=") + position + QStringLiteral("&to=") + position;
    // Fails when the request fails or returns no lines.
    if (!Directions(request) || FDirectionsResults.Count() < 1)
        return false;
    const QStringList fields = FDirectionsResults[0].split(QLatin1Char(','));
    bool okLat = false, okLng = false;
    const double lat = StrToFloatDefDot(fields.value(0), 0);
    const double lng = StrToFloatDefDot(fields.value(1), 0);
    // Both fields must be dot decimals; otherwise the inputs stay unchanged.
    okLat = IsFloatDot(fields.value(0));
    okLng = IsFloatDot(fields.value(1));
    if (!okLat || !okLng)
        return false;
    dLatitude = lat;
    dLongitude = lng;
    return true;
}

double TOpenMapQuestServices::DistanceRouteByAdress(
    const QString& StartAdress, const QString& EndAdress, const QString& params)
{
    // The two addresses are joined as "@start|end@", followed by the fixed options and the
    // caller's params.
    return DistanceRoute(QLatin1Char('@') + StartAdress + QLatin1Char('|') + EndAdress + QLatin1Char('@')
        + QStringLiteral("&outFormat=json&timeType=1&narrativeType=none&shapeFormat=raw&generalize=40000&unit=k&")
        + params);
}

double TOpenMapQuestServices::DistanceRouteFrom(const std::vector<double>& dLatLngs, const QString& params)
{
    // The parameters end with "&", so the options follow directly.
    return DistanceRoute(LatLngsToRouteParams(dLatLngs)
        + QStringLiteral("outFormat=json&timeType=1&narrativeType=none&shapeFormat=raw&generalize=40000&unit=k&")
        + params);
}

double TOpenMapQuestServices::DistanceRoute(const QString& url)
{
    // Fewer than three lines gives -1.
    if (!Directions(url) || FDirectionsResults.Count() < 3)
        return -1;
    // The first field of the second-to-last line is read as metres: "12345,…" gives 12.345 km, and
    // a non-number gives 0.
    const QString metres = FDirectionsResults[FDirectionsResults.Count() - 2].section(QLatin1Char(','), 0, 0);
    return ValIntDef(metres.trimmed(), 0) / 1000.0;
}

QString LatLngsToRouteParams(const std::vector<double>& dLatLngs)
{
    // Needs at least two points and an even count: {48.8, 2.3, 48.9, 2.4} gives
    // "from=48.8,2.3&to=48.9,2.4&"; anything else gives an empty string.
    if (dLatLngs.size() < 4 || dLatLngs.size() % 2 != 0)
        return {};
    QString text;
    for (size_t i = 0; i + 1 < dLatLngs.size(); i += 2)
        text += (i == 0 ? QStringLiteral("from=") : QStringLiteral("to=")) + FloatToStrDot(dLatLngs[i])
            + QLatin1Char(',') + FloatToStrDot(dLatLngs[i + 1]) + QLatin1Char('&');
    return text;
}
