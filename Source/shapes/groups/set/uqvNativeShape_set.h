// The set of all shape groups of one map (TQVShapesGroup): registry and
// updates (uqvNativeShape.cpp), recycling, traffic and routes
// (uqvNativeShape_set.cpp), drawing (uqvNativeShape_draw.cpp), hit testing
// (uqvNativeShape_hit.cpp), its text and files (uqvNativeShape_set_text.cpp)
// and export (groups/export/uqvNativeShape_export_set.cpp); with it the view of
// its groups in order, its selection and the clusters. The route paths it
// makes are private to it (uqvNativeShape_set_route.h).
#pragma once

#include "uqvNativeShape_base.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_select.h"
#include "uqvNativeShape_set_notices.h"
#include "uqvNativeShape_styles.h"
#include "uqvNativeShape_styletarget.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TQVCanvas;
class TQVGeoLocalise;
class TQVRoutePath;
class TQVWorldInfo;
class TQvNotify;
class TQVShapeInfoWindow;
class TQVShapeLine;
class TQVNativeRoutePath;
class TShapesLoader;
class TQVMapDataFile;
class TQVGroupShapesList;

// All shape groups of one map control.
class TQVShapesGroup final : public TObject, public TQVStyleOwner, public TVectorTileGroups, public TQVShapeSetHost {
public:
    TQVShapesGroup(TQVCanvas* canvas, TObject* parent, TQVWorldInfo* world, TNotifyEvent evtUpdate,
        TNotifyEvent evtLoad, TOnShapeMove evtMove);
    ~TQVShapesGroup() override;
    TQVShapesGroup(const TQVShapesGroup&) = delete;
    TQVShapesGroup& operator=(const TQVShapesGroup&) = delete;

    // The set itself, as its shapes reach it (uqvNativeShape_host.h).
    TQVShapesGroup* AsSet() override { return this; }

    // Registry: the group of that name (without regard to case), created when
    // missing; the name keeps the case of its first use.
    TQVShapes* getShapes(const QString& name) override;
    bool isExistsShapes(const QString& name) const override;
    // What the tile servers see: a group by name (vector tiles "_JSON_" + key),
    // found or made.
    TVectorTileGroup* FindGroup(const QString& name) override;
    TVectorTileGroup* GetGroup(const QString& name) override { return getShapes(name); }
    void RemoveGroup(const QString& name) override;
    std::shared_ptr<const TTileBodyCheck> TileBodyCheck() const override { return VectorTileBodyCheck(); }
    int32_t GroupCount() const override;
    TQVShapes* GroupAt(int32_t index) const override;
    void RemoveShapes(TQVShapes* value);
    // Clears every group not protected from external clearing.
    void Clear();
    // Shapes of all groups.
    int32_t Count() const;
    bool isLoading();
    // Highest group z-order, at least 0, plus 1.
    int32_t TopZindex() const;
    // Drops every marker's turned copy and picture (the map went inactive).
    void FreeTempCache();
    // Every group's lists recompute their bounds (from the last group).
    void UpdateBounds();
    bool Ready() const { return !FInDraw; }

    void BeginUpdate();
    void EndUpdate();
    void DecEndUpdate();
    bool isBeginUpdate() const override;
    void Lock() { FCritSect.lock(); }
    void UnLock() { FCritSect.unlock(); }
    // The set's lock, for RAII guards.
    std::recursive_mutex& CritSect() override { return FCritSect; }
    // The set's own update counter.
    int32_t UpdateCounter() const { return FBeginUpdate.load(); }
    void Repaint() override;

