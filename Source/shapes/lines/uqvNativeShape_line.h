// The polyline shape TQVShapeLine: its vertices, drawing through two caches
// (world pixels at the current zoom, clipped screen points of the current
// view), hover test, vertex handles and its measures, encoded form, route
// and altitude exchange. The polygon (uqvNativeShape_polygon.h) derives
// from it.
#pragma once

#include "uqvMapUtil_altitude.h"
#include "uqvNativeShape_base.h"
#include "uqvNativeShape_base_build.h"
#include "uqvNativeShape_box.h"
#include "uqvNativeShape_line_picture.h"
#include "uqvNativeShape_linemath.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// How the screen points are joined.
enum TQVLineType : uint8_t { ltStraight, ltBezier };

// Lets the caller supply the handle shape of a vertex (Shape starts nil);
// without one the line makes a marker or a point of interest.
using TOnCreateShapeLinePoint = std::function<void(
    TQVShapeLine* Sender, TQVShapes* Shapes, TQVShape*& Shape, double Lat, double Lng, int32_t Index)>;

/* Path state: every change of the vertices (and of AccuracyDraw or
   AccuracyScaleZoom) sets FPathModified; DoPathChange (from Update, Draw and
   the group's update handler) clears the encoded text and the cached length
   and area, marks the world points for rebuilding, rebuilds the bounds,
   clears the flag and fires the path-change event. The world points are
   rebuilt where they are first used (a draw, ShowOnMap of a moving map,
   MaxWorldPointsCount): a file of thousands of lines read into a group pays
   for the projection and the reduction of the lines it shows, when it shows
   them. The screen points follow on the next draw: they are rebuilt when the
   path, the world points or the view (left, top, width, height) changed.

   Screen points: the segments of the kept world points clipped to a box
   around the view. A line that leaves the box and comes back is drawn as
   separate runs (FRunStarts), so nothing is drawn outside the box's edges.
   MaxDrawPoints counts the screen points, FDrawPoints those drawn
   (VisiblePercentage); hover tests only look at the drawn ones. */
// The box of the positions that are numbers (a vertex that is not one has
// no place on the map); Found is false when none is.
struct TLineVertexBox {
    bool Found = false;
    double LatSW = 0;
    double LngSW = 0;
    double LatNE = 0;
    double LngNE = 0;
};
TLineVertexBox LineVertexBox(std::span<const TLatLng> positions);

/* A line's world points computed apart from the line, on any thread: the
   line's snapshot of what they depend on (zoom, tile size, tolerance) is
   taken on the main thread, Run projects and reduces the vertices given,
   and the line takes the result only when none of it changed meanwhile
   (TakeWorldPoints). A line whose map projects through a handler of the
   library user's gives no snapshot: its points are made on the main thread.
   The box of the vertices is found on the way; the line takes it whatever
   the view did. */
class TLineWorldPointsJob {
public:
    bool Wanted() const { return FWanted; }
    void Run(std::span<const TLatLng> positions);

private:
    friend class TQVShapeLine;
    bool FWanted = false;
    bool FDone = false;
    bool FClosed = false;
    uint8_t FZoom = 0;
    int32_t FTileSize = 0;
    int32_t FMinPoints = 0;
    double FTolerance = 0;
    size_t FVertexCount = 0;
    TLineVertexBox FBox;
    std::vector<TPoint> FPoints;
    std::vector<int32_t> FIndex;
    int64_t FOriginX = 0;
    int64_t FOriginY = 0;
};

