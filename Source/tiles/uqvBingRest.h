// Bing Maps imagery client: fetches the imagery metadata of one imagery set
// (tile URL template and attribution text), builds tile URLs from the
// template with a sub-domain and the tile's quadkey, and offers two elevation
// queries for the host program. Every request runs synchronously on the
// calling thread, normally the main thread.
#pragma once

#include "qvTypes.h"
#include "uqvMapUtil_altitude.h"

#include <QString>
#include <cstdint>

enum TBingImagerySet : uint8_t { bisAerial, bisAerialWithLabels, bisBirdseye, bisBirdseyeWithLabels, bisRoad };

// Name of an imagery set in requests ("Aerial", ..., "Road").
QString BingImagerySetName(TBingImagerySet value);

// Quadkey of tile (x, y) at zoom z: one digit per level from z down to 1 (a
// zoom below 1 counts as 1), 1 for the level's bit of x plus 2 for its bit of
// y. (3, 5, 3) gives "213". Zooms above 31 count as 31: a tile number has no
// more bits.
QString BingQuadKey(int32_t x, int32_t y, int32_t z);

// The Bing Maps REST service address (scheme and host, no trailing slash).
// A setting whose default is the real service, so tests can point it at a
// server of their own.
QString BingRestHost();
void setBingRestHost(const QString& value);
void ResetBingRestHost();

// What one metadata answer gives.
struct TBingMetadata {
    // Tile URL template with "{culture}" removed. Only http and https
    // templates are taken, since the download threads fetch what it builds.
    bool HasImageUrl = false;
    QString ImageUrl;
    bool HasCopyright = false;
    QString Copyright;
};
// Reads the text after "<ImageUrl>" and after "<Copyright>" up to the next
// "<" (a tag without a following "<" gives nothing).
TBingMetadata ParseBingMetadata(const QString& answer);

// Altitudes of a list of points: the text after "\"elevations\":[" up to the
// next "]", empty when either is missing.
QString ParseBingElevations(const QString& answer);

class TqvBingRest : public TObject {
public:
    // Key := sKey, then Imagery := bisRoad, which fetches its metadata at once.
    explicit TqvBingRest(const QString& sKey);

    const QString& Key() const { return FKey; }
    void setKey(const QString& value) { FKey = value; }
    // Template of the current imagery set; kept when a request fails.
    const QString& ImageUrl() const { return FImageUrl; }
    // Attribution text of the current imagery set; kept when a request fails.
    const QString& Copyright() const { return Fcopyright; }

    TBingImagerySet Imagery() const { return FImagery; }
    // Stores the set, then fetches its metadata on the calling thread.
    void setImagery(TBingImagerySet value);

    // URL builder of the Bing tile services: the template with "{subdomain}"
    // replaced by "t0" to "t3" (drawn anew for every URL) and "{quadkey}" by
    // the tile's quadkey; empty when there is no template.
    void TileFilename(QString& TileFilename, int32_t x, int32_t y, int32_t z) const;

    // Elevation of one point in metres; -9999 when it cannot be had.
    double Altitude(double Lat, double Lng) const;
    // Fills the altitude of every vertex in batches of at most 1025 vertices
    // (consecutive batches share one vertex), reporting progress after each
    // batch and pausing 100 ms (pumping events) before the next.
    void getAltitudes(TAltitudeVertices* Line, const TOnGetAltitude& Event) const;

private:
    QString ElevationRequest(const QString& points) const;

    QString FKey;
    QString FImageUrl;
    QString Fcopyright;
    TBingImagerySet FImagery = bisRoad;
};