    // Drawing and hit testing of the map's paint and pointer input
    // (uqvNativeShape_draw.cpp, uqvNativeShape_hit.cpp).
    // The draw-list pass: the vector-tile shapes and the drawable groups in
    // order; false when its time budget cut it short (a repaint follows).
    bool ShapesToDraw();
    // The drawing pass: vector-tile shapes, groups in z-order, the shape
    // brought to front; any error ends the pass, never the paint.
    void Draw();
    // The same pass (draw lists and drawing) in parts of a frame
    // (uqvNativeShape_draw_set.cpp): first begins a pass, dropping one that
    // waits; otherwise the waiting pass goes on where its last part stopped
    // (a new pass begins when none waits). A part stops after the shape at
    // hand once sliceMs have passed since it began (0: the pass runs to
    // its end). The budgets of the pass count the time of all its parts.
    // True when the pass has ended.
    bool DrawPart(bool first, uint32_t sliceMs);
    // A pass stopped at the end of a part and waits for the next.
    bool PartPending() const { return FPart.Pending; }
    // The waiting pass may go on: nothing it draws from changed since its
    // last part (no shape or group added, removed, shown, hidden or
    // reordered, no update opened, no hover change, the same style sheet).
    bool PartCanGoOn() const;
    // The waiting pass is given up; the next pass begins anew.
    void DropPart() { FPart.Pending = false; }
    // Counts the changes a pass in parts must not straddle (any thread).
    void NoteDrawChange() { FDrawChanges.fetch_add(1, std::memory_order_relaxed); }
    // Lists the drawable groups by z-order (the zoom-out rule applied to
    // each group first). While a text is read (TQVZOrderHold) it is only
    // noted, and done once when the last read ends.
    void UpdateZIndexShapes();
    void ClearFirstDraw();
    void ClearNoOnMapVectorTiles();
    // The clickable shape under a screen point (it becomes the hovered shape).
    TQVShape* ShapeByHover(int32_t iX, int32_t iY);
    TQVCluster* HoverCluster(int32_t iX, int32_t iY);
    // The cluster is still one of a group's (a handler run since it was
    // found may have rebuilt or cleared the clusters); compares addresses.
    bool HoldsCluster(const TQVCluster* cluster) const;
    // Hover state: the old shape takes its look back, the new one saves it.
    void setShapeHover(TQVShape* value) override;
    // The shape's click hook (close box, link): true when it took the click.
    bool HandledCLick(TQVShape* sender, int32_t _x, int32_t _y);
    // The lists of the last draw-list pass.
    const std::vector<TQVShape*>& ShapesFirstDraw() const { return FShapesFirstDraw; }
    const std::vector<TQVShapes*>& ZIndexShapes() const { return FZIndexShapes; }
    int32_t RecycledCount() const { return int32_t(FRecycleShapes.size()); }
    TQVGroupShapesList GroupList() const;
    // Selection, searches and the point-of-interest editor
    // (uqvNativeShape_select*.cpp, uqvNativeShape_editpoi.cpp). The set's
    // selected shapes (made on first use).
    TQVSelectedShapesList* SelectedShapes();
    // Adds to the selection the shapes of the visible groups that no worker
    // is loading (vector-tile groups left out) inside the area; the number
    // added. Markers, points of interest, lines and polygons, in this order
    // per group.
    int32_t SelectByArea(double SWALat, double SWALng, double NEALat, double NEALng);
    // The same for the shapes within the distance (km) of the point,
    // vector-tile groups included.
    int32_t SelectByKMDistance(double lat, double lng, double km);
    // The point-of-interest editor (made on first use); PoiEditor: nil
    // while none was made.
    TEditShapePOI* EditShapePOI();
    TEditShapePOI* PoiEditor() const { return FEditShapePOI.get(); }
    // What a shape asks of them: to join or leave the selection; the editor
    // to take the point over (edit) or let it go when it edits that point;
    // the editor's handles shown or hidden (while the point is pressed).
    void SelectShape(TQVShape* shape, bool selected) override;
    void EditPoi(TQVShapePOI* poi, bool edit) override;
    void ShowPoiEditHandles(bool visible) override;
    // The drag shape: the old one's group forgets it, the new one's group
    // takes it (hints are not shown for a dragged shape).
    void setShapeDrag(TQVShape* value) override;
    // After a zoom change: the edited point's handles are rebuilt for the
    // new zoom, then the style sheet's zoom rules apply.
    void ZoomChanged();
    // After every map move: marks the set changed and refreshes the traffic layer.
    void MapEndMove();
    // One stepping pass of the shape animations of the visible groups; true
    // when one ran. It asks for a repaint only when a step changed what the
    // view shows (a shape in view, or one that left it), so animations out
    // of view cost no frame.
    bool AnimationShapes();
    int32_t AnimationShapesCount();
    // Some shape of a listed group animates (locks as AnimationShapes does).
    bool HasAnimations();
    // After the last stepping pass: a running animation's shape shows in the
    // view (the map's tick keeps its pace for it; otherwise it steps them
    // rarely).
    bool AnimationsInView() const { return FAnimationsInView; }

