// The line shape: vertices, clipping to the view box, hover, visible part,
// vertex handles and a dashed line with a border.
#include "LinesFixture.h"

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace linestest;

namespace {

// Colours the line tests set on the stroke and border and then look for in the painted picture;
// LineWhite is the colour checked where nothing should be drawn.
constexpr TAlphaColor LineWhite = 0xFFFFFFFF;
constexpr TAlphaColor LineRed = 0xFFFF0000;
constexpr TAlphaColor LineBlue = 0xFF0000FF;

// Each case starts from a fresh one-vertex line at (48, 2) and appends the values, so Add returns
// the index of the last vertex: four values are two pairs, Count goes from 1 to 3 and the result
// is 2, while an empty list adds nothing and returns 0.
TEST_F(LinesTest, AddTakesPairsOnly)
{
    // values are passed to Add, throws says an exception is expected, result is Add's return value
    // and count is the vertex count afterwards.
    struct TCase {
        std::vector<double> values;
        bool throws;
        int32_t result;
        int32_t count;
    };
    const TCase cases[] = {
        { {}, false, 0, 1 },
        { { 48, 2, 48.1 }, true, 0, 1 },
        { { 48, 2, 48.1, 2.1 }, false, 2, 3 },
        { { 48, 2, 48.1, 2.1, 48.2, 2.2 }, false, 3, 4 },
    };
    for (const TCase& c : cases) {
        // Cleared so each case begins with exactly the one vertex added next.
        Group->Lines()->Clear();
        TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(48, 2));
        // An odd value count must raise invalid_argument with the message "incomplete data" and
        // leave the single vertex, which the count check below confirms.
        if (c.throws) {
            try {
                line->Add(c.values);
                ADD_FAILURE() << "no exception";
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "incomplete data");
            }
        } else {
            EXPECT_EQ(line->Add(c.values), c.result);
        }
        ASSERT_EQ(line->Count(), c.count);
        // Starts at 1 so only vertices appended from pairs are checked; a pair carries no
        // altitude, so each one gets NoAltitude.
        for (int32_t i = 1; i < line->Count(); ++i)
            EXPECT_EQ(line->getPoints(i)->Alt(), NoAltitude);
    }
    // The list now holds the last case's four-vertex line, and index Count() is one past the end,
    // which must throw out_of_range rather than return a vertex.
    TQVShapeLine* line = Group->Lines()->getLine(0);
    EXPECT_THROW(line->getPoints(line->Count()), std::out_of_range);
}

TEST_F(LinesTest, SetPathReplacesTheWholePath)
{
    TQVShapeLine* line = AddLineAt({ { 10, 10 }, { 20, 20 }, { 30, 30 }, { 40, 40 } });
    line->getPoints(0)->setAlt(120);
    // Three values are no whole pair, so the path is refused and all four vertices stay.
    EXPECT_THROW(line->SetPath({ 1, 2, 3 }), std::invalid_argument);
    EXPECT_EQ(line->Count(), 4);
    line->SetPath({ 48.0, 2.0, 48.01, 2.01 });
    ASSERT_EQ(line->Count(), 2);
    EXPECT_EQ(line->getPoints(0)->Alt(), 120); // altitudes of kept vertices stay
    EXPECT_EQ(line->getPoints(1)->Lat(), 48.01);
    // After a whole-path replace there is no single changed vertex, so the index is -1, unlike the
    // drag below that sets it to the moved vertex.
    EXPECT_EQ(line->PathIndexChange(), -1);
    line->SetPath({ 48.0, 2.0, 48.01, 2.01, 48.02, 2.02 });
    EXPECT_EQ(line->Count(), 3);
    // The third vertex is new rather than kept, so it starts without an altitude.
    EXPECT_EQ(line->getPoints(2)->Alt(), NoAltitude);
}

