// One named group of shapes (TQVShapes): the five typed lists with the
// group's z-order, zoom range, visibility, update counting, bounds and hints.
#pragma once

#include "uqvNativeShape_cluster.h"
#include "uqvNativeShape_geojson.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_lists_lines.h"
#include "uqvNativeTileServer_vectorgroups.h"

#include "qvThreads.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/* A group is made by its set on the first request for its name (or taken
   back from the set's recycled groups) and lives until the set frees it.
   Loading (FisLoading): a worker fills it; drawing, hit testing, clearing
   and removal leave it alone until the worker has finished or been aborted.
   Removed while the set draws or steps animations (FRemoved): it is no
   longer drawn nor stepped, and it is cleared and recycled or freed once the
   pass has ended. */
class TThreadShapesgeoJson;
class TQVMapDataFile;
class TQVMapFileWriter;
class TThreadShapesConvert;
class TShapesLoader;
class TDrawListBudget;

// One part of a frame whose shapes are drawn in parts: when the part began,
// how long it may run (Ms 0: no limit) and which frame it belongs to (each
// frame drawn in parts has a number of its own, never 0).
struct TDrawSlice {
    uint32_t Start = 0;
    uint32_t Ms = 0;
    uint64_t Frame = 0;
    // The part has run its time: the pass stops after the shape at hand.
    bool Over() const { return Ms > 0 && GetTickCountMs() - Start >= Ms; }
};

class TQVShapes final : public TObject, public TQVGeoBounds, public TVectorTileGroup, public TQVShapeGroupHost {
public:
    TQVShapes(TQVShapesGroup* owner, const QString& name);
    ~TQVShapes() override;
    TQVShapes(const TQVShapes&) = delete;
    TQVShapes& operator=(const TQVShapes&) = delete;

    // Defaults, also for a group the set takes back into use.
    void Init();
    void Lock() { CritSect.lock(); }
    void UnLock() { CritSect.unlock(); }
    // The group's lock, for RAII guards: held while a list of the group
    // grows, so the main thread may count a loading group's shapes.
    std::recursive_mutex& GroupLock() override { return CritSect; }

    const QString& Name() const override { return FName; }
    TQVShapesGroup* Owner() const { return FOwner; }
    // What the group's shapes see of it (uqvNativeShape_host.h).
    TQVShapes* AsGroup() override { return this; }
    TObject* AsSender() override { return this; }
    TQVShapeSetHost* SetHost() const override;
    const TOnShapeMove& MoveHandler() const override { return OnMove; }
    const TOnShapeLocation& LocationHandler() const override { return OnShapeLocation; }
    // The map control, nil when the set has none or the group is going.
    TObject* ParentControl() const override;
    TQVWorldInfo* World() const;

    TQVShapeInfoWindowList* InfoWindows() const { return FInfoWindows.get(); }
    TQVShapePOIList* Pois() const override { return FPois.get(); }
    TQVShapeMarkerList* Markers() const override { return FMarkers.get(); }
    TQVShapeLineList* Lines() const { return FLines.get(); }
    TQVShapePolygoneList* Polygones() const override { return FPolys.get(); }

    int32_t Count();
    TQVShapePOI* AddPoint(double Lat, double Lng, TAlphaColor Color, int32_t Size, int32_t BSize);
    void fitBounds();
    void getBounds();
    void UpdateBounds();
    bool ShowOnMap();
    void ClearNoOnMap() { }
    void Clear() override;
    // Takes the group off the map: it is marked loading (nothing draws or
    // hits it), then the set removes it, at once or, while a worker still
    // fills it, once that worker has been aborted and has ended. The
    // default and the hint group stay.
    void Remove();
    int32_t TopZindex() const;
    void FreeTempCache();
    bool Ready() const override { return !FisLoading; }
    // Loading: its worker is filling it.
    bool isLoading() const override { return FisLoading; }
    // The group is being freed (its shapes are going).
    bool isDestroying() const override { return FDestroying; }
    void setLoading(bool value);
    // False from the moment the group starts to go: a load that serves
    // events or calls handlers keeps a copy and touches nothing of the
    // group once it reads false.
    std::shared_ptr<const std::atomic<bool>> AliveToken() const { return FAlive; }
    // A text is being read into the group on the main thread.
    bool ReadingText() const { return FReadingText; }
    // A removal or a Clear asked while a text was read: the read stops at
    // its next look and the group is removed or cleared when it ends.
    bool ReadGivenUp() const { return FRemoveWhenLoaded || FClearWhenRead; }