    // Adds a shape of the kind to the named group (made when missing); a
    // kind outside the five gives a line.
    TQVShape* Add(TNativeShape shape, double lat, double lng, const QString& groupName);
    // Takes the shape off the map and frees it (nil is ignored).
    void Remove(TQVShape* shape);
    // A line filled from the route path in the named group.
    TQVShapeLine* AddRoute(TQVRoutePath* routePath, const QString& groupName);
    // Searches: shapeList emptied, then filled with the visible shapes of
    // the kinds asked (0: all) inside the area, vector-tile shapes first,
    // then the drawable groups from the lowest z-order; the sender's
    // OnAddShapeToView and the filter may refuse each. With moving, each
    // list stops once the count passed MAxShapesToDraw. 0 without a list.
    int32_t FindByArea(const TQVShapesGroup* sender, double SWALat, double SWALng, double NEALat, double NEALng,
        std::vector<TQVShape*>* shapeList, TNativeShapes filterShapes, const TOnShapeFilter& filter, bool moving);
    int32_t FindByArea(double SWALat, double SWALng, double NEALat, double NEALng, std::vector<TQVShape*>* shapeList,
        TNativeShapes filterShapes, const TOnShapeFilter& filter, bool moving)
    {
        return FindByArea(nullptr, SWALat, SWALng, NEALat, NEALng, shapeList, filterShapes, filter, moving);
    }
    // The same within the distance (km) of the point; no sender, no limit.
    int32_t FindByKMDistance(double lat, double lng, double km, std::vector<TQVShape*>* shapeList,
        TNativeShapes filterShapes, const TOnShapeFilter& filter);

    // Pictures of the shared image thread (none while no shape asks),
    // fitted into a square of maxSide when it is above 0.
    QImage getGraphic(const QString& filename, int32_t maxSide = 0) const override;
    // The picture is decoded and kept by the image thread.
    bool isValidGraphic(const QString& filename, int32_t maxSide = 0) const override;
    // Forgets the decoded picture of a name.
    void RemoveGraphic(const QString& filename) override;
    // Counts the pictures the sets made the image thread forget, and those
    // its cache let go: a marker checks its picture against the cache only
    // when this has moved (the check hashes the whole name, a long text for
    // a data URI).
    static uint32_t GraphicRemovals();
    void PreLoadGraphic(const QString& filename);
    // Leaves the image thread and joins it again (uqvNativeShape_set_pictures.cpp):
    // when no other set holds it, a new thread fetches the pictures anew.
    void reload();
    // The image thread's pause flag (false without one). The thread is shared
    // by every set: it is held while any set asks it to be, so one map
    // pausing (or going, which pauses it) never stalls the others' pictures.
    bool Pause() const;
    void setPause(bool value);
    // What the image thread calls when pictures arrived: a repaint, or, in a
    // set that is going (no parent), the pictures still waiting are dropped.
    void GraphicPoolEvent(TObject* Sender);

    // Routing through the geo services component (nil / nothing without one).
    TQVRoutePath* GetRoutePathByAdress(const QString& start, const QString& end, const QString& params);
    TQVRoutePath* GetRoutePathFrom(const std::vector<double>& latLngs, const QString& params);
    void GetASyncRoutePathByAdress(const QString& start, const QString& end, const QString& params);
    void GetASyncRoutePathFrom(const std::vector<double>& latLngs, const QString& params);
    // Answer of a queued route (main thread): the next waiting request starts.
    void AsyncDirectionsDone(TObject* sender);
    // A route path owned by the set, filled from the last directions answer.
    TQVRoutePath* NewRoutePath();
    void FillRoutePath(TQVRoutePath* routePath);
    int32_t RoutePathCount() const { return int32_t(FQVRoutePathList.size()); }
    // Requests waiting for the one in progress.
    int32_t WaitingRouteRequests() const { return int32_t(FASyncAdress.size()); }
    bool FindingAddress() const { return FFindingAddress; }
    // The traffic answer of the geo services component.
    void doTraffic(TObject* sender, const QString& value);
    bool TrafficPending() const { return isTraffic; }

