// Client of the MapQuest Open web services: geocoding search and reverse
// geocoding, directions, guidance, elevation profiles and static maps. Each
// request type runs synchronously on the calling thread or is queued to its
// own worker (TServiceQueue: one request of a type at a time, in order).
// Routes may be given as addresses ("@addr|addr@params"), geocoded first.
//
// Threads: every operation is for the main thread. Workers fill results of
// their own; the results below change only on the main thread, when a
// synchronous call returns or just before the type's event is raised.
// Freeing the client cancels its requests: nothing is called back.
#pragma once

#include "qvStringList.h"
#include "uqvMapUtil_stream.h"
#include "uqvServiceRequest.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One geocoding result: a copy of its name=value lines with typed getters.
class TNominatimResult : public TObject {
public:
    TStringList& DataList() { return FDataList; }
    const TStringList& DataList() const { return FDataList; }
    // The value of a line name=value; empty when absent.
    QString Value(const QString& name) const { return FDataList.Values(name); }

    QString Place_id() const { return Value(QStringLiteral("place_id")); }
    QString Osm_type() const { return Value(QStringLiteral("osm_type")); }
    QString Osm_id() const { return Value(QStringLiteral("osm_id")); }
    QString Place_rank() const { return Value(QStringLiteral("place_rank")); }
    QString BoundingBox() const { return Value(QStringLiteral("boundingbox")); }
    QString Place_type() const { return Value(QStringLiteral("type")); }
    QString Icon() const { return Value(QStringLiteral("icon")); }
    // lat and lon as numbers ("." then "," as separator); -1 when missing.
    double Latitude() const;
    double Longitude() const;
    QString Display_name() const { return Value(QStringLiteral("display_name")); }
    QString DisplayName() const { return Display_name(); }
    QString Address() const { return Display_name(); }
    // The raw reverse answer: escapes of "=" undone, "#10#" removed, trimmed.
    QString Xml() const;
    // True unless the value of error is "0".
    bool Error() const { return Value(QStringLiteral("error")) != QLatin1String("0"); }

private:
    TStringList FDataList;
};

// The parsers of the answers, pure functions of the answer text (tested from
// tables; the workers call them). Each reads until stop, when given, turns
// true, and then gives nothing; an answer past its limit below gives
// nothing either (logged), so no answer can fill memory with its result.
namespace MapQuestAnswers {
// MaxPlaces: 1000: places kept from one search answer; the service gives 50
// at most.
constexpr int32_t MaxPlaces = 1000;
// MaxRoutePoints: 100,000: points (and maneuvers) of one route, some
// 5,000 km at a point every 50 m even without generalisation; a route of
// more is refused rather than cut.
constexpr int32_t MaxRoutePoints = 100000;
// MaxHeights: 100,000: heights of one elevation answer, far above the
// points a request's address can carry.
constexpr int32_t MaxHeights = 100000;
// MaxGuidanceLines: 100,000: lines of one guidance answer.
constexpr int32_t MaxGuidanceLines = 100000;

// The "place" elements of a search answer: one list of name=value lines
// each (attributes, entities decoded).
std::vector<QStringList> SearchPlaces(const QString& answer, const std::atomic<bool>* stop = nullptr);
// The lines of a reverse answer: the "result" element's attributes,
// display_name, xml (the whole answer escaped), then count and crcparam.
QStringList Reverse(const QString& answer, const QString& tag, const std::atomic<bool>* stop = nullptr);
// The heights of an elevation answer, rounded; -32768 and a height that is
// no number give -9999.
QStringList Heights(const QString& answer, const std::atomic<bool>* stop = nullptr);
// Route lines from a directions answer in JSON: one per shape point
// ("lat,lng", extended at each maneuver by ",metres,narrative"), the summary
// "metres,seconds". A shape point that is no number ends the points. Empty
// when the answer holds no route; tooLarge, when given, tells a route
// refused for passing MaxRoutePoints.
QStringList RouteLines(const QString& answer, const std::atomic<bool>* stop = nullptr, bool* tooLarge = nullptr);
// The shape points of a directions answer as "lat,lng,lat,lng,...".
QString ShapePoints(const QString& answer, const std::atomic<bool>* stop = nullptr);
// The lines of a guidance answer (without a last empty one).
QStringList GuidanceLines(const QString& answer, const std::atomic<bool>* stop = nullptr);
} // namespace MapQuestAnswers

// Positions as route parameters: "from=lat,lng&" then "to=lat,lng&" for each
// later pair; empty unless at least two pairs (an even count of four or more).
QString LatLngsToRouteParams(const std::vector<double>& dLatLngs);

class TOpenMapQuestServices : public TObject {
public:
    TOpenMapQuestServices();
    ~TOpenMapQuestServices() override;