    // ---- GeoJSON loading (uqvNativeShape_group_geojson.cpp).
    // The group's vector-tile parser; its worker fills the group with it.
    TGeoJSONGeometryParser* GeoJSONParser() const { return FGeoJSONParser.get(); }
    // The GeoJSON setter: the text goes to the group's worker, started (and
    // the group marked as loading) when none runs.
    void setToGeoJSon(const QString& value) { AddGeoJSON(TGeoJSONEntry::FromText(value)); }
    void AddGeoJSON(TGeoJSONEntry entry);
    // The running worker, nil when none.
    TThreadShapesgeoJson* GeoJSONWorker() const { return FGeoJSONWorker.get(); }
    // Removal asked while the worker ran: the worker is aborted, the group
    // hidden, and it is removed once the worker has ended.
    void MarkForRemoval();
    bool RemoveWhenLoaded() const { return FRemoveWhenLoaded; }
    // The worker's last step on the main thread: the group hands it to the
    // set (which joins its thread) and is no longer loading.
    void GeoJSONWorkerDone(TThreadShapesgeoJson* worker);

    // ---- Text forms.
    // The component's own text of the group's lists (uqvNativeShape_group_text.cpp).
    QString ToTxt() const;
    void setToTxt(const QString& value);
    // The same from a text indexed already (off the main thread); as
    // ReadSections.
    bool ReadText(const TQVMapDataFile& file);
    // The group's sections under a given prefix (the whole map writes the
    // group's name and "."); empty when the group is not serialised.
    QString SectionsText(const QString& prefix) const;
    // The same sections as lines of a file, record by record; the number
    // of records written (0: no section).
    int32_t WriteSections(TQVMapFileWriter& out, const QString& prefix) const;
    // Appends the shapes of the sections under the prefix to the lists;
    // the set's whole-map reader indexes its text once for all groups.
    // False when the read did not run to its end: refused (another read
    // of the group under way), given up (removed or cleared meanwhile) or
    // the group went (freed with its set or map: nothing of it may be
    // touched then); a load handler's cancel still counts as a read.
    bool ReadSections(const TQVMapDataFile& file, const QString& prefix);
    // A file or web address of any kind read into the group ("#GENERIC#"
    // before the text); false when it yields no text. (The vector-tile
    // LoadFromFile below keeps the tile server's road.)
    bool LoadShapesFromFile(const QString& fileNameOrUrl);
    // The group written in the kind its file name asks for; false, nothing
    // written, when that form yields no text.
    bool SaveToFile(const QString& fileName);
    // Export (uqvNativeShape_export_group.cpp).
    QString ToGpx() const;
    QString ToKml() const;
    QString ToGeoJSon() const;
    // Import through the GPX and KML loader workers (uqvNativeShape_loader_convert.cpp).
    void setToGpx(const QString& value);
    void setToKml(const QString& value);
    // Folder against which the KML setter completes relative picture
    // references (the folder of the file the text came from).
    QString BaseDir;
    // A GeoJSON worker or a conversion still works for the group, or a
    // file or text is being read into it.
    bool HasLoaders() const { return FGeoJSONWorker || !FConvertWorkers.empty() || FReadingFile || FReadingText; }
    int32_t ConvertWorkerCount() const { return int32_t(FConvertWorkers.size()); }
    // The conversion's hand-over: the group hands the worker to the set.
    void ConvertWorkerDone(TThreadShapesConvert* worker);
    // No conversion hands over any more; Join also waits for their threads.
    void CancelConvertWorkers();
    void AbortConvertWorkers();
    void JoinConvertWorkers();

    // ---- What the tile server sees of a vector-tile group.
    int32_t ShapeCount() const override { return const_cast<TQVShapes*>(this)->Count(); }
    void PrepareForTile(int32_t z) override;
    void LoadFromStream(const QByteArray& geojson) override { FGeoJSONParser->LoadFromStream(geojson); }
    // A tile is loaded once: a group that holds shapes or is being filled
    // takes no second file.
    void LoadFromFile(const QString& path) override;