    // Text forms of all groups. The component's own text
    // (uqvNativeShape_set_text.cpp): reading replaces nothing, it adds the
    // groups and shapes of the text.
    QString ToTxt() const;
    void setToTxt(const QString& value);
    // The same from a text indexed already (a file read off the main
    // thread). False when the read did not run to its end: refused (the
    // set reads another text), given up, or the set went meanwhile (its
    // group readers serve events: nothing of it may be touched then).
    bool ReadMapFile(const TQVMapDataFile& file);
    // Records are being read into the set or one of its groups (saves and
    // second loads asked from its handlers and pumps are refused).
    bool ReadingText() const;
    // False from the moment the set starts to go; see TQVShapes::AliveToken.
    std::shared_ptr<const std::atomic<bool>> AliveToken() const { return FAlive; }
    // On only while the whole-map text is read: every group reads its
    // name-prefixed sections.
    bool SerializeGroup() const { return FSerializeGroup; }
    // Raised by an OnLoadShapes handler; cleared when a group starts reading.
    bool CancelLoad() const { return FCancelLoad; }
    void setCancelLoad(bool value) { FCancelLoad = value; }
    // Files and web addresses of every kind (uqvNativeShape_set_text.cpp).
    bool LoadFromFile(const QString& fileNameOrUrl);
    bool SaveToFile(const QString& fileName);
    // Export (uqvNativeShape_export_set.cpp).
    QString ToGpx() const;
    QString ToKml() const;
    QString ToGeoJSon() const;
    // Import into the default group through the loader workers
    // (uqvNativeShape_loader_convert.cpp).
    void setToGpx(const QString& value);
    void setToKml(const QString& value);
    void setToGeoJSon(const QString& value);

    // Map state.
    TQVWorldInfo* World() const { return FWorld; }
    TQVCanvas* Canvas() const override { return FQVCanvas; }
    TObject* Parent() const { return FParent; }
    void setParent(TObject* value) { FParent = value; }
    // A secondary view's set shows the shapes of its master set
    // (uqvNativeShape_master.cpp); nil: the set shows its own.
    TQVShapesGroup* MasterGroup() const override { return FMasterGroup; }
    void setMasterGroup(TQVShapesGroup* value);
    // The master's shapes in this view's area, as the last pass found them.
    const std::vector<TQVShape*>& MasterShapeList() const { return FMasterShapeList; }
    TQVShapes* MasterShapes() const { return FMasterShapes; }
    void setMasterShapes(TQVShapes* value) { FMasterShapes = value; }
    TQVShapes* HintShapes() const { return FHintShapes; }
    int32_t TileSize() const override;
    void setTileSize(int32_t value);
    QString Locale();
    void setLocale(const QString& value) { FLocale = value; }
    bool TrafficLayer() const { return FTrafficLayer; }
    void setTrafficLayer(bool value);
    TQVGeoLocalise* GeoLocalise() const override { return FGeoLocalise; }
    void setGeoLocalise(TQVGeoLocalise* value);
    TQvNotify* Notify() const override { return FNotify; }
    void setNotify(TQvNotify* value) { FNotify = value; }
    // The set's own style sheet, made with the default rules; the map
    // control's Styles property.
    TQVCartoStyles* Styles() const { return FStyles.get(); }
    // What the sheet asks of its owner: the zoom that selects its zoom
    // lists, and a repaint after a new time stamp (not for a second view of
    // a master set, without a parent control or inside an update).
    int32_t StyleZoom() const override;
    void StyleRepaint() override;
    // The style sheet shapes take their look from; nil: none.
    TQVStyleSheetLink* StyleSheet() const override { return FStyleSheet; }
    void setStyleSheet(TQVStyleSheetLink* value) { FStyleSheet = value; }
    // Snaps a position to the road network through the geo services
    // component; false (position unchanged) without one or on failure.
    bool AlignLatLngToRoute(double& lat, double& lng) override;

    // Hints: the hint group's one info window, made on first use.
    TQVShapeInfoWindow* CreateHintWindow() override;
    TQVShapeInfoWindow* HintWindow() const;
    void HideHintWindow() override;
    // The shape whose hint shows now (cleared when that shape goes).
    TQVShape* HintOwner() const { return FHintOwner; }
    void setHintOwner(TQVShape* value) override { FHintOwner = value; }

    // Sends a shape's message to OnNotify on the main thread: at once there;
    // from another thread it is queued (once per shape and message while it
    // waits) and delivered by the main thread's event loop in batches of at
    // most NoticeBatch messages or NoticeBatchMs milliseconds per turn,
    // unless the shape or the set has gone by then.
    void NotifyShape(uint32_t Msg, TQVShape* Shape) override;
    static constexpr int32_t NoticeBatch = 512;
    static constexpr uint32_t NoticeBatchMs = 4;
    // Messages of other threads waiting for the main thread (tests, benchmarks).
    int32_t PendingNotices();
    // The shape goes: every reference the set holds to it is cleared.
    void ForgetShape(TQVShape* Shape) override;