// Clip box of the 200 x 200 view without a turn margin: -200 .. 600.
TEST_F(LinesTest, ClipsToTheBoxAroundTheView)
{
    // points is the screen point count after clipping and runs is the number of separate drawn
    // pieces.
    struct TCase {
        const char* name;
        std::vector<TPx> pixels;
        int points;
        int runs;
    };
    // In "zig-zag" the three inside vertices each gain the clipped ends of their outgoing and
    // incoming segments, 3 + 4 = 7 points, split by the two trips outside into 3 runs; in
    // "crossing" both vertices lie outside, but the segment crosses the box and keeps its two
    // clipped ends.
    const TCase cases[] = {
        { "inside", { { 10, 10 }, { 100, 100 }, { 150, 20 } }, 3, 1 },
        { "outside", { { -1000, -1000 }, { -900, -1500 } }, 0, 0 },
        { "leaving", { { 100, 100 }, { 2000, 100 } }, 2, 1 },
        { "re-entering", { { 100, 100 }, { 2000, 100 }, { 2000, 150 }, { 100, 150 } }, 4, 2 },
        { "zig-zag", { { 100, 50 }, { 3000, 60 }, { 100, 70 }, { 3000, 80 }, { 100, 90 } }, 7, 3 },
        { "real origin", { { 0, 0 }, { 50, 50 } }, 2, 1 },
        { "crossing", { { -3000, 100 }, { 3000, 100 } }, 2, 1 },
    };
    for (const TCase& c : cases) {
        Group->Lines()->Clear();
        TQVShapeLine* line = AddLineAt(c.pixels);
        Prepare(line);
        const auto& pts = line->ScreenPoints();
        EXPECT_EQ(int(pts.size()), c.points) << c.name;
        // The draw count must match the clipped points, not the vertex count.
        EXPECT_EQ(line->MaxDrawPointsCount(), c.points) << c.name;
        EXPECT_EQ(int(line->RunStarts().size()), c.runs) << c.name;
        for (const TPoint& p : pts) {
            EXPECT_TRUE(p.X >= -200 && p.X <= 600 && p.Y >= -200 && p.Y <= 600) << c.name;
        }
    }
    // A real point at (0, 0) stays the first point.
    Group->Lines()->Clear();
    TQVShapeLine* line = AddLineAt({ { 0, 0 }, { 50, 50 } });
    Prepare(line);
    ASSERT_EQ(line->ScreenPoints().size(), 2u);
    // Within one pixel, since the point went from a pixel to latitude and longitude and back.
    EXPECT_LE(std::abs(line->ScreenPoints()[0].X), 1);
    EXPECT_LE(std::abs(line->ScreenPoints()[0].Y), 1);
}

TEST_F(LinesTest, HoverWithinWeightOfTheDrawnPart)
{
    TQVShapeLine* line = AddLineAt({ { 20, 100 }, { 60, 100 }, { 100, 100 }, { 140, 100 }, { 180, 100 } });
    // With weight 4 a point counts as on the line up to 4 pixels from its axis, so dy 4 hits and
    // dy 5 misses.
    line->setWeight(4);
    DrawShape(line);
    // The axis row is read from the drawn points instead of assuming 100.
    const int y = line->ScreenPoints()[0].Y;
    struct TCase {
        int x;
        int dy;
        bool hover;
        int32_t segment;
    };
    // The segment is numbered by its end vertex: x 40 lies between the vertices at 20 and 60,
    // giving 1, and x 120 lies between 100 and 140, giving 3; x 186 is 6 pixels past the last
    // vertex at 180, beyond the weight, so -1.
    const TCase cases[] = {
        { 40, 4, true, 1 },
        { 40, -4, true, 1 },
        { 40, 5, false, -1 },
        { 120, 0, true, 3 },
        { 186, 0, false, -1 },
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(line->IsHover(c.x, y + c.dy), c.hover) << c.x << "," << c.dy;
        // HoverPoint and Hover keep the result of the last IsHover call, -1 and false on a miss.
        EXPECT_EQ(line->HoverPoint(), c.segment);
        EXPECT_EQ(line->Hover(), c.hover);
    }
    // Two of five points drawn: the rest of the line is not hit.
    line->setVisiblePercentage(50);
    // Half of five vertices is 2.5, which gives 2 drawn points.
    EXPECT_EQ(line->DrawPoints(), 2);
    // x 120 lies past the second vertex at 60, on the part that is not drawn.
    EXPECT_FALSE(line->IsHover(120, y));
    EXPECT_TRUE(line->IsHover(40, y));
}

