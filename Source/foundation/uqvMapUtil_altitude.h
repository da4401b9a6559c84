// What an elevation client needs from a line to fill its altitudes: the
// vertices' positions, a place for their heights and the sender of the
// progress event. The line shape implements it, the Bing elevation client
// (Source/tiles/uqvBingRest) fills it; the foundation holds it because both
// stand above it and neither may include the other.
#pragma once

#include "qvTypes.h"

#include <cstdint>
#include <functional>

class TAltitudeVertices {
public:
    virtual ~TAltitudeVertices() = default;
    virtual int32_t VertexCount() const = 0;
    virtual double VertexLatitude(int32_t index) const = 0;
    virtual double VertexLongitude(int32_t index) const = 0;
    virtual void setVertexAltitude(int32_t index, double altitude) = 0;
    // The object reported as sender of the progress event.
    virtual TObject* AltitudeSender() = 0;
};

// Progress of an altitude request: the line, the vertices done so far, and a
// flag the handler sets to stop.
using TOnGetAltitude = std::function<void(TObject* Sender, int32_t Total, bool& Cancel)>;
