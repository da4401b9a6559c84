// Choosing and manipulating shapes of a set of groups: the selection
// (TQVSelectedShapesList, uqvNativeShape_select.cpp, its text forms in
// uqvNativeShape_select_text.cpp), the scans that hand shapes to callers'
// events (TQVShapeScan, with the set's searches and selections by area and
// distance in uqvNativeShape_select_find.cpp) and the two handles that resize
// a point of interest (TEditShapePOI, uqvNativeShape_editpoi.cpp).
#pragma once

#include "uqvNativeShape_base.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TQVShapePOI;
class TQVShapeScan;

// Asked before a shape joins the selection (Sender: the selection); Cancel
// keeps it out.
using TOnSelectShape = std::function<void(TObject* Sender, TQVShape* Shape, bool& Cancel)>;

// The area a selection or search by area looks in holds nothing when it is
// inverted (south above north, west beyond east) or not a number: such a
// box selects nothing rather than whatever its corners happen to catch.
bool AreaIsEmpty(double SWALat, double SWALng, double NEALat, double NEALng);

/* The selected shapes of a set of groups, in order of selection.

   A shape is selected exactly while it is in the list and its Selected flag
   is set. Selecting saves its look and restyles it with the sheet's
   ":selected" rules (unless it is hovered: the hover kept its look already);
   deselecting gives the look back. A selected shape that is freed (its list,
   its group or the set cleared) leaves the list without any restyling, and
   one OnChange follows on the main thread's event loop for all shapes that
   went together, never from inside the freeing. */
class TQVSelectedShapesList : public TObject {
public:
    explicit TQVSelectedShapesList(TQVShapesGroup* owner);
    ~TQVSelectedShapesList() override;
    TQVSelectedShapesList(const TQVSelectedShapesList&) = delete;
    TQVSelectedShapesList& operator=(const TQVSelectedShapesList&) = delete;

    int32_t Count() const { return int32_t(FMembers.size()); }
    // Nil for an index below 0 or not below Count.
    TQVShape* getShape(int32_t index) const;
    TQVShape* Item(int32_t index) const { return getShape(index); }

    // Selects the shape: false for nil, a shape of another set, one selected
    // already, one outside the group filter or one OnSelectShape refused.
    bool AddShape(TQVShape* shape);
    // Deselects the shape (nothing when it is not selected).
    void RemoveShape(TQVShape* shape);
    // Selects the shapes of the visible groups inside the area (vector-tile
    // groups left out) and stores the area; the number newly selected.
    int32_t ByArea(double NEALat, double NEALng, double SWALat, double SWALng);
    // Selects the shapes of the visible groups (vector-tile groups too) whose
    // position lies within the distance of the point; stores the box around
    // the point at half the distance as area. The number newly selected.
    int32_t ByKMDistance(double FLat, double FLng, double FKMDistance);
    // Deselects every shape, each taking its own look back.
    void UnSelectedAll();
    // Deletes the selected shapes.
    void Clear();

    // The component's text of the selected shapes by kind, without group
    // prefix; empty when nothing is selected (uqvNativeShape_select_text.cpp).
    QString ToTxt() const;
    // The selected shapes as a KML document; empty when nothing is selected.
    QString ToKml();
    // Writes ToKml to a name holding ".kml" (any case), else ToTxt; false,
    // nothing written, when nothing is selected or the file cannot be written.
    bool SaveToFile(const QString& fileName);

    // Names of the groups whose shapes may be selected (any case); empty:
    // every group.
    QStringList GroupFilter;
    TNotifyEvent OnChange;
    TOnSelectShape OnSelectShape;

    // The area of the last selection by area or distance.
    double NELat() const { return FNELat; }
    double NELng() const { return FNELng; }
    double SWLat() const { return FSWLat; }
    double SWLng() const { return FSWLng; }

    // The shape goes (its destructor, through the set): it leaves the list
    // quietly; OnChange is posted once for the shapes gone together.
    void Forget(TQVShape* shape);

    // Range-for over the selected shapes, by index in order of selection
    // (the count is read when the loop starts).
    class Iterator {
    public:
        Iterator(const TQVSelectedShapesList* list, int32_t index)
            : FList(list)
            , FIndex(index)
        {
        }
        TQVShape* operator*() const { return FList->getShape(FIndex); }
        Iterator& operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return FIndex != other.FIndex; }

    private:
        const TQVSelectedShapesList* FList;
        int32_t FIndex;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Count()); }

