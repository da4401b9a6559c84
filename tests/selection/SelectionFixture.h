// The selection tests' small map (the groups' 200 x 200 view at zoom 10,
// about 100 m a pixel): a group "Alpha", a vector-tile group, a record of
// the selection's change events.
#pragma once

#include "../groups/GroupsFixture.h"

#include <QStringList>

namespace selecttest {

class SelectionTest : public groupstest::GroupsTest {
protected:
    SelectionTest()
    {
        Alpha = GroupNamed(QStringLiteral("Alpha"), 5);
        Tiles = VectorTileGroup(QStringLiteral("10\\1\\2"));
        Selection = Set->SelectedShapes();
        Selection->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, static_cast<TObject*>(Selection));
            ++Changes;
        };
    }
    ~SelectionTest() override
    {
        // The change handler reads this fixture, which goes before the set.
        if (Set)
            Set->SelectedShapes()->OnChange = nullptr;
    }
    // The position under a view pixel, as a pair.
    std::pair<double, double> LatLngAt(int x, int y) const
    {
        double lat, lng;
        At(x, y, lat, lng);
        return { lat, lng };
    }
    // ByArea over the view pixels (x0, y0) to (x1, y1), any corner order.
    int32_t SelectPixels(int x0, int y0, int x1, int y1)
    {
        const auto [latA, lngA] = LatLngAt(x0, y0);
        const auto [latB, lngB] = LatLngAt(x1, y1);
        return Selection->ByArea(
            std::max(latA, latB), std::max(lngA, lngB), std::min(latA, latB), std::min(lngA, lngB));
    }
    TQVShapeLine* LineIn(TQVShapes* group, int x0, int y0, int x1, int y1)
    {
        const auto [latA, lngA] = LatLngAt(x0, y0);
        const auto [latB, lngB] = LatLngAt(x1, y1);
        return group->Lines()->getLine(group->Lines()->Add({ latA, lngA, latB, lngB }));
    }
    // The selected shapes in order.
    std::vector<TQVShape*> Selected() const
    {
        std::vector<TQVShape*> shapes;
        for (TQVShape* shape : *Selection)
            shapes.push_back(shape);
        return shapes;
    }

    TQVShapes* Alpha = nullptr;
    TQVShapes* Tiles = nullptr;
    TQVSelectedShapesList* Selection = nullptr;
    int Changes = 0;
};

} // namespace selecttest
