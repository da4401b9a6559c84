// A line's vertices through the line: the everyday roads (drawing, bounds,
// measures, the text format, export) make no vertex objects and no parts for
// data the line does not carry; edits keep texts and handles with their
// vertex.
#include "LinesFixture.h"

using namespace linestest;

namespace {

TEST_F(LinesTest, EverydayRoadsMakeNoVertexObjects)
{
    for (bool polygon : { false, true }) {
        SCOPED_TRACE(polygon ? "polygon" : "line");
        TQVShapeLine* line = polygon
            ? static_cast<TQVShapeLine*>(AddPolygonAt({ { 20, 20 }, { 180, 30 }, { 120, 170 }, { 40, 150 } }))
            : AddLineAt({ { 20, 20 }, { 180, 30 }, { 120, 170 }, { 40, 150 } });
        Prepare(line);
        Canvas.BeginUpdate();
        line->Draw();
        Canvas.EndUpdate();
        line->IsHover(100, 25);
        line->getBounds();
        EXPECT_GT(line->Distance(), 0);
        EXPECT_FALSE(line->Encoded().isEmpty());
        EXPECT_FALSE(line->ToTxt().isEmpty());
        EXPECT_FALSE(line->ToGpx().isEmpty());
        EXPECT_FALSE(line->ToKml().isEmpty());
        EXPECT_FALSE(line->ToGeoJSon().isEmpty());
        line->SetPosition(48.5, 2.5);
        EXPECT_EQ(line->Points().HandleCount(), 0u);
        EXPECT_FALSE(line->Points().HasAltitudes());
        EXPECT_FALSE(line->Points().HasTexts());
    }
}

TEST_F(LinesTest, EditsKeepTextsAndVertexObjectsWithTheirVertex)
{
    TQVShapeLine* line = AddLineAt({ { 20, 20 }, { 60, 40 }, { 100, 60 }, { 140, 80 } });
    const double third = line->getPoints(2)->Lat();
    line->getPoints(0)->setText(QStringLiteral("first"));
    line->getPoints(2)->setText(QStringLiteral("third"));
    line->getPoints(2)->setAlt(120);
    TQVPointLine* kept = line->getPoints(2);
    line->setShowText(true);

    line->Insert(1, 48.9, 2.1, NoAltitude); // third moves to 3
    line->Delete(0); // and back to 2; "first" goes with its vertex
    ASSERT_EQ(line->Count(), 4);
    EXPECT_EQ(line->getPoints(2), kept);
    EXPECT_EQ(kept->Index(), 2);
    EXPECT_EQ(kept->Lat(), third);
    EXPECT_EQ(kept->Text(), QStringLiteral("third"));
    EXPECT_EQ(kept->Alt(), 120);
    for (int32_t i : { 0, 1, 3 }) {
        EXPECT_TRUE(line->getPoints(i)->Text().isEmpty()) << i;
        EXPECT_EQ(line->getPoints(i)->Alt(), NoAltitude) << i;
    }
    // The label handle stands on the vertex that has the text.
    TQVShapes* labels = line->Shapes();
    ASSERT_NE(labels, nullptr);
    ASSERT_EQ(labels->Markers()->Count(), 1);
    EXPECT_EQ(labels->Markers()->getMarker(0)->Tag(), 2);
    EXPECT_EQ(labels->Markers()->getMarker(0)->Hint(), QStringLiteral("third"));

    // A line read back from its text has the texts on the same vertices.
    TQVShapeLine* copy = Group->Lines()->getLine(Group->Lines()->Add(0.0, 0.0));
    copy->setToTxt(line->ToTxt());
    ASSERT_EQ(copy->Count(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(copy->Points().Text(i), line->Points().Text(i)) << i;
        EXPECT_EQ(copy->Points().Alt(i), line->Points().Alt(i)) << i;
    }
    // Reading made no vertex objects.
    EXPECT_EQ(copy->Points().HandleCount(), 0u);
}

} // namespace