    // State shared with the map control.
    // While the map moves, a pass lists and draws at most this many shapes.
    int32_t MAxShapesToDraw() const { return FMAxShapesToDraw; }
    void setMAxShapesToDraw(int32_t value) { FMAxShapesToDraw = value; }
    // Lines are written with their vertices as an encoded polyline.
    bool MapSaveEncodedPolyline() const { return FMapSaveEncodedPolyline; }
    void setMapSaveEncodedPolyline(bool value) { FMapSaveEncodedPolyline = value; }
    // The map may be dragged (off while a shape is pressed).
    bool MapDraggable() const { return FMapDraggable; }
    void setMapDraggable(bool value) { FMapDraggable = value; }
    // The view moves (pan, zoom effect): passes are cut short and thinned.
    bool isMoving() const override { return FIsMoving; }
    void setIsMoving(bool value) { FIsMoving = value; }
    // The map's last frame drew every tile slot: vector-tile groups of
    // another zoom may go.
    bool ScreenComplete() const { return FScreenComplete; }
    void setScreenComplete(bool value) { FScreenComplete = value; }
    // Something drawn changed since the last drawing pass began.
    bool Changed() const { return FChanged; }
    void MarkChanged() override { FChanged = true; }
    // Shapes listed by the draw-list pass under way or last ended.
    int32_t DrawCount() const { return FDrawCount; }
    // A drawing pass runs.
    bool InDraw() const { return FInDraw; }
    // The folder (or web address) relative names of a loaded file start from.
    const QString& BaseDir() const { return FBaseDir; }
    void setBaseDir(const QString& value) { FBaseDir = value; }
    // The shape drawn last, above every group (nil: none).
    TQVShape* ShapeBringToFront() const { return FShapeBringToFront; }
    void setShapeBringToFront(TQVShape* value) override { FShapeBringToFront = value; }
    // The hovered and the dragged shape (setShapeHover, setShapeDrag).
    TQVShape* ShapeHover() const { return FShapeHover; }
    TQVShape* ShapeDrag() const override { return FShapeDrag; }
    // The shape is taken off the map: it is no longer brought to front nor
    // hovered (its look is not given back), and no longer dragged (its
    // group forgets it too).
    void LetGoOf(const TQVShape* shape) override;
    // The shape goes (or, DropPointerShapesOf, every shape of the group):
    // the hover and the drag let go of it, its look not given back.
    void DropPointerShape(const TQVShape* shape) override;
    void DropPointerShapesOf(const TQVShapeGroupHost* group) override;

