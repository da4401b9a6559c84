// A secondary view's set of groups: it draws and hit-tests the shapes of its
// master set, each of which its own OnAddShapeToView may refuse.
#include "GroupsFixture.h"

namespace groupstest {

// A view of the fixture's set: its own map object, surface and world (the
// same place and zoom), the fixture's set as its master.
class ViewOfSetTest : public GroupsTest {
protected:
    ViewOfSetTest()
    {
        ViewCanvas.setWidth(shapetest::ViewSide);
        ViewCanvas.setHeight(shapetest::ViewSide);
        ViewCanvas.Canvas().Clear(0xFFFFFFFF);
        View = std::make_unique<TQVShapesGroup>(
            &ViewCanvas, &ViewControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        View->Styles()->setRules(QString());
    }
    ~ViewOfSetTest() override { View.reset(); }

    // One paint of the view's shapes pass.
    void PaintView()
    {
        Drawn.clear();
        ASSERT_TRUE(ViewCanvas.BeginUpdate());
        View->Draw();
        ViewCanvas.EndUpdate();
    }
    TQVShapePolygone* SquareIn(TQVShapes* group, int from, int to)
    {
        double lat1, lng1, lat2, lng2;
        At(from, from, lat1, lng1);
        At(to, to, lat2, lng2);
        TQVShapePolygone* polygon = group->Polygones()->getPoly(
            group->Polygones()->Add(std::vector<double> { lat1, lng1, lat1, lng2, lat2, lng2, lat2, lng1 }));
        Record(polygon);
        return polygon;
    }

    TObject ViewControl;
    TQVCanvas ViewCanvas;
    std::unique_ptr<TQVShapesGroup> View;
};

} // namespace groupstest

using namespace groupstest;

// The view's own handler decides, shape by shape, what the view shows of
// its master: refused shapes are neither drawn nor hit in the view, and
// stay drawn by the master.
TEST_F(ViewOfSetTest, TheViewsHandlerRefusesMasterShapesForTheView)
{
    TQVShapePolygone* polygon = SquareIn(Group, 20, 80);
    TQVShapeMarker* marker = MarkerIn(Group, 150, 150);
    View->setMasterGroup(Set.get());
    int asked = 0;
    std::vector<TObject*> senders;
    View->setOnAddShapeToView([&](TObject* sender, TQVShape* shape, bool& cancel) {
        ++asked;
        senders.push_back(sender);
        cancel = shape == polygon;
    });
    Paint(); // the master's own pass fills the lists the view's search reads
    PaintView();
    EXPECT_GE(asked, 2);
    for (TObject* sender : senders)
        EXPECT_EQ(sender, &ViewControl);
    EXPECT_EQ(View->MasterShapeList(), std::vector<TQVShape*> { marker });
    EXPECT_EQ(Drawn, std::vector<TQVShape*> { marker });
    EXPECT_EQ(View->ShapeByHover(50, 50), nullptr);
    EXPECT_EQ(View->ShapeByHover(150, 150), marker);
    // The master's handler is not the view's: the master draws both.
    Paint();
    EXPECT_EQ(Drawn, (std::vector<TQVShape*> { polygon, marker }));
}

// Without a handler the view shows every master shape in its area.
TEST_F(ViewOfSetTest, WithoutAHandlerTheViewShowsEveryMasterShape)
{
    TQVShapePolygone* polygon = SquareIn(Group, 20, 80);
    TQVShapeMarker* marker = MarkerIn(Group, 150, 150);
    View->setMasterGroup(Set.get());
    Paint();
    PaintView();
    // In the order of the master's search: a group's markers before its
    // polygons.
    EXPECT_EQ(Drawn, (std::vector<TQVShape*> { marker, polygon }));
    EXPECT_EQ(View->ShapeByHover(50, 50), polygon);
}
