// The box around a run of screen points, gathered point by point.
#pragma once

#include "qvTypes.h"

#include <algorithm>
#include <cmath>

// The box around points added one by one. Empty until the first point, so
// no coordinate can be taken for "nothing yet"; a point that is not a number
// is left out.
class TBoxAccumulator {
public:
    void Add(double x, double y)
    {
        if (std::isnan(x) || std::isnan(y))
            return;
        if (FEmpty) {
            FBox = { x, y, x, y };
            FEmpty = false;
            return;
        }
        FBox.Left = std::min(FBox.Left, x);
        FBox.Top = std::min(FBox.Top, y);
        FBox.Right = std::max(FBox.Right, x);
        FBox.Bottom = std::max(FBox.Bottom, y);
    }
    bool Empty() const { return FEmpty; }
    // The box; all zero while empty.
    const TRectF& Box() const { return FBox; }
    friend bool operator==(const TBoxAccumulator&, const TBoxAccumulator&) = default;

private:
    TRectF FBox;
    bool FEmpty = true;
};