    // Events the map control wires.
    const TNotifyEvent& OnRePaint() const { return FOnRePaint; }
    void setOnRePaint(TNotifyEvent value) { FOnRePaint = std::move(value); }
    const TOnNotify& OnNotify() const { return FOnNotify; }
    void setOnNotify(TOnNotify value) { FOnNotify = std::move(value); }
    const TOnRoutePath& OnRoutePath() const { return FOnRoutePath; }
    void setOnRoutePath(TOnRoutePath value) { FOnRoutePath = std::move(value); }
    const TNotifyEvent& OnTraffic() const { return FOnTraffic; }
    void setOnTraffic(TNotifyEvent value) { FOnTraffic = std::move(value); }
    const TNotifyEvent& OnShapePathChange() const override { return FOnShapePathChange; }
    void setOnShapePathChange(TNotifyEvent value) { FOnShapePathChange = std::move(value); }
    const TNotifyEvent& OnCloseInfoWindow() const override { return FOnCloseInfoWindow; }
    void setOnCloseInfoWindow(TNotifyEvent value) { FOnCloseInfoWindow = std::move(value); }
    const TOnLoadShapes& OnLoadShapes() const { return FOnLoadShapes; }
    void setOnLoadShapes(TOnLoadShapes value) { FOnLoadShapes = std::move(value); }
    const TOnHotSpot& OnHotSpot() const override { return FOnHotSpot; }
    void setOnHotSpot(TOnHotSpot value) { FOnHotSpot = std::move(value); }
    const TOnAddShapeToView& OnAddShapeToView() const { return FOnAddShapeToView; }
    void setOnAddShapeToView(TOnAddShapeToView value) { FOnAddShapeToView = std::move(value); }
    const TOnCreateJSONPoint& OnCreateJSONPoint() const { return FOnCreateJSONPoint; }
    void setOnCreateJSONPoint(TOnCreateJSONPoint value) { FOnCreateJSONPoint = std::move(value); }

private:
    friend class TQVShapes;
    friend class TQVNativeRoutePath;
    friend class TQVShapeScan;
    // The groups written to the whole-map text, in list order.
    std::vector<TQVShapes*> SerialisedGroups() const;
    // The same, each with its alive token (a save serves events while a
    // group's GeoJSON worker ends, and a group may go meanwhile).
    struct TSavedGroup {
        TQVShapes* Group;
        std::shared_ptr<const std::atomic<bool>> Alive;
    };
    std::vector<TSavedGroup> SavedGroups() const;
    // The whole-map text written to a file line by line (SaveToFile).
    bool WriteTxtFile(const QString& fileName) const;
    // The zoom-out rule of vector-tile groups.
    void ApplyZoomOut(TQVShapes* group);
    // A removed group: recycled, or freed (later, when the set is drawing).
    void Retire(std::unique_ptr<TQVShapes> group);
    // The group's shapes leave the vector-tile draw list; the group leaves
    // the z-ordered list.
    void ForgetGroupShapes(TQVShapes* group);
    void ForgetGroup(TQVShapes* group);
    // A loader worker done with its group (its thread is ending); those
    // already ended are joined now.
    void KeepEndedLoader(std::unique_ptr<TShapesLoader> loader);
    QString RouteOptions();
    void DrawShape(TQVShape* shape);
    // Steps 2 and 3 of the draw-list pass over this set's groups: each
    // group's draw list is built only when prepareGroups; false when the
    // time budget at rest cut it short.
    bool CollectDrawLists(bool prepareGroups);
    // The same from group FPart.Collect on when given a slice, which may
    // run out: paused then, FPart.Collect the group to go on with.
    bool CollectDrawLists(bool prepareGroups, uint32_t start, const TDrawSlice* slice, bool& paused);
    // The end of the draw-list pass: the lists sorted (at rest), a repaint
    // asked when the budget cut it short.
    bool FinishDrawLists(bool complete);
    // The steps of a pass from where FPart stands; true when it has ended.
    bool DrawSteps(const TDrawSlice& slice);
    // The branches of a secondary view (uqvNativeShape_master.cpp).
    bool MasterShapesToDraw();
    void MasterDraw();
    TQVShape* MasterShapeByHover(int32_t iX, int32_t iY);
    // The visible hint under the point, when its shape takes clicks.
    TQVShape* HintHit(int32_t iX, int32_t iY) const;
    // The last steps of a hit: a private shape gives the shape it stands
    // for, which becomes the hovered shape (no hover: no drag either).
    TQVShape* HoverResult(TQVShape* result);
    // Fills FMasterShapeList from the master, inside a master update.
    void CollectMasterShapes();
    // The master's shape goes: this view forgets it.
    void ForgetMasterShape(TQVShape* Shape);
    // Runs step with the master locked and its update counter raised.
    template <class Step> void WithMasterHeld(Step step);

    // The style sheet seen by the shapes through TQVStyleSheetLink.
    class TStyleLink : public TQVStyleSheetLink {
    public:
        explicit TStyleLink(TQVCartoStyles* styles)
            : FSheet(styles)
        {
        }
        uint32_t TimeChanged() const override { return FSheet->TimeChanged(); }
        void SetStyle(TQVShape* shape) override
        {
            if (!shape)
                return;
            TQVShapeStyleTarget target(*shape);
            FSheet->SetStyle(&target);
        }
        void UpdateStylesZoom() override { FSheet->UpdateStylesZoom(); }

    private:
        TQVCartoStyles* FSheet;
    };

    // The state behind the accessors above.
    int32_t FMAxShapesToDraw = 4000;
    bool FMapSaveEncodedPolyline = true;
    bool FMapDraggable = true;
    bool FIsMoving = false;
    bool FScreenComplete = false;
    bool FChanged = false;
    int32_t FDrawCount = 0;
    bool FInDraw = false;
    QString FBaseDir;
    TQVShape* FShapeBringToFront = nullptr;
    TQVShape* FShapeHover = nullptr;
    TQVShape* FShapeDrag = nullptr;
    TQVShape* FHintOwner = nullptr;
    TNotifyEvent FOnRePaint;
    TOnNotify FOnNotify;
    TOnRoutePath FOnRoutePath;
    TNotifyEvent FOnTraffic;
    TNotifyEvent FOnShapePathChange;
    TNotifyEvent FOnCloseInfoWindow;
    TOnLoadShapes FOnLoadShapes;
    TOnHotSpot FOnHotSpot;
    TOnAddShapeToView FOnAddShapeToView;
    TOnCreateJSONPoint FOnCreateJSONPoint;

