// Selecting shapes of a set of groups: by area (vector-tile shapes left
// out) and by distance (taken in), the group filter, the selection event
// that may refuse, the selected look saved and given back, and what a
// selection does with bad boxes and distances.
#include "SelectionFixture.h"

#include "uqvMapUtil_geo.h"

#include <cmath>
#include <limits>

namespace selecttest {

using SelectByArea = SelectionTest;

TEST_F(SelectByArea, TakesTheShapesInsideTheBoxButNotVectorTileShapes)
{
    TQVShapeMarker* inside = MarkerIn(Alpha, 50, 50);
    TQVShapePOI* insidePoi = PoiIn(Set->getShapes(QString()), 60, 60);
    TQVShapeMarker* outside = MarkerIn(Alpha, 150, 150);
    TQVShapePOI* tileShape = PoiIn(Tiles, 55, 55);
    TQVShapeLine* crossing = LineIn(Alpha, 30, 80, 90, 190);

    EXPECT_EQ(SelectPixels(40, 40, 70, 70), 2);
    // Markers before points of interest, groups in their order of creation.
    EXPECT_EQ(Selected(), (std::vector<TQVShape*> { insidePoi, inside }));
    EXPECT_TRUE(inside->Selected());
    EXPECT_FALSE(outside->Selected());
    EXPECT_FALSE(tileShape->Selected());
    EXPECT_FALSE(crossing->Selected());
    EXPECT_EQ(Changes, 2);
    const auto [neLat, neLng] = LatLngAt(70, 40);
    EXPECT_DOUBLE_EQ(Selection->NELat(), neLat);
    EXPECT_DOUBLE_EQ(Selection->NELng(), neLng);

    // A line is taken when its box meets the area; a selected shape is not
    // counted twice.
    EXPECT_EQ(SelectPixels(20, 20, 100, 100), 1);
    EXPECT_TRUE(crossing->Selected());
    EXPECT_EQ(Selection->Count(), 3);
}

TEST_F(SelectByArea, LeavesOutHiddenGroupsAndGroupsAWorkerIsLoading)
{
    TQVShapeMarker* hidden = MarkerIn(Alpha, 50, 50);
    TQVShapes* loading = GroupNamed(QStringLiteral("Loading"), 1);
    TQVShapeMarker* loaded = MarkerIn(loading, 52, 52);
    Alpha->setVisible(false);
    loading->setLoading(true);
    EXPECT_EQ(SelectPixels(0, 0, 100, 100), 0);
    loading->setLoading(false);
    EXPECT_EQ(SelectPixels(0, 0, 100, 100), 1);
    EXPECT_TRUE(loaded->Selected());
    EXPECT_FALSE(hidden->Selected());
}

using SelectByKMDistance = SelectionTest;

TEST_F(SelectByKMDistance, TakesVectorTileShapesAndStoresTheBoxAtHalfTheDistance)
{
    const auto [lat, lng] = LatLngAt(100, 100);
    TQVShapePOI* tileShape = PoiIn(Tiles, 110, 100); // about 1 km east
    TQVShapeMarker* near = MarkerIn(Alpha, 100, 90);
    TQVShapeMarker* far = MarkerIn(Alpha, 190, 100);
    near->setVisible(false); // taken, visible or not

    EXPECT_EQ(Selection->ByKMDistance(lat, lng, 5), 2); // far lies 9 km away
    EXPECT_TRUE(tileShape->Selected());
    EXPECT_TRUE(near->Selected());
    EXPECT_FALSE(far->Selected());
    // The stored area's edges lie 2.5 km from the point (the box and the
    // distance take the earth's radius a little differently).
    for (const double edgeLat : { Selection->NELat(), Selection->SWLat() })
        EXPECT_NEAR(GeoDistance(lat, lng, edgeLat, lng), 2.5, 0.01);
    for (const double edgeLng : { Selection->NELng(), Selection->SWLng() })
        EXPECT_NEAR(GeoDistance(lat, lng, lat, edgeLng), 2.5, 0.01);
    EXPECT_GT(Selection->NELat(), lat);
    EXPECT_GT(Selection->NELng(), lng);
}

TEST_F(SelectByKMDistance, AShapeAtTheDistanceExactlyIsTaken)
{
    const auto [lat, lng] = LatLngAt(100, 100);
    TQVShapeMarker* edge = MarkerIn(Alpha, 140, 100);
    const double km = GeoDistance(lat, lng, edge->Latitude(), edge->Longitude());
    EXPECT_EQ(Selection->ByKMDistance(lat, lng, km), 1);
}

using SelectGroupFilter = SelectionTest;

TEST_F(SelectGroupFilter, NamesMatchInAnyCaseAndShutOutOtherGroups)
{
    struct Case {
        QStringList filter;
        bool alphaTaken;
        bool defaultTaken;
    };
    const Case cases[] = {
        { {}, true, true },
        { { QStringLiteral("alpha") }, true, false },
        { { QStringLiteral("ALPHA") }, true, false },
        { { QStringLiteral("beta") }, false, false },
        { { QStringLiteral("beta"), QString() }, false, true },
    };
    TQVShapeMarker* alpha = MarkerIn(Alpha, 50, 50);
    TQVShapeMarker* plain = MarkerIn(Set->getShapes(QString()), 60, 60);
    for (const Case& c : cases) {
        Selection->UnSelectedAll();
        Selection->GroupFilter = c.filter;
        SelectPixels(0, 0, 100, 100);
        EXPECT_EQ(alpha->Selected(), c.alphaTaken) << c.filter.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(plain->Selected(), c.defaultTaken) << c.filter.join(QLatin1Char(',')).toStdString();
        // The shape's own setter goes through the same filter.
        Selection->UnSelectedAll();
        alpha->setSelected(true);
        EXPECT_EQ(alpha->Selected(), c.alphaTaken);
    }
}

using SelectEvents = SelectionTest;

TEST_F(SelectEvents, OnSelectShapeMayRefuseAShapeWithoutAChangeEvent)
{
    TQVShapeMarker* refused = MarkerIn(Alpha, 50, 50);
    TQVShapeMarker* taken = MarkerIn(Alpha, 60, 60);
    std::vector<TQVShape*> asked;
    Selection->OnSelectShape = [&](TObject* sender, TQVShape* shape, bool& cancel) {
        EXPECT_EQ(sender, static_cast<TObject*>(Selection));
        asked.push_back(shape);
        cancel = shape == refused;
    };
    EXPECT_EQ(SelectPixels(0, 0, 100, 100), 1);
    EXPECT_EQ(asked, (std::vector<TQVShape*> { refused, taken }));
    EXPECT_FALSE(refused->Selected());
    EXPECT_TRUE(taken->Selected());
    EXPECT_EQ(Changes, 1);

    refused->setSelected(true);
    EXPECT_FALSE(refused->Selected());
    EXPECT_EQ(Selection->Count(), 1);
    EXPECT_EQ(Changes, 1);
    // A second selection of a selected shape asks nothing.
    asked.clear();
    EXPECT_FALSE(Selection->AddShape(taken));
    EXPECT_TRUE(asked.empty());
}

TEST_F(SelectEvents, AHandlerFreeingShapesDuringASelectionIsSafe)
{
    std::vector<TQVShapeMarker*> markers;
    for (int i = 0; i < 6; ++i)
        markers.push_back(MarkerIn(Alpha, 20 + 10 * i, 50));
    // Asked for the first shape, the handler frees the third and refuses
    // nothing; asked for the fifth, it frees the fifth itself.
    Selection->OnSelectShape = [&](TObject*, TQVShape* shape, bool&) {
        if (shape == markers[0])
            markers[2]->Remove();
        if (shape == markers[4])
            markers[4]->Remove();
    };
    EXPECT_EQ(SelectPixels(0, 0, 100, 100), 4);
    EXPECT_EQ(Alpha->Markers()->Count(), 4);
    for (TQVShape* shape : Selected())
        EXPECT_TRUE(shape->Selected());
}

using SelectLook = SelectionTest;

TEST_F(SelectLook, SelectingRestylesWithSelectedRulesAndDeselectingGivesTheLookBack)
{
    Set->Styles()->setRules(QStringLiteral(".poi:selected {color:#FF0000;width:48}"));
    TQVShapePOI* poi = PoiIn(Alpha, 100, 100);
    poi->setColor(0xFF00FF00);
    const TAlphaColor own = poi->Color();

    poi->setSelected(true);
    EXPECT_EQ(poi->Color(), 0xFFFF0000);
    EXPECT_EQ(poi->Width(), 48);
    poi->setSelected(false);
    EXPECT_EQ(poi->Color(), own);
    EXPECT_EQ(poi->Width(), 32);

    // Deselecting all gives every shape its look back too.
    EXPECT_EQ(SelectPixels(90, 90, 110, 110), 1);
    EXPECT_EQ(poi->Width(), 48);
    Selection->UnSelectedAll();
    EXPECT_FALSE(poi->Selected());
    EXPECT_EQ(poi->Color(), own);
    EXPECT_EQ(poi->Width(), 32);
}

TEST_F(SelectLook, AHoveredShapeKeepsTheLookItsHoverSaved)
{
    Set->Styles()->setRules(QStringLiteral(".poi:selected {width:48}"));
    TQVShapePOI* poi = PoiIn(Alpha, 100, 100);
    Set->setShapeHover(poi); // the hover saves the look
    poi->setSelected(true);
    EXPECT_TRUE(poi->Selected());
    poi->setWidth(20); // as if a rule had restyled it meanwhile
    poi->setSelected(false);
    EXPECT_EQ(poi->Width(), 20); // still hovered: nothing given back yet
    Set->setShapeHover(nullptr);
    EXPECT_EQ(poi->Width(), 32);
}

using SelectBadInput = SelectionTest;

TEST_F(SelectBadInput, EmptyInvertedAndNaNAreasSelectNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    MarkerIn(Alpha, 50, 50);
    // A line whose box holds the whole view: an inverted box read as two
    // ranges would meet it.
    LineIn(Alpha, -50, 250, 250, -50);
    Paint(); // the draw lists the searches read
    const auto [lat, lng] = LatLngAt(50, 50);
    const auto [north, west] = LatLngAt(0, 0);
    const auto [south, east] = LatLngAt(200, 200);
    const auto [farLat, farLng] = LatLngAt(-400, -400);
    struct Case {
        const char* name;
        double neLat, neLng, swLat, swLng;
        int32_t expected;
    };
    const Case cases[] = {
        { "a point box away from every shape", farLat, farLng, farLat, farLng, 0 },
        { "a point box on the marker, inside the line's box", lat, lng, lat, lng, 2 },
        { "south above north", south, east, north, west, 0 },
        { "west beyond east", north, west, south, east, 0 },
        { "NaN corner", nan, east, south, west, 0 },
        { "NaN everywhere", nan, nan, nan, nan, 0 },
    };
    for (const Case& c : cases) {
        Selection->UnSelectedAll();
        EXPECT_EQ(Selection->ByArea(c.neLat, c.neLng, c.swLat, c.swLng), c.expected) << c.name;
        std::vector<TQVShape*> found;
        EXPECT_EQ(Set->FindByArea(c.swLat, c.swLng, c.neLat, c.neLng, &found, 0, {}, false), c.expected) << c.name;
        EXPECT_EQ(int32_t(found.size()), c.expected) << c.name;
    }
}

TEST_F(SelectBadInput, ZeroNegativeAndNaNDistancesSelectNothingBesideTheExactPoint)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TQVShapeMarker* marker = MarkerIn(Alpha, 50, 50);
    MarkerIn(Alpha, 51, 50);
    struct Case {
        const char* name;
        double lat, lng, km;
        int32_t expected;
    };
    const Case cases[] = {
        { "0 km on the marker", marker->Latitude(), marker->Longitude(), 0, 1 },
        { "-1 km", marker->Latitude(), marker->Longitude(), -1, 0 },
        { "NaN km", marker->Latitude(), marker->Longitude(), nan, 0 },
        { "NaN point", nan, nan, 100, 0 },
        { "infinite km", marker->Latitude(), marker->Longitude(), std::numeric_limits<double>::infinity(), 2 },
    };
    for (const Case& c : cases) {
        Selection->UnSelectedAll();
        EXPECT_EQ(Selection->ByKMDistance(c.lat, c.lng, c.km), c.expected) << c.name;
    }
}
} // namespace selecttest
