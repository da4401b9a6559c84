// The shape tests' small map (200 x 200 view at zoom 10) with helpers that
// place lines and polygons by view pixels.
#pragma once

#include "../shapes/ShapesFixture.h"
#include "uqvgeoLocalise.h"

#include <vector>

namespace linestest {

using shapetest::ShapesTest;

struct TPx {
    int X;
    int Y;
};

class LinesTest : public ShapesTest {
protected:
    // Latitude, longitude pairs of view pixels.
    std::vector<double> PairsAt(const std::vector<TPx>& pixels) const
    {
        std::vector<double> pairs;
        for (const TPx& p : pixels) {
            double lat, lng;
            World.XYToLatLng(p.X, p.Y, lat, lng);
            // Pixels outside the view: extrapolated from the view's scale.
            if (p.X < 0 || p.X > shapetest::ViewSide || p.Y < 0 || p.Y > shapetest::ViewSide) {
                int64_t wx = World.left() + p.X, wy = World.top() + p.Y;
                World.WorldXYToLatLng(wx, wy, lat, lng);
            }
            pairs.push_back(lat);
            pairs.push_back(lng);
        }
        return pairs;
    }
    TQVShapeLine* AddLineAt(const std::vector<TPx>& pixels)
    {
        TQVShapeLineList* lines = Group->Lines();
        TQVShapeLine* line = lines->getLine(lines->Add(PairsAt(pixels)));
        return line;
    }
    TQVShapePolygone* AddPolygonAt(const std::vector<TPx>& pixels)
    {
        TQVShapePolygoneList* polys = Group->Polygones();
        return polys->getPoly(polys->Add(PairsAt(pixels)));
    }
    // Builds the screen points as a paint pass does (without drawing).
    void Prepare(TQVShapeLine* line)
    {
        line->DoPathChange();
        line->ComputeScreenPoints();
    }
};

// A geo services component that answers altitudes from a script and logs
// every request.
class FakeGeo : public TQVGeoLocalise {
public:
    FakeGeo()
        : TQVGeoLocalise(nullptr)
    {
    }
    QString Altitudes(const QString& sLatLngs) override
    {
        Requests.push_back(sLatLngs);
        if (OnRequest)
            OnRequest();
        if (Answers.empty())
            return {};
        QString a = Answers.front();
        Answers.erase(Answers.begin());
        return a;
    }
    std::vector<QString> Requests;
    std::vector<QString> Answers;
    std::function<void()> OnRequest;
};

} // namespace linestest