    // Declared before the groups, so it outlives every shape.
    std::unique_ptr<TQVCartoStyles> FStyles = std::make_unique<TQVCartoStyles>(this);
    TStyleLink FStyleLink { FStyles.get() };
    std::recursive_mutex FCritSect;
    mutable std::recursive_mutex FListLock;
    // Lower-cased name -> group, in order of creation; FNames finds an
    // entry by its name at once (a map of thousands of groups looked each
    // one up among all before it). Both change together, under FListLock.
    std::vector<std::pair<QString, std::unique_ptr<TQVShapes>>> FList;
    QHash<QString, TQVShapes*> FNames;
    TQVCanvas* FQVCanvas;
    TObject* FParent;
    TQVWorldInfo* FWorld;
    TNotifyEvent FEvent;
    TNotifyEvent FOnLoad;
    TOnShapeMove FOnMove;
    TQVShapesGroup* FMasterGroup = nullptr;
    TQVShapes* FMasterShapes = nullptr;
    // FMasterShapeList: the master's shapes in this view's area (references,
    // dropped when the master forgets a shape). FViewSets: the sets whose
    // master this set is.
    std::vector<TQVShape*> FMasterShapeList;
    std::vector<TQVShapesGroup*> FViewSets;
    TQVShapes* FHintShapes = nullptr;
    TQVGeoLocalise* FGeoLocalise = nullptr;
    TQvNotify* FNotify = nullptr;
    TQVStyleSheetLink* FStyleSheet = &FStyleLink;
    QString FLocale;
    // Changed under FCritSect; read without it, also by loader workers.
    std::atomic<int32_t> FBeginUpdate { 0 };
    bool FTrafficLayer = false;
    // FPausing: this set asks the image thread to hold (counted with the
    // other sets' asks).
    bool FPausing = false;
    bool FisLoading = false;
    // FSerializeGroup: a whole-map text is being read. FCancelLoad: a load
    // handler asked to stop. FLoadingFile: LoadFromFile runs (its pumping
    // may call it again: refused).
    bool FSerializeGroup = false;
    bool FCancelLoad = false;
    bool FLoadingFile = false;
    // FReadingMap: a whole-map text is being read (ReadMapFile).
    bool FReadingMap = false;
    // FZOrderHolds: reads under way that put z-order maintenance off (a
    // group's text makes a group per line with vertex texts, each setting
    // its z-order); FZOrderStale: UpdateZIndexShapes was asked meanwhile.
    friend class TQVZOrderHold;
    int32_t FZOrderHolds = 0;
    bool FZOrderStale = false;
    std::unique_ptr<TQVSelectedShapesList> FSelectedShapes; // on first use
    std::unique_ptr<TEditShapePOI> FEditShapePOI; // on first use
    // The scans under way, told of every shape that goes.
    std::vector<TQVShapeScan*> FScans;
    // Messages of shapes changed on another thread, waiting for the main
    // thread (under FPendingLock); FPendingPosted: a delivery is already
    // posted. A delivery hands over one batch and posts the next, so the
    // timers and paints of the map run between batches.
    void PostPendingDelivery();
    void DeliverPendingNotifications();
    std::mutex FPendingLock;
    TQVShapeNotices FPendingNotify;
    bool FPendingPosted = false;
    // A pass drawn in parts: where it stands and what its next part needs.
    enum class TPartStep : uint8_t { Collect, FirstDraw, Groups, Front };
    struct TDrawPartState {
        bool Pending = false; // stopped at the end of a part; the next part goes on
        TPartStep Step = TPartStep::Collect;
        uint64_t Frame = 0; // the pass's number (FPartFrames)
        bool Whole = true; // the draw-list pass found every group's whole list so far
        size_t Collect = 0; // next group of FList the draw-list pass looks at
        size_t First = 0; // next shape of FShapesFirstDraw
        size_t Group = 0; // next group of FZIndexShapes
        size_t Shape = 0; // next shape of its draw list (its count: its clusters)
        uint32_t CollectMs = 0; // time the parts so far spent on draw lists
        uint32_t DrawMs = 0; // ... on drawing
        uint32_t GroupMs = 0; // ... on drawing the group at hand
        uint64_t Changes = 0; // FDrawChanges when the last part ended
        uint32_t StyleTime = 0; // the style sheet's stamp then
    };
    TDrawPartState FPart;
    uint64_t FPartFrames = 0;
    std::atomic<uint64_t> FDrawChanges { 0 };
    // Draw lists of the last pass: vector-tile shapes by shape order, the
    // other drawable groups by z-order.
    std::vector<TQVShape*> FShapesFirstDraw;
    std::vector<TQVShapes*> FZIndexShapes;
    // Removed groups kept for reuse (at most MaxRecycledShapes).
    std::vector<std::unique_ptr<TQVShapes>> FRecycleShapes;
    // Groups removed while the set draws or steps animations, retired when
    // the pass ends.
    std::vector<std::unique_ptr<TQVShapes>> FDeadGroups;
    // FEndedLoaders: loader workers done with their group whose thread is
    // not joined yet (a worker's last hand-over may remove its group).
    std::vector<std::unique_ptr<TShapesLoader>> FEndedLoaders;
    // The route paths the set made and their callers have not freed: a
    // caller frees one by deleting it (it leaves this list), the set frees
    // the rest when it goes.
    std::vector<std::unique_ptr<TQVNativeRoutePath>> FQVRoutePathList;
    // Route requests waiting for the one in progress (FFindingAddress).
    QStringList FASyncAdress;
    bool FFindingAddress = false;
    // FLastTrafficSearch: tick of the last traffic request; isTraffic: one is pending.
    uint32_t FLastTrafficSearch = 0;
    bool isTraffic = false;
    // FStopAnim: Clear runs (animation counting gives 0).
    bool FStopAnim = false;
    // FInAnimation: a stepping pass runs; groups its handlers remove wait
    // in FDeadGroups until it has ended, as during a drawing pass.
    bool FInAnimation = false;
    // FAnimationsInView: the last stepping pass found a running animation
    // on a shape in view.
    bool FAnimationsInView = false;
    // Cleared when the set goes: a posted delivery then does nothing.
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

// A view of a set's groups in order of creation: Count, getShapes (nil
// outside the list) and range-for.
class TQVGroupShapesList {
public:
    explicit TQVGroupShapesList(const TQVShapesGroup* list)
        : FList(list)
    {
    }
    int32_t Count() const { return FList ? FList->GroupCount() : 0; }
    TQVShapes* getShapes(int32_t index) const { return FList ? FList->GroupAt(index) : nullptr; }

