// The geo services component and the result types of the web services.
//
// This is the first, small form of the unit: the route path with its points
// and the component with its disk-cache folder. No service client exists yet,
// so searches find nothing, reverse geocoding answers an empty text and no
// request runs. The clients (routing, geocoding, elevation, places, traffic)
// grow here later.
#pragma once

#include "uqvMapUtil.h"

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

// One geocoding result.
class TQVGeoResult : public TObject {
public:
    double Latitude() const { return FLatitude; }
    double Longitude() const { return FLongitude; }

private:
    double FLatitude = 0;
    double FLongitude = 0;
};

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
    // Synchronous reverse geocoding: the display name, or empty.
    QString Reverse(double latitude, double longitude);

    TNotifyEvent OnTraffic;

private:
    TObject* FOwner;
    QString FLocalCache;
    TQVGeoResult FQVGeoResult;
};