class TQVShapeLine : public TQVShape, public TAltitudeVertices, public TQVGeoBounds {
public:
    explicit TQVShapeLine(TQVShapeList* owner = nullptr);
    ~TQVShapeLine() override;
    QString ClassName() const override { return QStringLiteral("TQVShapeLine"); }
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsLine;
        return true;
    }

    // The line keeps its box in the object: every frame tests it.
    using TQVGeoBounds::NorthEastLatitude;
    using TQVGeoBounds::NorthEastLongitude;
    using TQVGeoBounds::SouthWestLatitude;
    using TQVGeoBounds::SouthWestLongitude;

    // ---- Base operations the line overrides.
    void CheckStyle() override;
    void SaveStyle() override;
    void RestoreStyle() override;
    void applyWeight(uint8_t value) override { FWeight = value; }
    void applyPenStyle(TPenStyle value) override { FPenStyle = value; }
    void setEditable(bool value) override;
    void setColor(TAlphaColor value) override;
    void setHoverColor(TAlphaColor value) override;
    void setVisible(bool value) override;
    void Update() override;
    // The snapshot for a TLineWorldPointsJob of the line's vertices (made
    // while the line's vertices are built, before the line has them).
    TLineWorldPointsJob WorldPointsJob() const;
    // Takes a job's world points when the line's vertices, view and
    // tolerance are still those it was made for; the next rebuild of the
    // world points then keeps them.
    void TakeWorldPoints(TLineWorldPointsJob& job);
    // The snapshot for a TLinePictureJob: wanted for a straight line whose
    // world points were just taken from a job, for the view and look it
    // has now. The line must stay as it is until the job has run.
    TLinePictureJob PictureJob();
    // Keeps a run job's picture for the draws that find the same screen
    // points and look.
    void TakePicture(TLinePictureJob& job);
    // Whether a prepared stroke waits for the draws that can use it.
    bool StrokePrepared() const { return FPicture != nullptr; }
    void Draw() override;
    void SetPosition(double dLat, double dLng) override;
    bool IsHover(int32_t iX, int32_t iY) override;
    bool ShowOnMap(bool isMoving) override;
    bool IsInArea(double SWALat, double SWALng, double NEALat, double NEALng) const override;
    void getBounds() override;
    // Track, LineString placemark and feature (uqvNativeShape_export_lines.cpp).
    QString ToGpx() override;
    QString ToKml() override;
    QString ToGeoJSon() override;

    // ---- The line's own virtual operations.
    virtual void ComputeWorldPoints();
    virtual void ComputeScreenPoints();
    // True when the world points form a closed ring (polygons).
    virtual bool ClosedOutline() const { return false; }
    virtual void setBorderColor(TAlphaColor value);
    virtual void setBorderSize(int32_t value);
    // Distance in metres from a position to the line and the line's nearest
    // point; -1 (outputs unchanged) for fewer than two vertices.
    virtual double PositionAndDistanceOfNearestPointTo(double LatPt, double LngPt, double& nrLatPt, double& nrLngPt);

    // ---- Vertices.
    // Appends a vertex; returns its index.
    int32_t Add(double Lat, double Lng, double Alt);
    // Latitude, longitude pairs with altitude -9999. An odd number of values
    // throws std::invalid_argument("incomplete data") and adds nothing.
    // Returns the index of the last vertex.
    int32_t Add(const std::vector<double>& dLatLngs);
    // Inserts before index (clamped to 0 .. Count).
    void Insert(int32_t index, double Lat, double Lng, double Alt);
    // An index outside 0 .. Count - 1 is ignored.
    void setPoint(int32_t index, double Lat, double Lng, double Alt);
    // An index outside 0 .. Count - 1 is ignored.
    void Delete(int32_t index);
    void Clear();
    // The path becomes exactly the pairs (vertices past them are removed;
    // altitudes of the vertices kept stay). An odd number of values throws
    // std::invalid_argument("incomplete data") and changes nothing.
    void SetPath(const std::vector<double>& dLatLngs);
    int32_t Count() const { return int32_t(FPoints.size()); }
    // The vertex's handle, made on first use and freed with its vertex (see
    // TQVPointLine). An invalid index throws std::out_of_range.
    TQVPointLine* getPoints(int32_t index) const;
    const TQVPointLines& Points() const { return FPoints; }
    void BeginUpdate() { FBeginUpdate = true; }
    void EndUpdate();

    // ---- Properties.
    uint8_t Weight() const { return FWeight; }
    void setWeight(uint8_t value);
    TPenStyle PenStyle() const { return FPenStyle; }
    void setPenStyle(TPenStyle value);
    TQVLineType LineType() const { return FLineType; }
    void setLineType(TQVLineType value);
    void setHoverBorderColor(TAlphaColor value);
    int32_t VisiblePercentage() const { return FVisiblePercentage; }
    void setVisiblePercentage(int32_t value);
    bool ShowText() const { return FShowText; }
    void setShowText(bool value);
    bool Editable() const { return FEditable; }
    double AccuracyDraw() const { return FAccuracyDraw; }
    void setAccuracyDraw(double value);
    int32_t AccuracyScaleZoom() const { return FAccuracyScaleZoom; }
    void setAccuracyScaleZoom(int32_t value);
    int32_t MinPointForUseDouglasPeucker() const { return FMinPointForUseDouglasPeucker; }
    void setMinPointForUseDouglasPeucker(int32_t value) { FMinPointForUseDouglasPeucker = value; }
    uint8_t EncodePrecision() const { return FEncodePrecision; }
    void setEncodePrecision(uint8_t value) { FEncodePrecision = value; }
    int32_t Duration() const { return FDuration; }
    void setDuration(int32_t value) { FDuration = value; }
    // Index of the end vertex of the segment under the pointer, -1 for none.
    int32_t HoverPoint() const { return FHOverSeg; }
    // Index of the last changed vertex, -1 for a change of the whole path.
    int32_t PathIndexChange() const { return FPathIndexChange; }
    TPoint LastDrawPoint() const { return FLastDrawPoint; }
    int32_t DrawPoints() const { return FDrawPoints; }
    int32_t MaxDrawPointsCount() const { return MaxDrawPoints; }
    // The kept world points, rebuilt first when a path change left them
    // pending.
    int32_t MaxWorldPointsCount() const;
    // The clipped screen points; RunStarts: the index where each drawn run begins.
    const std::vector<TPoint>& ScreenPoints() const { return XYPoints; }
    const std::vector<int32_t>& RunStarts() const { return FRunStarts; }
    // The private group of the vertex handles, made on first use (nil alone).
    TQVShapes* Shapes();
    const QString& NameShapes() const { return FNameShapes; }
    // Asks the map to fit its view to the line.
    void fitBounds();
    // Processes a pending path change (see the class comment).
    void DoPathChange();
    bool PathModified() const { return FPathModified; }
    // Rebuilds the vertex handles.
    void UpdatePointShapes();

    // ---- Measures, encoding, routes and altitudes.
    // Length in km (three decimals); per-vertex distances in whole km.
    double Distance();
    bool getLatLngFromMeter(bool SensStartEnd, int32_t lMeter, double& dLatitude, double& dLongitude, int32_t& idPoint,
        int32_t& Heading, bool& bEnd);
    double GetDistanceMeterPointToSegment(double prLatPt, double prLngPt, int32_t IndexSegment);
    // Douglas-Peucker reduction of the vertices themselves at the current
    // zoom; neither marks the path changed nor updates.
    void Simplify(int32_t Tolerance);
    // Replaces the vertices with the route's points (nil: just clears).
    void setRoutePath(const TQVRoutePath* value);
    QString Encoded();
    void setEncoded(const QString& value);
    // Fills the altitudes from the geo services component in batches of 21
    // vertices (consecutive batches share one); Event may cancel.
    void getAltitudes(const TOnGetAltitude& Event);

    // ---- TAltitudeVertices (the Bing elevation client fills a line too).
    int32_t VertexCount() const override { return Count(); }
    double VertexLatitude(int32_t index) const override;
    double VertexLongitude(int32_t index) const override;
    void setVertexAltitude(int32_t index, double altitude) override;
    TObject* AltitudeSender() override { return this; }

    TOnCreateShapeLinePoint OnCreateShapeLinePoint;
    TNotifyEvent OnShapePathChange;