    class Iterator {
    public:
        Iterator(const TQVGroupShapesList* list, int32_t index)
            : FOwner(list)
            , FIndex(index)
        {
        }
        TQVShapes* operator*() const { return FOwner->getShapes(FIndex); }
        Iterator& operator++()
        {
            ++FIndex;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return FIndex != other.FIndex; }

    private:
        const TQVGroupShapesList* FOwner;
        int32_t FIndex;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Count()); }

private:
    const TQVShapesGroup* FList;
};

// The set's update held open for a scope, however the scope is left:
// nothing draws, clusters, hit-tests or animates meanwhile, and the closing
// EndUpdate asks for one repaint.
class TQVShapesGroupUpdate {
public:
    explicit TQVShapesGroupUpdate(TQVShapesGroup* set)
        : FSet(set)
    {
        FSet->BeginUpdate();
    }
    ~TQVShapesGroupUpdate()
    {
        if (FSet)
            FSet->EndUpdate();
    }
    TQVShapesGroupUpdate(const TQVShapesGroupUpdate&) = delete;
    TQVShapesGroupUpdate& operator=(const TQVShapesGroupUpdate&) = delete;
    // The set went: there is no update left to end.
    void Forget() { FSet = nullptr; }

private:
    TQVShapesGroup* FSet;
};

// Puts the set's z-order maintenance off for its life (a read of a text);
// the last hold to end lists and sorts the groups once when it was asked
// meanwhile. A set that went meanwhile is left alone.
class TQVZOrderHold {
public:
    explicit TQVZOrderHold(TQVShapesGroup* set)
        : FSet(set)
        , FAlive(set ? set->AliveToken() : nullptr)
    {
        if (FSet)
            ++FSet->FZOrderHolds;
    }
    ~TQVZOrderHold()
    {
        if (!FSet || !*FAlive || --FSet->FZOrderHolds > 0 || !FSet->FZOrderStale)
            return;
        FSet->FZOrderStale = false;
        FSet->UpdateZIndexShapes();
    }
    TQVZOrderHold(const TQVZOrderHold&) = delete;
    TQVZOrderHold& operator=(const TQVZOrderHold&) = delete;

private:
    TQVShapesGroup* FSet;
    std::shared_ptr<const std::atomic<bool>> FAlive;
};

// Orders of drawing: shapes by their order key (ties by kind), groups by z-order.
int32_t CompareShapeZOrder(const TQVShape* A, const TQVShape* B);
int32_t CompareShapesZIndex(const TQVShapes* A, const TQVShapes* B);

inline TQVGroupShapesList TQVShapesGroup::GroupList() const { return TQVGroupShapesList(this); }