TEST_F(LinesTest, VisiblePercentage)
{
    std::vector<TPx> ten;
    // Ten vertices 18 pixels apart that alternate between rows 100 and 110.
    for (int i = 0; i < 10; ++i)
        ten.push_back({ 10 + 18 * i, 100 + (i % 2) * 10 });
    TQVShapeLine* line = AddLineAt(ten);
    Prepare(line);
    EXPECT_EQ(line->MaxDrawPointsCount(), 10);
    // Values over 100 are clamped to 100.
    line->setVisiblePercentage(150);
    EXPECT_EQ(line->VisiblePercentage(), 100);
    line->setVisiblePercentage(50);
    // Half of ten gives five points, so the last one drawn is screen point 4.
    EXPECT_EQ(line->DrawPoints(), 5);
    DrawShape(line);
    EXPECT_EQ(line->LastDrawPoint(), line->ScreenPoints()[4]);
    // Nothing drawn past the fifth point.
    EXPECT_TRUE(InkBounds(Picture(), LineWhite).right() < line->ScreenPoints()[5].X - 2);
}

TEST_F(LinesTest, DrawingReducesLongLines)
{
    std::vector<TPx> pts;
    // 101 vertices on one row, one pixel apart.
    for (int i = 0; i < 101; ++i)
        pts.push_back({ 10 + i, 100 });
    TQVShapeLine* line = AddLineAt(pts);
    Prepare(line);
    EXPECT_LT(line->MaxWorldPointsCount(), 101); // a straight run keeps its ends
    // Dropping the last vertex leaves exactly 100, and preparing again rebuilds the world points
    // for the shorter path; together the two checks put the reduction above 100 vertices.
    line->Delete(100);
    Prepare(line);
    EXPECT_EQ(line->MaxWorldPointsCount(), 100); // exactly 100: not reduced
}

TEST_F(LinesTest, DashedLineWithBorder)
{
    TQVShapeLine* line = AddLineAt({ { 20, 100 }, { 180, 100 } });
    line->setWeight(4);
    line->setColor(LineRed);
    line->setBorderColor(LineBlue);
    line->setBorderSize(2);
    line->setPenStyle(psDash);
    DrawShape(line);
    const int y = line->ScreenPoints()[0].Y;
    // The border shows on both sides of the stroke, solid.
    int borderAbove = 0, redOnAxis = 0, blueOnAxis = 0;
    // The 140 sampled columns stay well inside the ends at 20 and 180; row y - 3 lies past the
    // stroke's half-weight of 2 but inside the 2-pixel border.
    for (int x = 30; x < 170; ++x) {
        borderAbove += PixelIs(Picture(), x, y - 3, LineBlue, 40) ? 1 : 0;
        redOnAxis += PixelIs(Picture(), x, y, LineRed, 40) ? 1 : 0;
        blueOnAxis += PixelIs(Picture(), x, y, LineBlue, 40) ? 1 : 0;
    }
    // Nearly every sampled column shows border above the stroke, so the border is not dashed.
    EXPECT_GT(borderAbove, 130);
    // Dashes: red where the stroke is on, the border in the gaps.
    EXPECT_GT(redOnAxis, 70);
    EXPECT_GT(blueOnAxis, 15);
    // Eight rows above the axis lies past stroke and border, so the picture must stay white there.
    EXPECT_TRUE(PixelIs(Picture(), 100, y - 8, LineWhite, 8));
}

TEST_F(LinesTest, VertexHandlesEditThroughTheLine)
{
    TQVShapeLine* line = AddLineAt({ { 20, 100 }, { 100, 60 }, { 180, 100 } });
    line->setEditable(true);
    TQVShapes* handles = line->Shapes();
    ASSERT_NE(handles, nullptr);
    EXPECT_FALSE(handles->Serialize());
    // The handle group is not serialized and sits one z level above the line's group.
    EXPECT_EQ(handles->ZIndex(), Group->ZIndex() + 1);
    ASSERT_EQ(handles->Markers()->Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        // Each handle's tag is its vertex index; the handlers use it to find the vertex to change.
        EXPECT_EQ(handles->Markers()->getMarker(i)->Tag(), i);
        EXPECT_TRUE(handles->Markers()->getMarker(i)->Draggable());
    }
    // Dragging the middle handle moves its vertex.
    TQVShapeMarker* middle = handles->Markers()->getMarker(1);
    double lat, lng;
    // At turns the view pixel (100, 140) into a latitude and longitude.
    At(100, 140, lat, lng);
    middle->SetPosition(lat, lng);
    auto dragEnd = middle->OnShapeDragEnd;
    // The handler is copied and called directly with the moved handle; it reads the handle's new
    // position into the vertex its tag names.
    dragEnd(middle);
    EXPECT_DOUBLE_EQ(line->getPoints(1)->Lat(), lat);
    EXPECT_EQ(line->PathIndexChange(), 1);
    // A double click deletes it; the handles are rebuilt with new tags.
    auto dbl = middle->OnShapeDblClick;
    // A double click on the middle handle deletes vertex 1, taking the count from 3 to 2.
    dbl(nullptr, middle);
    EXPECT_EQ(line->Count(), 2);
    ASSERT_EQ(handles->Markers()->Count(), 2);
    EXPECT_EQ(handles->Markers()->getMarker(1)->Tag(), 1);
    // Off again: the handles hide.
    line->setEditable(false);
    EXPECT_FALSE(handles->Visible());
}