protected:
    const TQVGeoBounds& GeoBox() const override { return *this; }
    friend class TQVLineQuietBuild;

    // Throws std::out_of_range for an index outside 0 .. Count - 1.
    void CheckVertexIndex(int32_t index) const;
    // A vertex list change: caches cleared, index recorded, path modified.
    void PathChanged(int32_t index);
    // The handle group while it is still a group of the set; nil otherwise.
    TQVShapeGroupHost* LiveShapes() const;
    // The handle group, made on first use (nil alone or while the line's
    // group goes).
    TQVShapeGroupHost* HandleGroup();
    // Rebuilds the handles when ShowText or Editable asks for them.
    void RefreshHandles();
    // A double click on a handle: its vertex goes and the handles are rebuilt.
    void DeleteByHandle(TQVShape* handle);
    // True when the world points are missing, pending after a path change or
    // were built for another zoom or tile size.
    bool WorldPointsStale() const;
    // Rebuilds the world points when a path change left them pending.
    void ComputePendingWorldPoints();
    // Before the screen points are computed: rebuilds stale world points;
    // true when the screen points already match the view, else notes the
    // view they are about to be computed for.
    bool ScreenPointsCurrent(const TQVWorldInfo* w);
    // The bounds := the box, the position its middle.
    void SetVertexBox(const TLineVertexBox& box);
    // The shape's screen rectangle: the box of its unclipped screen points,
    // rounded by Round (zero at the origin when there is none).
    void SetScreenBox(const TBoxAccumulator& box);
    // Projects the finite vertices (held inside the projection's range) to
    // world pixels relative to the first one into the world points, with
    // their vertex indices; marks them as rebuilt for this zoom and tile size.
    void ProjectVertices();
    // Reduces the world points by Douglas-Peucker, in place, when there are
    // enough of them (closed: an outline).
    void KeepReducedWorldPoints(bool closed);
    // The pens, points drawn and canvas state the stroke is made with now.
    TLineStrokeLook StrokeLook(TQVCanvas* canvas) const;
    // Lays the prepared picture over the canvas when it was made from the
    // same screen points and look; otherwise drops it and returns false.
    bool DrawPicture(TQVCanvas* canvas, const TLineStrokeLook& look);

    TQVShapeGroupHost* FLineShapes = nullptr;
    TPenStyle FPenStyle = psSolid;
    TQVLineType FLineType = ltStraight;
    // FWeight: stroke width in pixels; also the hover tolerance.
    uint8_t FWeight = 4;
    int32_t FVisiblePercentage = 100;
    // FDrawPoints: screen points drawn (VisiblePercentage of MaxDrawPoints).
    int32_t FDrawPoints = 0;
    int32_t FHOverSeg = -1;
    // The view (left, top, width, height) the screen points were built for.
    int64_t LeftWorld = 0;
    int64_t TopWorld = 0;
    int32_t WidthWorld = 0;
    int32_t HeightWorld = 0;
    // Tile size and zoom the world points were built for (0: none yet).
    float TileWorldXYPoints = 0;
    uint8_t ZoomWorldXYPoints = 0;
    // The kept vertices in world pixels, relative to FWorldOrigin (world
    // pixels pass 32 bits from zoom 23).
    std::vector<TPoint> WorldXYPoints;
    int64_t FWorldOriginX = 0;
    int64_t FWorldOriginY = 0;
    // FWorldPointsChanged: the world points changed since the screen points
    // were built.
    bool FWorldPointsChanged = true;
    // FWorldPointsTaken: the world points were taken from a job for the
    // current path; cleared by any change of it.
    bool FWorldPointsTaken = false;
    // FBoundsTaken: the bounds were taken from a job for the current path;
    // cleared by any change of it.
    bool FBoundsTaken = false;
    // FWorldPointsPending: a path change since the world points were built.
    bool FWorldPointsPending = false;
    // The clipped screen points and where each run starts.
    std::vector<TPoint> XYPoints;
    std::vector<int32_t> FRunStarts;
    int32_t MaxWorldXYPoints = 0;
    // MaxDrawPoints: number of screen points.
    int32_t MaxDrawPoints = 0;
    TPoint FLastDrawPoint;
    TQVPointLines FPoints;
    // FBeginUpdate: Update does nothing until EndUpdate.
    bool FBeginUpdate = false;
    // FPathModified: the vertices changed since the last DoPathChange.
    bool FPathModified = false;
    int32_t FPathIndexChange = -1;
    bool FEditable = false;
    bool FShowText = false;
    // Lines of more points are drawn from a Douglas-Peucker reduction.
    int32_t FMinPointForUseDouglasPeucker = 100;
    // The reduction's tolerance: AccuracyDraw / (AccuracyScaleZoom * zoom)
    // world pixels, the zoom counting from 14 on (1 below).
    int32_t FAccuracyScaleZoom = 1;
    double FAccuracyDraw = 20.0;
    // FDuration: seconds of a route.
    int32_t FDuration = 0;
    // Cached length in km and area in km^2 (0: not computed).
    double FDistance = 0;
    double FArea = 0;
    // FEncodedString: cached encoded polyline; empty when stale.
    QString FEncodedString;
    uint8_t FEncodePrecision = DefaultEncodePrecision;
    QString FNameShapes;
    // The look kept by SaveStyle beside the base fields.
    uint8_t FSavedWeight = 4;
    TPenStyle FSavedPenStyle = psSolid;
    // Kept world point i is vertex FWorldIndex[i] (reduction and vertices
    // that are not numbers leave gaps); each screen point carries the vertex
    // index of the end of the segment it belongs to.
    std::vector<int32_t> FWorldIndex;
    std::vector<int32_t> FScreenSegEnd;
    // FPicture: the stroke prepared off the main thread for the screen
    // points and look it holds; dropped at the first draw that differs.
    std::unique_ptr<TLinePicture> FPicture;
};

// A quiet build of a line or polygon (see TQVShapeQuietBuild) and the line
// fields whose public setters rebuild the vertex handles or update.
class TQVLineQuietBuild : public TQVShapeQuietBuild {
public:
    explicit TQVLineQuietBuild(TQVShapeLine* line)
        : TQVShapeQuietBuild(line)
        , FLine(line)
    {
    }
    // The vertices replace the line's; MarkPathChanged tells the caches.
    void setVertices(TQVPointLines&& vertices) { FLine->FPoints = std::move(vertices); }
    // The whole path changed: its caches go and the next DoPathChange
    // rebuilds them.
    void MarkPathChanged() { FLine->PathChanged(-1); }
    // The flags alone: the handles are left as they are.
    void setEditable(bool value) { FLine->FEditable = value; }
    void setShowText(bool value) { FLine->FShowText = value; }
    void setLineType(TQVLineType value) { FLine->FLineType = value; }

private:
    TQVShapeLine* FLine;
};
