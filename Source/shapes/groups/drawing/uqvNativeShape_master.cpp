// A secondary view's set of groups: it draws and hit-tests the shapes of its
// master set (another map's), lending each shape its own world and canvas
// for the time of the call; its own vector-tile groups stay its own.
//
// The master is held (its lock taken, its update counter raised) while the
// view reads its shapes, so the master neither draws nor changes its groups
// meanwhile. FMasterShapeList holds references only: when the master forgets
// a shape (ForgetShape), every view of it drops the shape from its list and
// from its hover and drag state.
#include "qvThreads.h"
#include "uqvMapUtil_http.h"
#include "uqvMapUtil_world.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_set.h"

#include "qvLog.h"

#include <algorithm>

namespace {
// Lends a shape the view's world and canvas for one call, and gives it the
// master's back after, whatever happens.
class TMasterShapeLoan {
public:
    TMasterShapeLoan(TQVShape* shape, TQVWorldInfo* world, TQVCanvas* canvas)
        : FShape(shape)
        , FWorld(shape->World())
        , FCanvas(shape->DrawCanvas())
    {
        shape->setWorld(world);
        if (canvas)
            shape->setDrawCanvas(canvas);
    }
    ~TMasterShapeLoan()
    {
        FShape->setWorld(FWorld);
        FShape->setDrawCanvas(FCanvas);
    }
    TMasterShapeLoan(const TMasterShapeLoan&) = delete;
    TMasterShapeLoan& operator=(const TMasterShapeLoan&) = delete;

private:
    TQVShape* FShape;
    TQVWorldInfo* FWorld;
    TQVCanvas* FCanvas;
};
} // namespace

void TQVShapesGroup::setMasterGroup(TQVShapesGroup* value)
{
    if (value == this || value == FMasterGroup)
        return;
    if (FMasterGroup)
        std::erase(FMasterGroup->FViewSets, this);
    FMasterShapeList.clear();
    FShapeHover = nullptr;
    FShapeDrag = nullptr;
    FMasterGroup = value;
    if (value)
        value->FViewSets.push_back(this);
}

void TQVShapesGroup::ForgetMasterShape(TQVShape* Shape)
{
    std::erase(FMasterShapeList, Shape);
    if (FShapeHover == Shape)
        FShapeHover = nullptr;
    if (FShapeDrag == Shape)
        FShapeDrag = nullptr;
}

template <class Step> void TQVShapesGroup::WithMasterHeld(Step step)
{
    TQVShapesGroup* master = FMasterGroup;
    std::scoped_lock guard(master->FCritSect);
    ++master->FBeginUpdate;
    struct TLower {
        std::atomic<int32_t>& Counter;
        ~TLower() { --Counter; }
    } lower { master->FBeginUpdate };
    step(*master);
}

// This set is the search's sender: its own OnAddShapeToView (its map's)
// decides, shape by shape, what the view shows of the master.
void TQVShapesGroup::CollectMasterShapes()
{
    FMasterShapeList.clear();
    if (!FWorld)
        return;
    WithMasterHeld([this](TQVShapesGroup& master) {
        master.FindByArea(this, FWorld->SouthWestLatitude(), FWorld->SouthWestLongitude(), FWorld->NorthEastLatitude(),
            FWorld->NorthEastLongitude(), &FMasterShapeList, 0, {}, FIsMoving);
    });
}

// The view's own groups are listed without building their draw lists (it
// draws only its vector-tile shapes and the master's), and both lists are
// sorted even while moving.
bool TQVShapesGroup::MasterShapesToDraw()
{
    FShapesFirstDraw.clear();
    FZIndexShapes.clear();
    TQVShapesGroup* master = FMasterGroup;
    if (master->FBeginUpdate > 0 || master->FInDraw)
        return true;
    const bool wasDrawing = FInDraw;
    FInDraw = true;
    FDrawCount = 0;
    const bool complete = CollectDrawLists(false);
    std::stable_sort(FShapesFirstDraw.begin(), FShapesFirstDraw.end(),
        [](const TQVShape* a, const TQVShape* b) { return CompareShapeZOrder(a, b) < 0; });
    std::stable_sort(FZIndexShapes.begin(), FZIndexShapes.end(),
        [](const TQVShapes* a, const TQVShapes* b) { return CompareShapesZIndex(a, b) < 0; });
    CollectMasterShapes();
    FInDraw = wasDrawing;
    return complete;
}

void TQVShapesGroup::MasterDraw()
{
    TQVShapesGroup* master = FMasterGroup;
    if (master->FBeginUpdate >= 1 || master->FInDraw || FInDraw)
        return;
    MasterShapesToDraw();
    TFlagScope drawing(FInDraw);
    FDrawCount = 0;
    const uint32_t start = GetTickCountMs();
    const auto elapsed = [start] { return GetTickCountMs() - start; };
    const auto spent = [this, &elapsed] {
        const int32_t budget = FIsMoving ? DrawShapesMovingTime.load() : DrawShapesTime.load();
        return elapsed() > uint32_t(budget);
    };
    try {
        // A view of a huge vector-tile list draws only its end while moving
        // and, at rest, skips to its last third once half the time is gone.
        const size_t n = FShapesFirstDraw.size();
        const size_t limit = size_t(std::max(0, FIsMoving ? MaxShapesPerPass.load() / 2 : MaxShapesPerPass.load()));
        for (size_t i = limit < n ? n - limit : 0; i < FShapesFirstDraw.size(); ++i) {
            DrawShape(FShapesFirstDraw[i]);
            if (spent())
                break;
            if (!FIsMoving && i < n / 3 && elapsed() > uint32_t(DrawShapesTime.load() / 2))
                i = n - n / 3 - 1;
        }
        WithMasterHeld([this](TQVShapesGroup&) {
            // Shapes may leave the list while they draw (a hook frees one):
            // its size is read anew.
            for (size_t i = 0; i < FMasterShapeList.size(); ++i) {
                TQVShape* shape = FMasterShapeList[i];
                {
                    TMasterShapeLoan loan(shape, FWorld, FQVCanvas);
                    if (shape->ShowOnMap(false))
                        shape->Draw();
                }
                if (FIsMoving && int32_t(i) >= FMAxShapesToDraw)
                    break;
            }
        });
    } catch (const std::exception& e) {
        qCWarning(lcShapes) << "drawing the master's shapes in a view stopped:" << e.what();
    } catch (...) {
        // A hook of the library's user may throw anything: the paint goes on.
        qCWarning(lcShapes) << "drawing the master's shapes in a view stopped: an exception of unknown type";
    }
}

// The master's shapes are collected again first: the list of the last pass
// may be older than the master's latest change.
TQVShape* TQVShapesGroup::MasterShapeByHover(int32_t iX, int32_t iY)
{
    TQVShapesGroup* master = FMasterGroup;
    if (master->FBeginUpdate > 0 || master->FInDraw || FInDraw)
        return nullptr;
    CollectMasterShapes();
    TQVShape* result = nullptr;
    WithMasterHeld([&](TQVShapesGroup&) {
        for (TQVShape* shape : FMasterShapeList) {
            TMasterShapeLoan loan(shape, FWorld, nullptr);
            shape->ShowOnMap(false);
            if (shape->IsHover(iX, iY) && shape->Clickable()) {
                result = shape;
                break;
            }
        }
        result = HoverResult(result);
    });
    if (result)
        return result;
    for (size_t i = FShapesFirstDraw.size(); i > 0; --i) {
        TQVShape* shape = FShapesFirstDraw[i - 1];
        if (shape->IsHover(iX, iY) && shape->Clickable())
            return shape;
    }
    return nullptr;
}