    // Drawing and hit testing (uqvNativeShape_draw.cpp, _hit.cpp).
    // Builds the draw list; its count (0 while drawing, updating or loading).
    // The pass is bounded, counted from passStart: it looks at most at
    // MaxShapesPerPass shapes (half while moving) and stops once the set's
    // collecting time is spent; the next pass over the same view goes on
    // where it stopped, keeping what it found (DrawListIncomplete until then).
    // Given a slice, the pass also stops once the slice has run out
    // (DrawListSliceStop), and the next part of the same frame goes on
    // where it stopped.
    int32_t PrepareShapesToDraw(uint32_t passStart = GetTickCountMs(), const TDrawSlice* slice = nullptr);
    // The last draw-list pass stopped before the end of the lists.
    bool DrawListIncomplete() const { return FDrawList.Incomplete; }
    // It stopped because its part of the frame ran out of time.
    bool DrawListSliceStop() const { return FDrawList.SliceStop; }
    // Returns where a pass in parts goes on in the list (its count when done).
    int32_t AddListToDraw(TQVShapeList* list, int32_t from, TDrawListBudget* budget);
    // Appends the shapes on the map to target (vector-tile groups); their number.
    int32_t AddShapesToList(std::vector<TQVShape*>& target);
    void AddListToList(TQVShapeList* list, std::vector<TQVShape*>& target);
    // Draws the draw list; the last index drawn.
    int32_t Draw();
    // What one call of DrawPart did: the group does not draw now
    // (updating, loading, drawing or removed), its part ran out of time,
    // or the group is drawn (to the end of its list or of its budget).
    enum class TDrawStep : uint8_t { Skipped, Paused, Done };
    // Draws the draw list from index next on, then the clusters, within
    // the group's budget counted from start; with a slice it stops after a
    // shape once the slice has run out, next being where it goes on (the
    // list's count: the clusters are left).
    TDrawStep DrawPart(size_t& next, uint32_t start, const TDrawSlice* slice);
    TQVShape* ShapeByHover(int32_t x, int32_t y);
    // ---- Clusters (clusters/uqvNativeShape_cluster_group.cpp).
    TQVClusterManager* ClusterManager() const { return FClusterManager.get(); }
    // The clusters of the last draw-list pass (two members or more).
    TQVClusterList* Clusters() const { return FClusters.get(); }
    // The cluster under the point (nil while updating); it becomes the
    // hovered cluster, raising OnMouseOverCluster on every hit.
    TQVCluster* HoverCluster(int32_t x, int32_t y);
    // The cluster the last hover test found under the pointer, nil when none.
    TQVCluster* HoveredCluster() const { return FClusterManager->HoverCluster(); }
    // Empties the cluster list; every reference to its clusters goes with
    // it (the hovered cluster among them).
    void ClearClusters();
    const std::vector<TQVShape*>& ShapesDraw() const { return FShapesDraw; }
    // The shape goes: it leaves the draw list.
    void ForgetDrawn(TQVShape* shape);
    bool Removed() const override { return FRemoved; }
    bool Clearing() const { return FClearing; }

    void BeginUpdate() override;
    void EndUpdate() override;
    void DecEndUpdate() override;
    bool isBeginUpdate() const override { return FBeginUpdate.load() > 0; }
    int32_t UpdateCount() const override { return FBeginUpdate.load(); }
    // The lists' update handler: repaints unless an update counter is open.
    void DoUpdate(TObject* sender);
    void Changed();
    bool Modified() const override { return FModified; }
    void setModified(bool value) override;

    bool Visible() const override;
    void setVisible(bool value) override;
    int32_t ZIndex() const override { return FZindex; }
    void setZIndex(int32_t value) override;
    uint8_t MinZoom() const { return FMinZoom; }
    void setMinZoom(uint8_t value);
    uint8_t MaxZoom() const { return FMaxZoom; }
    void setMaxZoom(uint8_t value);
    bool ShowsAtZoom(uint8_t zoom) const override
    {
        return (FMinZoom == 0 || FMinZoom <= zoom) && (FMaxZoom == 0 || FMaxZoom >= zoom);
    }
    bool Clusterable() const { return FClusterable; }
    void setClusterable(bool value);
    bool Serialize() const override { return FSerialize; }
    void setSerialize(bool value) override { FSerialize = value; }
    bool Clickable() const override { return FClickable; }
    void setClickable(bool value) override { FClickable = value; }
    bool ShowHint() const { return FShowHint; }
    void setShowHint(bool value) { FShowHint = value; }
    uint32_t DelayHint() const { return FDelayHint; }
    void setDelayHint(uint32_t value) { FDelayHint = value; }
    bool IsMoving() const override { return FIsMoving; }
    void setIsMoving(bool value) { FIsMoving = value; }
    TQVShape* ShapeDrag() const override { return FShapeDrag; }
    void setShapeDrag(TQVShape* value) override { FShapeDrag = value; }
    TQVShape* ShapeHover() const override { return FShapeHover; }
    // Hover: the old shape's hint hides, the new shape's hint shows.
    void setShapeHover(TQVShape* value) override;

