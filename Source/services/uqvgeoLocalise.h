// The geo services component and the result types of the web services.
//
// This is the first, small form of the unit: the route path with its points
// and the component with its disk-cache folder. No service client exists yet,
// so searches find nothing, reverse geocoding answers an empty text and no
// request runs. The clients (routing, geocoding, elevation, places, traffic)
// grow here later.
#pragma once

#include "uqvMapUtil.h"

#include <functional>

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// One point of a route.
class TQVRoutePathPoint : public TObject {
public:
    TQVRoutePathPoint(double lat, double lng, double alt, const QString& instructions, int32_t distance)
        : FLatitude(lat)
        , FLongitude(lng)
        , FAltitude(alt)
        , FInstructions(instructions)
        , FDistance(distance)
    {
    }
    double Latitude() const { return FLatitude; }
    double Longitude() const { return FLongitude; }
    double Altitude() const { return FAltitude; }
    const QString& Instructions() const { return FInstructions; }
    int32_t Distance() const { return FDistance; }

private:
    double FLatitude;
    double FLongitude;
    double FAltitude; // -9999: none
    QString FInstructions;
    int32_t FDistance; // metres along the route
};

// A route: its points, total distance (metres) and duration (seconds).
class TQVRoutePath : public TObject {
public:
    int32_t add(double lat, double lng, double alt, int32_t distance, const QString& txt);
    void clear() { FList.clear(); }
    int32_t count() const { return int32_t(FList.size()); }
    // Nil outside the list.
    TQVRoutePathPoint* getPoint(int32_t index) const;
    int32_t Distance = 0;
    int32_t Duration = 0;

private:
    std::vector<std::unique_ptr<TQVRoutePathPoint>> FList;
};

// One geocoding result: name=value lines (display_name, crcparam, address
// parts...) with typed getters.
class TQVGeoResult : public TObject {
public:
    double Latitude() const;
    double Longitude() const;
    // The value of a line name=value; empty when absent.
    QString Value(const QString& name) const;
    QString DisplayName() const { return Value(QStringLiteral("display_name")); }
    // The lines; a worker fills them before its completion runs.
    TStringList& DataList() { return FDataList; }
    const TStringList& DataList() const { return FDataList; }

private:
    TStringList FDataList;
};

// Positions as route parameters: "from=lat,lng&" then "to=lat,lng&" for each
// later pair; empty unless at least two pairs (an even count of four or more).
QString LatLngsToRouteParams(const std::vector<double>& dLatLngs);

// Completion of an asynchronous request, run on the main thread.
using TOnGeoDone = std::function<void()>;

// The one object through which the map and the shapes reach the web services.
class TQVGeoLocalise : public TObject {
public:
    explicit TQVGeoLocalise(TObject* owner);
    ~TQVGeoLocalise() override;

    // Root folder of the disk cache of service answers; empty: none.
    const QString& LocalCache() const { return FLocalCache; }
    void setLocalCache(const QString& value) { FLocalCache = value; }

    // Synchronous search of an address; the number of results.
    int32_t Search(const QString& address);
    int32_t SearchCount() const { return 0; }
    // The result at index; an index outside the results gives the last one
    // copied (an empty result at first).
    TQVGeoResult* getSearchResult(int32_t index);
    // Synchronous reverse geocoding on the calling thread: the display
    // name, or empty (always empty while no client exists).
    virtual QString Reverse(double latitude, double longitude);
    // Synchronous elevation in metres on the calling thread; -9999 when the
    // service gives nothing (always, while no client exists).
    virtual double Altitude(double latitude, double longitude);
    // Synchronous elevation of "lat,lng,lat,lng,..." on the calling thread:
    // the heights joined by ",", empty when none (always, while no client
    // exists).
    virtual QString Altitudes(const QString& sLatLngs);
    // Asynchronous reverse geocoding of Params ("lat=...&lon=...") into
    // Result: the CRC text of Params becomes its first line, the answer's
    // lines follow, and count and crcparam (the CRC) are always stored; done
    // then runs on the main thread. While no client exists the request fails
    // at once: Result holds only count and crcparam and done runs before
    // this call returns.
    virtual void DirectASyncReverse(
        const QString& Params, const std::shared_ptr<TQVGeoResult>& Result, TOnGeoDone done);
    // Snaps a position to the road network; false (unchanged) on failure and
    // while no client exists.
    virtual bool AlignLatLngToRoute(double& latitude, double& longitude);

    // Routing (the MapQuest client's directions). Directions runs on the
    // calling thread and fills DirectionsResults: one line per route point
    // (latitude,longitude[,metres from the start,narrative]), then
    // "metres,seconds", then the raw answer; true when the transfer
    // succeeded. AsyncDirections queues the request; OnDirections then runs
    // on the main thread with DirectionsParams the request's text. While no
    // client exists both fail: Directions gives false, and AsyncDirections
    // completes with no result before it returns.
    virtual bool Directions(const QString& Params);
    virtual void AsyncDirections(const QString& Params);
    const TStringList& DirectionsResults() const { return FDirectionsResults; }
    const QString& DirectionsParams() const { return FDirectionsParams; }
    TNotifyEvent OnDirections;

    // Traffic incidents of a box (the Bing client): OnTrafficLayer then
    // receives the incidents as the component's text format (empty on
    // failure), then OnTraffic runs, both on the main thread. While no
    // client exists the request fails at once, before this call returns.
    virtual void TrafficArea(double dLatSW, double dLngSW, double dLatNE, double dLngNE);
    std::function<void(TObject* Sender, const QString& Value)> OnTrafficLayer;
    TNotifyEvent OnTraffic;

protected:
    // For clients: the answer of the last directions request and its text.
    TStringList FDirectionsResults;
    QString FDirectionsParams;

private:
    TObject* FOwner;
    QString FLocalCache;
    TQVGeoResult FQVGeoResult;
};
