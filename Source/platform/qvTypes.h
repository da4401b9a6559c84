// Small value types and helpers shared by every unit of the map component.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <cmath>
#include <cstdint>
#include <functional>

// Root of everything passed generically (a list entry's object, a message
// parameter, an event sender). Use dynamic_cast where the type matters.
class TObject {
public:
    virtual ~TObject() = default;
};

// Sets a flag for the lifetime of a scope and clears it when the scope ends,
// also through an exception (re-entry guards, "busy" marks).
class TFlagScope {
public:
    explicit TFlagScope(bool& flag)
        : FFlag(flag)
    {
        FFlag = true;
    }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

// An event without arguments beyond its sender (a timer tick, a map message).
using TNotifyEvent = std::function<void(TObject* Sender)>;

// 32-bit ARGB colour.
using TAlphaColor = uint32_t;

// Rounds to the nearest integer, halves to the even neighbour. NaN gives 0,
// values outside the 32-bit range saturate, so no caller ever converts
// infinity or NaN to an integer.
int32_t Round(double v);
// The same with a 64-bit result (world pixels at high zooms exceed 2^31).
int64_t Round64(double v);
// Truncation towards zero with the same saturation rules.
int32_t Trunc(double v);

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TPointF {
    double X = 0;
    double Y = 0;
    friend bool operator==(const TPointF&, const TPointF&) = default;
    QPointF toQt() const { return QPointF(X, Y); }
};

// Left/Top inclusive, Right/Bottom exclusive edges, as the map code uses them.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

struct TRectF {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
    bool Contains(const TPointF& p) const { return p.X >= Left && p.X <= Right && p.Y >= Top && p.Y <= Bottom; }
    QRectF toQt() const { return QRectF(Left, Top, Right - Left, Bottom - Top); }
    friend bool operator==(const TRectF&, const TRectF&) = default;
};

// Geographic position, longitude first as the map stores it.
struct TLatLng {
    double Lng = 0;
    double Lat = 0;
    friend bool operator==(const TLatLng&, const TLatLng&) = default;
};

// Altitude value meaning "no altitude".
constexpr double NoAltitude = -9999;