    // Cache folder; empty: answers are not cached.
    const QString& LocalCache() const { return FLocalCache; }
    void setLocalCache(const QString& value) { FLocalCache = value; }
    // The last request text built.
    const QString& Params() const { return FParams; }
    // The client's key, or DefaultMapQuestKey when none is set.
    QString Key() const;
    void setKey(const QString& value) { FKey = value; }

    // Synchronous calls (main thread). They end within the HTTP time-outs,
    // or at once after Abort from another thread.
    bool Search(const QString& sParams);
    bool Reverse(const QString& sParams);
    bool Directions(const QString& sParams);
    bool Guidance(const QString& sParams);
    // The number of heights.
    int32_t Altitude(const QString& sParams);
    bool StaticMap(const QString& sParams);

    // Queued forms: one request per line; the type's event follows each.
    void AsyncSearch(const QString& sParams);
    void AsyncReverse(const QString& sParams);
    void AsyncDirections(const QString& sParams);
    void AsyncGuidance(const QString& sParams);
    void AsyncAltitude(const QString& sParams);
    void AsyncStaticMap(const QString& sParams);

    // Reverse geocoding outside the queue, at once: the CRC-32 of Params is
    // put in front of result's lines now; the answer's lines (crcparam = that
    // CRC) replace them on the main thread, then done runs, unless the
    // client went first.
    void DirectASyncReverse(
        const QString& Params, std::shared_ptr<TNominatimResult> result, std::function<void()> done);

    // Cancels every running and queued request (no event follows) and ends
    // a running synchronous call; later requests run normally. Every
    // request is told to stop before any is waited for.
    void Abort();
    // Tells every running request and a running synchronous call to stop
    // and drops the queued ones, without waiting (an owner going away tells
    // all its clients first, then frees them).
    void StopRequests();
    // Ends a running synchronous call (any thread).
    void AbortSynchronous() { FSyncStop = true; }

    // The shape points of a route ("lat,lng,..."), or empty.
    QString DirectionShapePoints(const QString& value);
    bool AlignLatLngToRoute(double& dLatitude, double& dLongitude);
    double DistanceRouteByAdress(const QString& StartAdress, const QString& EndAdress, const QString& params);
    double DistanceRouteFrom(const std::vector<double>& dLatLngs, const QString& params);
    // Route length in kilometres; -1 when the route fails.
    double DistanceRoute(const QString& url);

    // Results. SearchResults: display names, the place's lines through
    // getSearchResult.
    int32_t SearchCount() const { return int32_t(FSearchItems.size()); }
    const TStringList& SearchResults() const { return FSearchResults; }
    // The view of result index; an index outside the results leaves it as it was.
    TNominatimResult* getSearchResult(int32_t index);
    TNominatimResult* ReverseResult() { return &FReverseResult; }
    const TStringList& AltitudeResults() const { return FAltitudeResults; }
    const TStringList& DirectionsResults() const { return FDirectionsResults; }
    const TStringList& GuidanceResults() const { return FGuidanceResults; }
    // The static map picture, positioned at its start.
    TMemoryStream& StreamResult() { return FMemoryStream; }
    // The request text of the queued request whose event runs now.
    const QString& DoneParams() const { return FDoneParams; }

    TNotifyEvent OnAltitude;
    TNotifyEvent OnStaticMap;
    TNotifyEvent OnSearch;
    TNotifyEvent OnDirections;
    TNotifyEvent OnGuidance;
    TNotifyEvent OnReverse;

private:
    enum TKind { mqSearch, mqReverse, mqDirections, mqGuidance, mqAltitude, mqStaticMap, mqKindCount };
    // The request text of a type: the key part and, for cached types, the
    // cache file in front.
    QString Prepare(TKind kind, const QString& line) const;
    QString KeyPart() const;
    QString CacheDir() const;
    // The job of a request of a type: it carries the host, the request text
    // with key part and cache file, and the cache folder.
    // A tag "shapepoints" for directions makes a job whose first result line
    // is the shape points alone; for reverse the tag is the crcparam.
    TServiceQueue::TJob MakeJob(TKind kind, const QString& line, const QString& tag = QString());
    TServiceResult RunSync(TKind kind, const QString& sParams);
    void Apply(TKind kind, TServiceResult& result);
    void Done(TKind kind, const QString& line, TServiceResult& result);

    QString FLocalCache;
    QString FParams;
    QString FKey;
    QString FDoneParams;
    TStringList FSearchResults;
    std::vector<QStringList> FSearchItems;
    TNominatimResult FSearchResult;
    TNominatimResult FReverseResult;
    TStringList FAltitudeResults;
    TStringList FDirectionsResults;
    TStringList FGuidanceResults;
    TMemoryStream FMemoryStream;
    // syncStop: raised to end the synchronous call under way; each call
    // lowers it as it starts.
    std::atomic<bool> FSyncStop { false };
    std::unique_ptr<TServiceQueue> FQueues[mqKindCount];
    std::unique_ptr<TServiceQueue> FDirectReverse;
};
