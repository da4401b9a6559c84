// Off-screen renders of a map: views given by a centre and zoom, a box, or a
// centre and radius, drawn by hidden map controls with the owning map's tile
// service, disk cache and overlays, and handed to the application as images
// under the name the request gave.
//
// Lifecycle of a request:
//   waiting   -> a line of FWaitList (a render runs, or earlier requests
//                wait), in its text form;
//   rendering -> its hidden map is the active one; the owning map's 50 ms
//                tick pumps it every 200 ms until its tiles are complete
//                (ScreenShotDone marks it finished, inside its paint);
//   finished  -> on the next tick, outside any paint: the picture is
//                delivered by value, the hidden map is cleaned and pooled,
//                and the first waiting request starts;
//   cancelled -> by Cancel or after TimeOut without completing: no picture;
//                the hidden map is cleaned and pooled, and the queue goes on
//                at the next tick.
// One render runs at a time and requests are served in the order given.
// Hidden maps live in the pool or the active entry, owned here; they are
// freed with this object, which the owning map frees first when it goes.
#pragma once

#include "qvTypes.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TNativeMapControl;
class TNativeMapServer;

// Receives each finished render: the request's name and its picture.
using TOnScreenShot = std::function<void(const QString& name, QImage ScreenShot)>;

// One request in its three forms.
enum class TOffScreenKind : uint8_t { Center = 1, Bounds = 2, Radius = 3 };
struct TOffScreenRequest {
    TOffScreenKind Kind = TOffScreenKind::Center;
    // Center: latitude, longitude, zoom. Bounds: north-east latitude and
    // longitude, south-west latitude and longitude. Radius: latitude,
    // longitude, radius in km.
    double A = 0, B = 0, C = 0, D = 0;
    int32_t Zoom = 0;
    QString Name;
};

namespace OffScreenRequests {
// The waiting line of a request: kind "|" numbers with "." "|" name (the name
// last, so it may hold "|").
QString Line(const TOffScreenRequest& request);
// The request of a waiting line: numbers read with "." or ","; an empty or
// bad number reads as -1; the zoom as an integer. Empty for an unknown kind.
std::optional<TOffScreenRequest> Parse(const QString& line);
// A request that can be drawn: finite coordinates on the globe, a box with
// extent, a positive radius. Anything else is refused before it waits.
bool Valid(const TOffScreenRequest& request);
// Drawn tiles over requested tiles in percent, rounded; 0 while nothing was
// requested.
int32_t Progress(int32_t requested, int32_t drawn);
} // namespace OffScreenRequests

class TQVOffScreenScreenShot : public TObject {
public:
    // The largest side of a render: the largest bitmap side we allocate.
    static constexpr int32_t MaxSide = 8192;
    // Hidden maps are pumped at most this often.
    static constexpr uint32_t PumpEveryMs = 200;

    explicit TQVOffScreenScreenShot(TNativeMapControl* Map);
    // Cancels the active render and frees every hidden map.
    ~TQVOffScreenScreenShot() override;
    TQVOffScreenScreenShot(const TQVOffScreenScreenShot&) = delete;
    TQVOffScreenScreenShot& operator=(const TQVOffScreenScreenShot&) = delete;

    // The zoom is an integer so that a literal like 14 picks this form, not
    // the radius one; a zoom outside 0..255 is refused, the map clamps the rest.
    void ScreenShot(double Latitude, double Longitude, int32_t Zoom, const QString& name);
    void ScreenShot(double NELat, double NELng, double SWLat, double SWLng, const QString& name);
    void ScreenShot(double dLat, double dLng, double dRadiusKm, const QString& name);
    void Cancel(int32_t value);
    void Cancel(const QString& name);
    int32_t Progress(int32_t value) const;
    int32_t Progress(const QString& name) const;
    // Active renders (0 or 1).
    int32_t Count() const { return int32_t(FActiveOffScreenMaps.size()); }
    // Requests waiting.
    int32_t Waiting() const { return int32_t(FWaitList.size()); }
    // Idle hidden maps kept for reuse.
    int32_t Pooled() const { return int32_t(FOffScreenMaps.size()); }
    // The hidden map of an active render (tests, diagnostics); nil outside.
    TNativeMapControl* ActiveMap(int32_t index) const;

    int32_t Width() const { return FWidth; }
    void setWidth(int32_t value) { FWidth = ClampSide(value); }
    int32_t Height() const { return FHeight; }
    void setHeight(int32_t value) { FHeight = ClampSide(value); }
    // timeOut: 60 s: a render whose tiles never all arrive (a host that
    // stalls, a tile that always fails) is cancelled after this long.
    uint32_t TimeOut() const { return FTimeOut; }
    void setTimeOut(uint32_t value) { FTimeOut = value; }

    TOnScreenShot OnScreenShot;

    // The owning map's tick, every tick, moving or not: delivers a finished
    // render, cancels one past its time-out, starts the next waiting
    // request, and pumps the active hidden map every 200 ms. False when the
    // application freed the owning map (or its parent) inside the delivery:
    // the caller then touches nothing of the map, nor of this object.
    [[nodiscard]] bool ProcessOffScreenMaps();

private:
    struct TActive {
        std::unique_ptr<TNativeMapControl> Map;
        QString Name;
        uint32_t Started = 0; // tick of the start, for the time-out
        bool Finished = false; // its tiles are complete; Picture holds the render
        bool Building = false; // complete but for vector tiles still being built
        QImage Picture;
    };

    static int32_t ClampSide(int32_t value) { return value < 1 ? 1 : (value > MaxSide ? MaxSide : value); }
    void Request(const TOffScreenRequest& request);
    void Start(const TOffScreenRequest& request);
    // Draws the hidden map at once, ScreenShotDone being told when its
    // tiles are complete.
    void DrawOffScreen(TNativeMapControl& map);
    std::unique_ptr<TNativeMapControl> GetOffScreenMap();
    void CopyOverlays(TNativeMapControl& hidden);
    static void CopyTileSource(TNativeMapServer& from, TNativeMapServer& to);
    void ScreenShotDone(TObject* Sender);
    // ProcessOffScreenMaps' work; false when the owning map went.
    [[nodiscard]] bool Serve();
    // Takes the active entry at index out; its map is cleaned and pooled.
    void Retire(size_t index);
    int32_t IndexOf(const QString& name) const;

    TNativeMapControl* FMap;
    uint32_t FTime = 0; // tick of the last pump
    std::vector<QString> FWaitList; // waiting requests, one line each, first first
    std::vector<TActive> FActiveOffScreenMaps; // the render under way (at most one)
    std::vector<std::unique_ptr<TNativeMapControl>> FOffScreenMaps; // the pool
    int32_t FWidth = 800; // size of a render
    int32_t FHeight = 600;
    uint32_t FTimeOut = 60000;
    // Above 0 while the renders are served or a hidden map is cleaned: the
    // owning map's tick, run again from inside, does nothing.
    int32_t FBusy = 0;
    // alive: cleared by the destructor; a delivery checks it after calling
    // the application, which may have freed the owning map.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
