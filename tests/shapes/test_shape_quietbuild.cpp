// The quiet build of a shape: inside the scope a shape being filled sends
// no message, asks for no repaint and keeps its style time; scopes nest, and
// the shape speaks again once the outermost one ends.
#include "ShapesFixture.h"
#include "uqvNativeShape_base_build.h"

using namespace shapetest;

class ShapeQuietBuild : public ShapesTest {
protected:
    // A marker in the view with nothing owed: the group painted, no message.
    TQVShapeMarker* QuietMarker()
    {
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        m->OnUpdate = [this](TObject*) { ++Updates; };
        Group->setModified(false);
        Messages.clear();
        Repaints = 0;
        return m;
    }
    bool RepaintOwed() const { return Group->Modified() || Repaints > 0 || Updates > 0; }
    int Updates = 0;
};

namespace {

TEST_F(ShapeQuietBuild, FillingInsideTheScopeRaisesNothing)
{
    TQVShapeMarker* m = QuietMarker();
    const uint32_t styleTime = m->TimeStyleChanged();
    {
        TQVShapeQuietBuild build(m);
        EXPECT_TRUE(m->Quiet());
        m->setHint(QStringLiteral("hint"));
        m->setDescription(QStringLiteral("description"));
        m->setProperties(QStringLiteral("kind:tile"));
        m->Update();
    }
    EXPECT_FALSE(m->Quiet());
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(RepaintOwed());
    EXPECT_EQ(m->TimeStyleChanged(), styleTime);
    // The values are stored all the same.
    EXPECT_EQ(m->Hint(), QStringLiteral("hint"));
    EXPECT_EQ(m->Description(), QStringLiteral("description"));
    EXPECT_EQ(m->properties(), QStringLiteral("kind:tile"));
    EXPECT_EQ(m->LenProperties(), 9);
}

TEST_F(ShapeQuietBuild, OutsideTheScopeTheSameSettersSpeak)
{
    TQVShapeMarker* m = QuietMarker();
    m->setHint(QStringLiteral("hint"));
    m->setDescription(QStringLiteral("description"));
    m->setProperties(QStringLiteral("kind:tile"));
    ASSERT_EQ(Messages.size(), 3u);
    EXPECT_EQ(Messages[0].Msg, QV_SHAPE_HINT);
    EXPECT_EQ(Messages[1].Msg, QV_SHAPE_DESCRIPTION);
    EXPECT_EQ(Messages[2].Msg, QV_SHAPE_PROPERTIES);
    EXPECT_EQ(Messages[0].Param, m);
    m->Update();
    EXPECT_TRUE(RepaintOwed());
    EXPECT_EQ(Updates, 1);
}

TEST_F(ShapeQuietBuild, ScopesNestAndRestore)
{
    TQVShapeMarker* m = QuietMarker();
    TQVShapeMarker* other = AddMarkerAt(50, 50);
    {
        TQVShapeQuietBuild outer(m);
        {
            TQVShapeQuietBuild inner(m);
            EXPECT_TRUE(m->Quiet());
            EXPECT_FALSE(other->Quiet()); // only the shape being built
        }
        EXPECT_TRUE(m->Quiet()); // the outer scope still holds
        m->setHint(QStringLiteral("a"));
        EXPECT_TRUE(Messages.empty());
    }
    EXPECT_FALSE(m->Quiet());
    m->setHint(QStringLiteral("b"));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Msg, QV_SHAPE_HINT);
}

TEST_F(ShapeQuietBuild, FieldsTheSettersWouldActOnAreWrittenAlone)
{
    TQVShapeMarker* m = QuietMarker();
    int moves = 0;
    m->OnShapeMove = [&](TObject*, TQVShape*, bool&) { ++moves; };
    m->setAddress(QStringLiteral("Somewhere"));
    const int64_t order = m->ZIndexOrder();
    {
        TQVShapeQuietBuild build(m);
        build.setPosition(48.5, 2.5);
        build.setDraggable(true);
        EXPECT_EQ(m->ZIndexOrder(), order); // until Reorder
        build.Reorder();
    }
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(m->Latitude(), 48.5);
    EXPECT_EQ(m->Longitude(), 2.5);
    EXPECT_EQ(m->StoredAddress(), QStringLiteral("Somewhere")); // a move would clear it
    EXPECT_TRUE(m->Draggable());
    EXPECT_EQ(m->ZIndexOrder(), order + 100);
    EXPECT_FALSE(RepaintOwed());
    EXPECT_TRUE(Messages.empty());
}

TEST_F(ShapeQuietBuild, ALineTakesItsVerticesWithoutHandles)
{
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(std::vector<double> { 48, 2, 48.1, 2.1 }));
    line->DoPathChange();
    Group->setModified(false);
    Repaints = 0;
    {
        TQVLineQuietBuild build(line);
        TQVPointLines vertices;
        for (double lat : { 47.0, 47.5, 48.0 })
            vertices.push_back(std::make_unique<TQVPointLine>(lat, 2.0, QV_NO_ALTITUDE));
        build.setVertices(std::move(vertices));
        build.MarkPathChanged();
        build.setEditable(true);
        build.setShowText(true);
        build.setLineType(ltBezier);
    }
    EXPECT_EQ(line->Count(), 3);
    EXPECT_TRUE(line->PathModified());
    EXPECT_TRUE(line->Editable());
    EXPECT_TRUE(line->ShowText());
    EXPECT_EQ(line->LineType(), ltBezier);
    // The flags alone: no handle group was made for them.
    EXPECT_EQ(line->Shapes() ? line->Shapes()->Count() : 0, 0);
    EXPECT_FALSE(Group->Modified() || Repaints > 0);
}

} // namespace