    // Animated shapes (changed and stepped under the set's lock).
    void AddAnimated(TQVShape* shape) override;
    void RemoveAnimated(TQVShape* shape) override;
    int32_t AnimationCount();
    // One stepping pass of the group's animations: what it changed in view.
    TAnimationPass AnimateShapes();

    int32_t Tag = 0;
    TObject* Data = nullptr;
    bool RemoveIfZoomOut = false;
    // Kept from external Clear of the set (the hint group).
    bool ProtectToExternClear = false;
    // InDraw: the group is drawing.
    bool InDraw = false;

    // The set's update event, given when the group is made.
    const TNotifyEvent& OnUpdate() const { return FOnUpdate; }
    TNotifyEvent OnLoad;
    TOnShapeMove OnMove;
    TOnShapeLocation OnShapeLocation;

private:
    friend class TQVShapesGroup;
    friend class TThreadShapesConvert;
    void ShowShapeHint(TQVShape* shape);
    // A worker done with the group goes to the set, which joins its thread:
    // its last hand-over may remove the group.
    void HandOffLoader(std::unique_ptr<TShapesLoader> loader);
    // The group's GeoJSON worker is done: waiting conversions try again.
    void WakeConvertWorkers();

    // FShapesDraw: the shapes on the map after the last draw-list pass, in
    // shape order.
    std::vector<TQVShape*> FShapesDraw;
    // What a draw-list pass in parts needs to go on: the view and the group
    // it began on (Stamp), where it stopped (List, Index: the list in draw
    // order and the shape in it; List -1 while the shapes' looks are
    // still being brought up to date), whether it stopped, whether it went
    // on over several paints (Split), and whether the list such a pass
    // found whole is kept: found again at each paint, it would be cut again
    // (Kept, while view and group stay as they were).
    // A pass that ran out of its part of a frame drawn in parts stopped
    // at its slice (SliceStop) in that frame (SliceFrame): Styled counts the
    // shapes whose looks it brought up to date, Looked the shapes the pass
    // looked at; the next part of the frame goes on with both.
    struct TDrawListState {
        std::vector<double> Stamp;
        int32_t List = -1;
        int32_t Index = 0;
        bool Incomplete = false;
        bool Split = false;
        bool Kept = false;
        bool SliceStop = false;
        uint64_t SliceFrame = 0;
        int64_t Styled = 0;
        int64_t Looked = 0;
    };
    TDrawListState FDrawList;
    // FChangeCount: counts the changes told by setModified(true).
    uint64_t FChangeCount = 0;
    // The bounds of the five lists, for their view tests.
    void TakeListBounds();
    // The view and group a pass in parts must find unchanged to go on.
    std::vector<double> DrawListStamp() const;
    // FDrawUnsorted: a shape came into the draw list before one it is drawn
    // after; the list needs sorting.
    bool FDrawUnsorted = false;
    // FRemoved: the set removed it during a drawing or animation pass.
    bool FRemoved = false;
    // FClearing: every shape is going; the draw lists were emptied first.
    bool FClearing = false;
    // ---- Clustering of a draw-list pass.
    // Clears the clusters and decides whether this pass clusters.
    void StartClustering();
    // The shape on the map meets the clusters: false when it does not go to
    // the draw list (it joined a cluster, or a handler cancelled the join).
    bool ClusterShape(TQVShape* shape);
    // The draw list's entries of joined first members go; clusters of one
    // member are deleted.
    void FinishClustering();
    // A cluster's first member leaves the draw list (its entry is emptied
    // and the list compacted once at the end of the pass).
    void DropFirstItem(TQVCluster* cluster);
    void DrawClusters();
    // The first cluster whose rectangle holds the point.
    TQVCluster* ClusterAt(int32_t x, int32_t y) const;
    struct TClusterPass {
        // Active: this pass clusters (the group is clusterable, the zoom in
        // range, the clusters were not cleared meanwhile).
        bool Active = false;
        int32_t JoinDistance = 0;
        int32_t DiscSize = 0;
        // Holes: emptied entries of the draw list.
        size_t Holes = 0;
        // Current: the shape being clustered; nil once a handler freed it.
        TQVShape* Current = nullptr;
        // Asked: the cluster a handler is asked to join; nil once freed.
        TQVCluster* Asked = nullptr;
    };
    TClusterPass FClusterPass;
    TQVClusterGrid FClusterGrid;
    // FClusterGeneration: counts the clusters freed, so a walk over the
    // list notices a handler that freed one.
    uint64_t FClusterGeneration = 0;
    // A cluster is freed: nothing may refer to it afterwards.
    void ForgetCluster(TQVCluster* cluster);
    // FLastDrawn: the shape appended last to the draw list in this pass.
    TQVShape* FLastDrawn = nullptr;
    // The manager outlives the list: freeing a cluster asks it.
    std::unique_ptr<TQVClusterManager> FClusterManager;
    std::unique_ptr<TQVClusterList> FClusters = std::make_unique<TQVClusterList>();