TEST_F(LinesTest, VectorTileLineIsNotEditable)
{
    // A group that is not serialized and at z index -100 is the setup this test calls a
    // vector-tile group.
    Group->setSerialize(false); // vector-tile groups are private
    Group->setZIndex(-100);
    ASSERT_EQ(Group->ZIndex(), -100);
    TQVShapeLine* line = AddLineAt({ { 20, 100 }, { 180, 100 } });
    line->setEditable(true);
    // With the group set up this way the request to edit is refused.
    EXPECT_FALSE(line->Editable());
}

TEST_F(LinesTest, HandlesOfAFreedLineDoNothing)
{
    TQVShapeLine* line = AddLineAt({ { 20, 100 }, { 100, 60 }, { 180, 100 } });
    line->setEditable(true);
    TQVShapes* handles = line->Shapes();
    ASSERT_EQ(handles->Markers()->Count(), 3);
    // Handlers kept by someone else outlive the line and its handles.
    TQVShapeMarker* h = handles->Markers()->getMarker(1);
    // The handlers are copied before the line is freed, so they outlive it.
    auto dragEnd = h->OnShapeDragEnd;
    auto dbl = h->OnShapeDblClick;
    Group->Lines()->Clear();
    // The handle group is the set's and stays, emptied with the line.
    EXPECT_EQ(handles->Markers()->Count(), 0);
    // A live shape with the old tag stands in for the freed handle: the
    // stale handlers leave it and everything else alone.
    TQVShapeMarker* standIn = AddMarkerAt(100, 140);
    standIn->setTag(1);
    const double lat = standIn->Latitude();
    // Both stale handlers are called with a live marker tagged 1; it must not move, and no shape
    // may be added or removed.
    dragEnd(standIn);
    dbl(nullptr, standIn);
    EXPECT_EQ(Group->Markers()->Count(), 1);
    EXPECT_EQ(Group->Lines()->Count(), 0);
    EXPECT_EQ(handles->Markers()->Count(), 0);
    EXPECT_DOUBLE_EQ(standIn->Latitude(), lat);
}

TEST_F(LinesTest, BadInputDrawsWithoutFault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An empty path, a single vertex, NaN coordinates, latitudes and longitudes past their ranges,
    // and one point repeated three times.
    const std::vector<std::vector<double>> paths = {
        {},
        { 48.0, 2.0 },
        { nan, 2.0, 48.0, nan, 48.0, 2.0 },
        { 200.0, 2.0, -200.0, 500.0 },
        { 48.0, 2.0, 48.0, 2.0, 48.0, 2.0 },
    };
    for (const auto& p : paths) {
        Group->Lines()->Clear();
        Group->Polygones()->Clear();
        // Each path replaces the one-vertex start of both a line and a polygon, so both shapes
        // meet the same input.
        TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(48, 2));
        line->SetPath(p);
        TQVShapePolygone* poly = Group->Polygones()->getPoly(Group->Polygones()->Add(48, 2));
        poly->SetPath(p);
        // The polygon runs through the same line calls; the test checks only that they finish
        // without fault, and their results are ignored.
        for (TQVShapeLine* s : { line, static_cast<TQVShapeLine*>(poly) }) {
            s->ShowOnMap(false);
            // Draw paints only between BeginUpdate and EndUpdate, so the update must start.
            ASSERT_TRUE(Canvas.BeginUpdate());
            s->Draw();
            Canvas.EndUpdate();
            s->IsHover(100, 100);
            s->Distance();
            double lat = 0, lng = 0;
            s->PositionAndDistanceOfNearestPointTo(48, 2, lat, lng);
        }
        // The area must stay a number even when vertices are NaN.
        EXPECT_FALSE(std::isnan(poly->Area()));
        poly->ContainsLatLng(48, 2);
    }
}

} // namespace