private:
    // The list without the holes removals left.
    void Compact() const;
    // Takes the shape out of both containers; false when it was not in.
    bool Take(TQVShape* shape);
    void TakeAll(TQVShapeScan& scan);
    void FireChange();
    // Empties the selection inside the set's update, then hands each shape
    // still alive, its flag cleared, to each; one change event.
    template <class TEach> void DropAll(TEach each);

    TQVShapesGroup* FQVShapesGroup;
    // FSelectedShapes: the shapes in order of selection, nil where one left
    // (FHoles of them, squeezed out at the next read by index or once they
    // outnumber the shapes); FMembers: each shape's place in it. A removal
    // costs O(1), so freeing a group of many selected shapes stays linear.
    mutable std::vector<TQVShape*> FSelectedShapes;
    mutable size_t FHoles = 0;
    mutable std::unordered_map<const TQVShape*, size_t> FMembers;
    // FChangePosted: an OnChange for forgotten shapes waits on the event loop.
    bool FChangePosted = false;
    // Cleared when the selection goes: a posted OnChange then does nothing.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    double FNELat = 0;
    double FNELng = 0;
    double FSWLat = 0;
    double FSWLng = 0;
};

/* Shapes a scan of the set collected under its locks, to be handed one by
   one to callers' events once the locks are released. A handler may free
   shapes: a freed shape leaves the scan (the set tells every open scan) and
   is skipped, so no event ever sees a freed shape. */
class TQVShapeScan {
public:
    explicit TQVShapeScan(TQVShapesGroup* set);
    ~TQVShapeScan();
    TQVShapeScan(const TQVShapeScan&) = delete;
    TQVShapeScan& operator=(const TQVShapeScan&) = delete;

    void Add(TQVShape* shape)
    {
        FShapes.push_back(shape);
        FLive.insert(shape);
    }
    // Ends a run of shapes (one list of a group) that is limited on its own.
    void EndRun() { FRunEnds.push_back(FShapes.size()); }
    bool Alive(const TQVShape* shape) const { return FLive.count(shape) != 0; }
    void Forget(const TQVShape* shape) { FLive.erase(shape); }
    const std::vector<TQVShape*>& Shapes() const { return FShapes; }
    const std::vector<size_t>& RunEnds() const { return FRunEnds; }

private:
    TQVShapesGroup* FSet;
    std::vector<TQVShape*> FShapes;
    std::vector<size_t> FRunEnds;
    std::unordered_set<const TQVShape*> FLive;
};

/* The two square handles that resize a point of interest on the map: the
   height handle (Tag 0) above the point, the width handle (Tag 1) on its
   right, both in the private group "_EDIT_POI_" above every other group.

   Editing: Edit(point) puts the handles on the point's edges; dragging a
   handle sizes the point to twice the handle's distance from its centre
   (both sides when they were equal), the handles hidden meanwhile; the
   release puts them back on the new edges; Edit(nil) hides them. The
   handles are made on first use and again after they were freed (the set
   cleared, the group removed); a freed point or handle is forgotten. */
class TEditShapePOI {
public:
    explicit TEditShapePOI(TQVShapesGroup* set)
        : FSet(set)
    {
    }
    TEditShapePOI(const TEditShapePOI&) = delete;
    TEditShapePOI& operator=(const TEditShapePOI&) = delete;

    static const QString GroupName; // "_EDIT_POI_"

    // Edits the point; nil ends the editing (the handles hide).
    void Edit(TQVShapePOI* item);
    // Switches the edited point's editing off.
    void Clear();
    // The handles' drag and drag-end events.
    void HandleDrag(TObject* sender, TQVShape* item, bool& cancel);
    void HandleDragEnd(TObject* sender);

    TQVShapePOI* Cible() const { return FCible; }
    TQVShapePOI* HPoi() const { return FHPoi; }
    TQVShapePOI* WPoi() const { return FWPoi; }
    // The shape goes: the editor no longer refers to it.
    void Forget(const TQVShape* shape);

private:
    // The edit group, made when missing, never serialised.
    TQVShapes* Shapes();
    void MakeHandles(TQVShapePOI* item);
    // The handles on the edges of the edited point and on its position.
    void PlaceHandles();
    // Sizes the edited point from where the handle was dragged to; false
    // while the handle still stands on the point's position (not dragged).
    bool ResizeFrom(TQVShapePOI* handle);
    void MoveHandlesToCible();

    TQVShapesGroup* FSet;
    TQVShapePOI* FHPoi = nullptr;
    TQVShapePOI* FWPoi = nullptr;
    // FCible: the point being edited, nil when none.
    TQVShapePOI* FCible = nullptr;
    // FEqualWidthHeight: the point had equal sides when editing began.
    bool FEqualWidthHeight = false;
    // FOldDrag: the point's Draggable before editing began.
    bool FOldDrag = false;
};
