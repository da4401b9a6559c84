// The marker list's view test: a first marker in view answers it without
// the list's bounds; otherwise the bounds decide.
#include "ShapesFixture.h"

using namespace shapetest;

struct TViewCase {
    const char* Name;
    double FirstLat, FirstLng; // the first marker
    double OtherLat, OtherLng; // the second marker
    bool ListVisible;
    bool Expected;
};

class MarkerListViewTest : public ShapesTest, public ::testing::WithParamInterface<TViewCase> { };

TEST_P(MarkerListViewTest, AnswersAsItsBoundsWould)
{
    const TViewCase& c = GetParam();
    TQVShapeMarkerList* markers = Group->Markers();
    markers->Add(c.FirstLat, c.FirstLng);
    markers->Add(c.OtherLat, c.OtherLng);
    markers->setVisible(c.ListVisible);
    markers->getBounds();
    EXPECT_EQ(markers->ShowOnMap(false), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Table, MarkerListViewTest,
    ::testing::Values(TViewCase { "FirstInView", CentreLat, CentreLng, 10.0, 100.0, true, true },
        TViewCase { "OnlySecondInView", 10.0, 100.0, CentreLat, CentreLng, true, true },
        TViewCase { "SpanningTheView", CentreLat - 5, CentreLng - 5, CentreLat + 5, CentreLng + 5, true, true },
        TViewCase { "NoneInView", 10.0, 100.0, 11.0, 101.0, true, false },
        TViewCase { "HiddenList", CentreLat, CentreLng, CentreLat, CentreLng, false, false }),
    [](const auto& info) { return std::string(info.param.Name); });

// A first marker in view answers even when the stored bounds are stale (the
// bounds of an earlier content far away): fresh bounds would hold it.
TEST_F(ShapesTest, FirstMarkerInViewAnswersOverStaleBounds)
{
    TQVShapeMarkerList* markers = Group->Markers();
    markers->Add(10.0, 100.0);
    markers->Add(11.0, 101.0);
    markers->getBounds();
    ASSERT_FALSE(markers->ShowOnMap(false));
    markers->getMarker(0)->SetPosition(CentreLat, CentreLng);
    EXPECT_TRUE(markers->FirstInView());
    EXPECT_TRUE(markers->ShowOnMap(false));
}

// The draw list of a group whose first marker is in view holds exactly the
// markers in view, as with the bounds computed.
TEST_F(ShapesTest, DrawListWithoutMarkerBoundsHoldsTheMarkersInView)
{
    TQVShapeMarkerList* markers = Group->Markers();
    markers->Add(CentreLat, CentreLng);
    markers->Add(10.0, 100.0);
    markers->Add(CentreLat + 0.01, CentreLng + 0.01);
    ASSERT_EQ(Group->PrepareShapesToDraw(), 2);
    const std::vector<TQVShape*> expected { markers->getMarker(0), markers->getMarker(2) };
    EXPECT_EQ(Group->ShapesDraw(), expected);
}
