// The geo services component and the result types of the web services: the
// route path with its points, the geocoding result and the reader of the
// address parts of a reverse-geocoding answer.
//
// TQVGeoLocalise owns the MapQuest Open client, the Bing traffic client and
// the places search, offers their requests as simple calls and turns their
// completion events into its own. Every operation is for the main thread;
// events arrive there. Freeing it cancels every request: nothing is called
// back afterwards.
#pragma once

#include "qvtXml.h"
#include "uqvBingServices.h"
#include "uqvMapUtil.h"
#include "uqvNativePlace.h"
#include "uqvOpenMapQuestServices.h"

#include <QString>
#include <cstdint>
#include <functional>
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
    // The instructions as plain text: each div block on a line of its own.
    QString Text() const;
    // A GPX waypoint of the point (names and descriptions as CDATA).
    QString ToGpx() const;
    // A KML placemark of the point.
    QString ToKml() const;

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
    // The first point at exactly this position, -1 when none.
    int32_t IndexOfLatLng(double dLatitude, double dLongitude) const;
    int32_t Distance = 0;
    int32_t Duration = 0;

private:
    std::vector<std::unique_ptr<TQVRoutePathPoint>> FList;
};

// One geocoding result: name=value lines (display_name, crcparam, address
// parts...) with typed getters.
class TQVGeoResult : public TNominatimResult { };

// Reads the address parts of a reverse-geocoding answer: one "name=value"
// line per element inside addressparts, in the answer's order.
class TaddresspartsXML : public TqvtXML {
public:
    const QString& Data() const { return FData; }
    bool Ok() const { return FOk; }

protected:
    void DoTag() override;
    void DoText() override;

private:
    QString FData;
    bool FOk = false; // inside the addressparts element
};

// Completion of an asynchronous request, run on the main thread.
using TOnGeoDone = std::function<void()>;
using TOnReverseEvent = std::function<void(TObject* Sender, const QString& Adress)>;
using TOnAltitudeEvent = std::function<void(TObject* Sender, const QString& Altitudes)>;
using TOnTrafficLayer = std::function<void(TObject* Sender, const QString& Value)>;

class TQVGeoLocalise : public TObject {
public:
    explicit TQVGeoLocalise(TObject* owner);
    ~TQVGeoLocalise() override;

    TOpenMapQuestServices* MapQuestServices() const { return FMapQuest.get(); }
    TBingServices* BingServices() const { return FBing.get(); }
    TQVPlaces* Places() const { return FPlaces.get(); }

    // Root folder of the disk cache of service answers; empty: none. Also
    // the cache of the MapQuest client and of the places search.
    const QString& LocalCache() const { return FLocalCache; }
    void setLocalCache(const QString& value);

    // Synchronous search of an address; the number of results.
    int32_t Search(const QString& address);
    void ASyncSearch(const QString& address);
    int32_t SearchCount() const;
    const TStringList& SearchResults() const;
    // A copy of result index; an index outside the results leaves the copy
    // as it was (an empty result at first).
    TQVGeoResult* getSearchResult(int32_t index);
    // Synchronous reverse geocoding on the calling thread: the display
    // name, or empty.
    virtual QString Reverse(double latitude, double longitude);
    void ASyncReverse(double latitude, double longitude);
    // The address parts of the last reverse result, one name=value line each.
    TStringList& ReverseResults();
    // Synchronous elevation in metres; -9999 when the service gives none.
    virtual double Altitude(double latitude, double longitude);
    // Synchronous elevation of "lat,lng,lat,lng,...": the heights joined by
    // ",", empty when none.
    virtual QString Altitudes(const QString& sLatLngs);
    void AsyncAltitude(const QString& sLatLngs);
    // Asynchronous reverse geocoding of Params ("lat=...&lon=...") into
    // Result: its lines are replaced by the answer's, with count and
    // crcparam (the CRC-32 of Params) always stored; done then runs on the
    // main thread, unless the component went first.
    virtual void DirectASyncReverse(
        const QString& Params, const std::shared_ptr<TQVGeoResult>& Result, TOnGeoDone done);
    // Snaps a position to the road network; false (unchanged) on failure.
    virtual bool AlignLatLngToRoute(double& latitude, double& longitude);

    // Routing. Directions runs on the calling thread and fills
    // DirectionsResults: one line per route point
    // (latitude,longitude[,metres from the start,narrative]), then
    // "metres,seconds", then the raw answer; true when the answer arrived.
    // AsyncDirections queues the request; OnDirections then runs on the main
    // thread with DirectionsParams the request's text.
    virtual bool Directions(const QString& Params);
    virtual void AsyncDirections(const QString& Params);
    const TStringList& DirectionsResults() const { return FDirectionsResults; }
    const QString& DirectionsParams() const { return FDirectionsParams; }
    TNotifyEvent OnDirections;

    // Places around a position, unless a places search runs.
    void PlaceSearch(double Lat, double Lng, const QString& Tags);
    // 0 when no places search runs; otherwise the whole seconds since it
    // started, and the search is aborted when they exceed MaxTimeInSecond.
    uint32_t AbortPlaceSearchIfMaxTime(uint32_t MaxTimeInSecond);
    void AbortPlaceSearch();

    // Traffic incidents of a box (queued): OnTrafficLayer then receives the
    // incidents as the component's text format (empty on failure), then
    // OnTraffic runs, both on the main thread.
    virtual void TrafficArea(double dLatSW, double dLngSW, double dLatNE, double dLngNE);
    QString TrafficTxtResults() const;
    QString TrafficXmlResults() const;
    QString TrafficIconLowImpact() const { return FBing->IconLowImpact(); }
    QString TrafficIconMinor() const { return FBing->IconMinor(); }
    QString TrafficIconModerate() const { return FBing->IconModerate(); }
    QString TrafficIconSerious() const { return FBing->IconSerious(); }
    QString TrafficIconRoadClosed() const { return FBing->IconRoadClosed(); }

    // ArcGIS geocoding with LocalCache as cache folder.
    bool ArcGisFind(const QString& data, double& Lat, double& Lng);
    QString ArcGisReverse(double Lat, double Lng);

    TOnReverseEvent OnReverse;
    TOnAltitudeEvent OnAltitude;
    TNotifyEvent OnSearch; // a places search ended
    TNotifyEvent OnASyncSearch; // a queued geocoding search ended (sender: the MapQuest client)
    TNotifyEvent OnTraffic;
    TOnTrafficLayer OnTrafficLayer;

protected:
    // The answer of the last directions request and its text.
    TStringList FDirectionsResults;
    QString FDirectionsParams;

private:
    void CopyDirections();
    void ReverseDone(TObject* sender);
    void AltitudeDone(TObject* sender);
    void TrafficDone(TObject* sender);

    TObject* FOwner;
    QString FLocalCache;
    TQVGeoResult FQVGeoResult;
    std::unique_ptr<TStringList> FReverseResult;
    std::unique_ptr<TOpenMapQuestServices> FMapQuest;
    std::unique_ptr<TBingServices> FBing;
    std::unique_ptr<TQVPlaces> FPlaces;
};