    std::recursive_mutex CritSect;
    TQVShapesGroup* FOwner;
    TNotifyEvent FOnUpdate;
    QString FName;
    std::unique_ptr<TQVShapeInfoWindowList> FInfoWindows;
    std::unique_ptr<TQVShapePOIList> FPois;
    std::unique_ptr<TQVShapeMarkerList> FMarkers;
    std::unique_ptr<TQVShapeLineList> FLines;
    std::unique_ptr<TQVShapePolygoneList> FPolys;
    int32_t FZindex = 0;
    // 0 means no limit.
    uint8_t FMinZoom = 2;
    uint8_t FMaxZoom = 25;
    std::vector<TQVShape*> FShapesAnim;
    // FIsMoving: the map moved at the last draw-list pass.
    bool FIsMoving = false;
    // FModified: something changed that the next paint must show.
    bool FModified = false;
    bool FSerialize = true;
    bool FClickable = true;
    bool FVisible = true;
    // Read by the group's workers while the main thread sets it.
    std::atomic<bool> FisLoading { false };
    bool FShowHint = true;
    // Changed under CritSect; read without it by the main thread while the
    // group's worker holds an update open.
    std::atomic<int32_t> FBeginUpdate { 0 };
    TQVShape* FShapeDrag = nullptr;
    TQVShape* FShapeHover = nullptr;
    bool FClusterable = false;
    // Milliseconds a hint stays when its shape gives none.
    uint32_t FDelayHint = 2000;
    std::unique_ptr<TGeoJSONGeometryParser> FGeoJSONParser;
    // FGeoJSONWorker: the worker filling the group (its thread runs until
    // joined by the group or, once done, by the set).
    std::unique_ptr<TThreadShapesgeoJson> FGeoJSONWorker;
    // FConvertWorkers: the GPX and KML conversions under way for the group.
    std::vector<std::unique_ptr<TThreadShapesConvert>> FConvertWorkers;
    // FEndedLoaders: workers done with a group that has no set, joined
    // when the group goes.
    std::vector<std::unique_ptr<TShapesLoader>> FEndedLoaders;
    // FRemoveWhenLoaded: removed while loading; the worker's end removes it.
    bool FRemoveWhenLoaded = false;
    // FReadingFile: LoadShapesFromFile reads its file off the main thread
    // (a removal meanwhile waits for its end, as for a worker's).
    bool FReadingFile = false;
    // FDestroying: the group is going; it no longer reaches the map.
    bool FDestroying = false;
    // FReadingText: a text is being read into the lists (ReadSections; its
    // list readers serve events and call the load handler).
    bool FReadingText = false;
    // FClearWhenRead: Clear was asked while a text was read; done at its end.
    bool FClearWhenRead = false;
    // FGeoJSONAfterRead: GeoJSON given while a text was read, for the worker
    // started at its end.
    std::vector<TGeoJSONEntry> FGeoJSONAfterRead;
    // FAlive: see AliveToken.
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

// What a read that serves events or calls handlers looks at afterwards: the
// group went (freed with its set or map; nothing of it may be touched), or
// gave the read up (removed or cleared meanwhile). No group: never.
class TQVGroupReadWatch {
public:
    explicit TQVGroupReadWatch(const TQVShapes* group)
        : FGroup(group)
        , FAlive(group ? group->AliveToken() : nullptr)
    {
    }
    bool Gone() const { return FAlive && !*FAlive; }
    bool Stopped() const { return Gone() || (FGroup && FGroup->ReadGivenUp()); }

private:
    const TQVShapes* FGroup;
    std::shared_ptr<const std::atomic<bool>> FAlive;
};
