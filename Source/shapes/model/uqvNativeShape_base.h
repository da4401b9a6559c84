// The shape base class TQVShape, the event types of shapes, the saved look
// and the small animation objects a shape carries.
#pragma once

#include "qvTypes.h"
#include "uqvMapUtil_text.h"
#include "uqvNativeShape_base_anim.h"
#include "uqvNativeShape_event.h"
#include "uqvNativeShape_styles.h"
#include "uqvNativeShape_text.h"

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TQVCanvas;
class TQVWorldInfo;
class TQvNotify;
class TQVGeoLocalise;
class TQVGeoResult;
class TQVRoutePath;
class TQVShape;
class TQVShapeLine;
class TQVShapeList;
class TQVShapes;
class TQVShapesGroup;
class TQVShapeGroupHost;
class TQVShapeSetHost;
class TQVCluster;
class TQVSelectedShapesList;
class TQVShapeQuietBuild;
class TQVShapePool;

// The geographic extent of a shape, a shape list or a group (north-east and
// south-west corners), valid after the owner's getBounds.
class TQVGeoBounds {
public:
    double NorthEastLatitude() const { return FLatNE; }
    double NorthEastLongitude() const { return FLngNE; }
    double SouthWestLatitude() const { return FLatSW; }
    double SouthWestLongitude() const { return FLngSW; }

protected:
    // Widens the box by another box.
    void Widen(double latSW, double lngSW, double latNE, double lngNE)
    {
        if (latNE > FLatNE)
            FLatNE = latNE;
        if (lngNE > FLngNE)
            FLngNE = lngNE;
        if (latSW < FLatSW)
            FLatSW = latSW;
        if (lngSW < FLngSW)
            FLngSW = lngSW;
    }
    void SetBox(double latSW, double lngSW, double latNE, double lngNE)
    {
        FLatSW = latSW;
        FLngSW = lngSW;
        FLatNE = latNE;
        FLngNE = lngNE;
    }
    double FLatNE = 0;
    double FLngNE = 0;
    double FLatSW = 0;
    double FLngSW = 0;
};

// Kind of shape to add.
enum TNativeShape : uint8_t { nsPoi, nsMarker, nsPolygon, nsLine, nsInfoWindow };
// A set of kinds: bit (1 << kind); 0 means every kind.
using TNativeShapes = uint8_t;

using TOnShapeMouseEvent = std::function<void(TObject* Sender, TQVShape* Shape)>;
using TOnShapeMove = std::function<void(TObject* Sender, TQVShape* Shape, bool& Cancel)>;
using TOnShapeFilter = std::function<void(TQVShape* Shape, bool& Cancel)>;
// ShapeType: the class name of the shape just read ("TQVShapeMarker").
using TOnLoadShapes
    = std::function<void(TObject* Sender, const QString& ShapeType, int32_t Index, int32_t Max, bool& Cancel)>;
using TOnAddShapeToView = std::function<void(TObject* Sender, TQVShape* Shape, bool& Cancel)>;
using TOnHotSpot = std::function<void(TObject* Sender, const QString& Target)>;
// The shapes-to-map channel: a message number (3052, 3053, 3060) and its object.
using TOnNotify = std::function<void(uint32_t Msg, TObject* Param)>;
using TOnRoutePath = std::function<void(TObject* Sender, const QString& Params, TQVRoutePath* RoutePath)>;
using TOnCreateJSONPoint = std::function<void(
    TObject* Sender, TQVShapes* Group, TQVShape*& Shape, double Lat, double Lng, const QString& Properties)>;
using TOnShapeMousePoint = std::function<void(TObject* Sender, double Lat, double Lng)>;
// Drawing hook: the surface, the shape's rectangle (may be changed) and the shape.
using TOnDrawShape = std::function<void(TQVCanvas* Canvas, TRect& Rect, TQVShape* Item)>;
// Answer of a reverse geocoding: the result holder and whether it answers the
// shape's current position.
using TOnShapeLocation = std::function<void(TQVShape* Sender, const TQVGeoResult* GeoResult, bool Valid)>;
// Called before a text figure is measured and drawn; may change the font.
using TOnShapeFont = std::function<void(TQVCanvas* Canvas, TQVShape* Item)>;

// Messages a shape sends through the set's OnNotify.
constexpr uint32_t QV_SHAPE_DESCRIPTION = 3052;
constexpr uint32_t QV_SHAPE_HINT = 3053;
constexpr uint32_t QV_SHAPE_PROPERTIES = 3060;
// Posted on the notification queue: fit bounds of a group or list, pan to a shape.
constexpr uint32_t QV_SHAPES_FITBOUNDS = 3029;
constexpr uint32_t QV_SHAPE_PANTO = 3060;

// Altitude meaning "none".
constexpr double QV_NO_ALTITUDE = -9999.0;
// Anchor value meaning half the width (or height).
constexpr int32_t QV_ANCHOR_HALF = -77777;
// The zoom a shape's world position is stamped with before it has one: no
// map takes it, so the next ShowOnMap computes the position.
constexpr uint8_t QV_NO_ZOOM = 100;
// Z-order of the groups that hold a vector tile's features: below every
// group of the application (negative orders are kept only for private
// groups), drawn as the map's background, never edited or dragged.
constexpr int32_t VectorTileZIndex = -100;

// Shares of the drawing order per kind of shape.
enum : uint8_t { qvOrderInfoWindow = 0, qvOrderPolygon = 1, qvOrderLine = 2, qvOrderMarker = 3, qvOrderPOI = 4 };

// Drawing order of a shape in thousandths: _id / 1000 + ZIndex +
// ord(Draggable) / 10 + the kind's share, as an exact integer so that equal
// orders tie exactly and sorting is stable.
int64_t ShapeOrderKey(int32_t id, int32_t zIndex, bool draggable, uint8_t kindShare);

// What a style sheet offers a shape: the time of its last change and the
// styling of one shape. The set of groups holds none until style sheets come;
// a shape without one keeps its own look.
class TQVStyleSheetLink {
public:
    virtual ~TQVStyleSheetLink() = default;
    virtual uint32_t TimeChanged() const = 0;
    // Applies the sheet to the shape and records the sheet's time in it.
    virtual void SetStyle(TQVShape* shape) = 0;
    // The map's zoom changed: rules that depend on the zoom apply anew.
    virtual void UpdateStylesZoom() { }
};

// The look a shape saves before hover or selection restyles it (the fields
// of the style sheet's values that a shape takes back).
class TQVShapeLook : public TObject {
public:
    int32_t ZIndex = 0;
    TAlphaColor HoverColor = 0;
    QString Visible;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t XAnchor = 0;
    int32_t YAnchor = 0;
    uint8_t Opacity = 100;
    bool Rotation = false;
    TAlphaColor Color = 0;
    int32_t BorderSize = 0;
    TAlphaColor BorderColor = 0;
    TAlphaColor HoverBorderColor = 0;
    // Points of interest.
    TPOIUnit Unit = puPixel;
    QString FontFamily;
    int32_t FontSize = 0;
    bool FontBold = false;
    bool FontItalic = false;
    // Markers: the picture's name, or "hide".
    QString Graphic;
};

// ---------------------------------------------------------------------------
// TQVShape

// A box its owner writes as a whole (a point kind's box, kept with its
// rarely set state).
class TQVShapeBox : public TQVGeoBounds {
public:
    using TQVGeoBounds::SetBox;
};

// A shape's item: an object the shape refers to and, once told to own it,
// frees (when another object replaces it and when the shape goes). Owning is
// a mode that holds with no item too: an item given later is owned. One
// word: the low bit of the address marks the mode.
class TQVShapeItem {
public:
    TQVShapeItem() = default;
    ~TQVShapeItem() { Clear(); }
    TQVShapeItem(const TQVShapeItem&) = delete;
    TQVShapeItem& operator=(const TQVShapeItem&) = delete;

    TObject* get() const { return reinterpret_cast<TObject*>(FBits & ~uintptr_t(1)); }
    bool Owns() const { return (FBits & 1) != 0; }
    void setOwns(bool value) { FBits = (FBits & ~uintptr_t(1)) | uintptr_t(value); }
    // The item owned before is freed unless it is the new one.
    void Set(TObject* value)
    {
        TObject* old = get();
        FBits = reinterpret_cast<uintptr_t>(value) | (FBits & 1);
        if (Owns() && old != value)
            delete old;
    }
    // Frees an owned item; no item and no ownership after.
    void Clear()
    {
        TObject* old = Owns() ? get() : nullptr;
        FBits = 0;
        delete old;
    }

private:
    static_assert(alignof(TObject) > 1, "the low bit of an item's address marks it as owned");
    uintptr_t FBits = 0;
};

// What most shapes never set, kept apart so that a shape without any of it
// carries one null pointer for all of it: made by the first write of one of
// its fields (TQVShape::Cold), freed with the shape. A getter of a shape
// that has none returns the field's default without making it.
struct TQVShapeCold {
    // Made for every named shape a file's records give: from slabs of its
    // own, like the markers (no allocator header beside it, and made again
    // in the pages a cleared list left).
    static void* operator new(size_t size);
    static void operator delete(void* object, size_t size);
    static TQVShapePool& Pool();

    // The look SaveStyle kept for hover or selection to give back.
    std::unique_ptr<TQVShapeLook> DefCSS;
    QString Description;
    QString Name;
    QString Address;
    QString Hint;
    // Reverse-geocoding results: CRC text of the query -> result holder. A
    // running request shares the holder, so it never writes into freed memory.
    std::vector<std::pair<QString, std::shared_ptr<TQVGeoResult>>> ReverseResult;
    std::unique_ptr<TQVAnimationShape> Animation;
    // Cleared when the shape goes: an answer arriving later is dropped.
    // Made at the first TQVShape::AliveToken.
    std::shared_ptr<bool> AliveToken;
    TQVShapeItem Item;
    double Alt = QV_NO_ALTITUDE;
    int32_t Tag = 0;
    // The box of a turned shape that hover tests (points of interest).
    int32_t RLeft = 0;
    int32_t RTop = 0;
    int32_t RWidth = 0;
    int32_t RHeight = 0;
    int32_t MaxShowHint = 0;
    uint32_t DelayHint = 0;
    // The geographic box of a point kind that has one: a marker stretched
    // over a box, the figure of a point of interest or an info window after
    // getBounds. Lines keep theirs in the object: every frame tests it.
    TQVShapeBox Box;
};

/* Base of every map shape.

   Lifecycle: made by its typed list (which gives it its id, world and list)
   -> ready (FReady: Update and SetPosition may notify; kinds clear it while
   they draw) -> freed by its list (Delete, Clear, Remove, the group's end).
   Freeing clears every reference the group and the set hold to it (hover,
   drag, front shape, hint owner, selection, pending notifications).

   A shape made without a list (nil owner) stands alone: no group, no world;
   every group-related step is skipped.

   Memory: a shape carries what a frame reads of it and what most shapes
   set; the rest waits in TQVShapeCold until first written, and each event
   is a 1-byte slot, empty until a handler is given (TQVShapeEvent). */
class TQVShape : public TObject {
protected:
    // ---- Hot state: what a frame reads of every shape on the map, declared
    // first so that it shares the cache lines of the object's start (which a
    // virtual call reads anyway) instead of being spread over the whole
    // object. It ends with OnAfterDraw (see PrefetchHot).
    TQVWorldInfo* FWorldInfo = nullptr;
    TQVShapeList* FParentList = nullptr;
    // FWX, FWY: the position in world pixels at zoom FPZoom and tile size
    // FPTileSize (QV_NO_ZOOM: not computed yet).
    int64_t FWX = 0;
    int64_t FWY = 0;
    // The screen point, the rectangle's top left and its size.
    int32_t FX = 0;
    int32_t FY = 0;
    int32_t FLeft = 0;
    int32_t FTop = 0;
    int32_t FW = 0;
    int32_t FH = 0;
    int32_t FXAnchor = 0;
    int32_t FYAnchor = 0;
    int32_t FPTileSize = 256;
    uint32_t FTimeStyleChanged = 0;
    // What drawing and ordering read besides.
    int64_t FZindexOrder = 0;
    TQVCanvas* FQVCanvas = nullptr;
    double FLat = 0;
    double FLng = 0;
    int32_t FAngle = 0;
    int32_t FBorderSize = 0;
    TAlphaColor FHoverColor = 0xFF44CA55;
    TAlphaColor FCOlor = 0xFFCD5C5C;
    TAlphaColor FBorderColor = 0x002828DF;
    TAlphaColor FHoverBorder = 0x0024AA35;
    int32_t FZindex = 0;
    int32_t _id = 0;
    uint8_t FPZoom = QV_NO_ZOOM;
    uint8_t FOpacity = 100;
    uint8_t FZindexOrderClass = qvOrderInfoWindow;
    // FQuiet: open TQVShapeQuietBuild scopes of the shape (uqvNativeShape_base_build.h).
    uint8_t FQuiet = 0;
    // Flags, a bit each. A shape is touched by one thread at a time (its
    // group's worker while it is built, the main thread after), so bits of
    // one byte are never written at once from two threads.
    bool FVisible : 1 = true;
    bool FRotation : 1 = false;
    // FFitBounds: the shape is placed and stretched by its geographic box
    // rather than by its point (markers).
    bool FFitBounds : 1 = false;
    bool FReady : 1 = true;
    bool FClickable : 1 = true;
    bool FFlat : 1 = false;
    bool FIsEditable : 1 = true;
    bool FClusterable : 1 = false;
    bool FEnabledHint : 1 = true;
    bool FDragStart : 1 = false;
    // FHit: the last hit test found the point on the shape.
    bool FHit : 1 = false;
    bool FDraggable : 1 = false;
    bool FisLocationPending : 1 = false;
    bool FSerialize : 1 = true;
    bool FSelected : 1 = false;
    bool FPressed : 1 = false;
    bool FHover : 1 = false;
    // Markers: the waiting bar shows while the picture is pending.
    bool FWaitAnimation : 1 = true;

public:
    // Every drawing of a shape tests it.
    TQVShapeEvent<TOnDrawShape> OnAfterDraw;

    explicit TQVShape(TQVShapeList* owner = nullptr);
    ~TQVShape() override;
    TQVShape(const TQVShape&) = delete;
    TQVShape& operator=(const TQVShape&) = delete;

    // The name of the class, the value of the "qvshape" property.
    virtual QString ClassName() const { return QStringLiteral("TQVShape"); }
    // The kind the text format writes and reads the shape as; false for a
    // shape of no such kind (the base, a kind of the application's own).
    virtual bool NativeKind(TNativeShape& kind) const { return false; }
    // The kind's share of the drawing order.
    uint8_t OrderClass() const { return FZindexOrderClass; }

    // ---- Virtual operations, in slot order.
    virtual void CheckStyle();
    virtual void SaveStyle();
    virtual void RestoreStyle();
    virtual void setEditable(bool value) { }
    virtual void setAngle(int32_t value);
    virtual void setColor(TAlphaColor value);
    virtual void setHoverColor(TAlphaColor value);
    virtual void setVisible(bool value);
    virtual bool getVisible();
    virtual void setZIndex(int32_t value);
    virtual bool getClickable() const;
    virtual void Update();
    virtual void setWidth(int32_t value);
    virtual int32_t getWidth() const { return FW; }
    virtual void setHeight(int32_t value);
    virtual int32_t getHeight() const { return FH; }
    virtual void Draw();
    virtual bool HandleClick(int32_t x, int32_t y) { return false; }
    virtual void setPressed(bool value) { FPressed = value; }
    virtual void SetPosition(double dLat, double dLng);
    virtual void SetDirection(double dLat, double dLng);
    virtual bool IsHover(int32_t iX, int32_t iY);
    // The screen point lies on the shape; the result is kept as the hit state.
    virtual bool isHit(int32_t x, int32_t y);
    // Hovering changes the shape's look, so a change of hover repaints.
    virtual bool isRepaintHover() const { return FHoverColor != FCOlor || FBorderColor != FHoverBorder; }
    virtual bool ShowOnMap(bool isMoving);
    virtual bool IsInArea(double SWALat, double SWALng, double NEALat, double NEALng) const;
    // Recomputes the geographic extent.
    virtual void getBounds() { }
    // The shape as GPX, KML and GeoJSON (model/export/uqvNativeShape_export_*.cpp); empty
    // when the kind writes nothing in its state (an invisible shape, mostly).
    virtual QString ToGpx();
    virtual QString ToKml();
    virtual QString ToGeoJSon();
    // The shape's record in the component's text format; the writer reads a
    // record into the shape (groups/records/uqvMapFile_records_members.cpp).
    QString ToTxt();
    void setToTxt(const QString& value);

    // ---- What the style sheet reads and writes (uqvNativeShape_kinds_style.cpp):
    // fields only, no notification; the caller of UpdateStyle marks the group.
    // The sheet reaches them through TQVShapeStyleTarget, made for each
    // styling, so that no shape carries the sheet's interface.
    virtual QString StyleClassName() const { return ClassName(); }
    virtual TQVStyleKind StyleKind() const;
    virtual QString StyleGroupName() const { return OwnerName(); }
    virtual QString StyleName() const { return Name(); }
    virtual QString StyleProperties() const { return FProperties.Text(); }
    virtual bool StyleHover() const { return FHover; }
    virtual bool StyleSelected() const { return FSelected; }
    virtual TPOIShape StyleFigure() const { return poiEllipse; }
    virtual bool StyleHasHoleParent() const { return false; }
    virtual void setStyleTime(uint32_t value) { FTimeStyleChanged = value; }
    virtual void applyVisible(bool value) { FVisible = value; }
    virtual void applyColor(TAlphaColor value) { FCOlor = value; }
    virtual void applyHoverColor(TAlphaColor value) { FHoverColor = value; }
    virtual void applyHoverBorderColor(TAlphaColor value) { FHoverBorder = value; }
    virtual void applyBorderColor(TAlphaColor value) { FBorderColor = value; }
    virtual void applyBorderSize(int32_t value) { FBorderSize = value; }
    virtual void applyXAnchor(int32_t value) { FXAnchor = value; }
    virtual void applyYAnchor(int32_t value) { FYAnchor = value; }
    virtual void applyOpacity(uint8_t value) { FOpacity = value; }
    virtual void applyRotate(bool value) { FRotation = value; }
    virtual void applyZIndex(int32_t value);
    virtual void applyWidth(int32_t value) { FW = value; }
    virtual void applyHeight(int32_t value) { FH = value; }
    virtual void applyFillColor(TAlphaColor) { }
    virtual void applyFillOpacity(uint8_t) { }
    virtual void applyBrushStyle(TBrushStyle) { }
    virtual void applyBrushFilename(const QString&) { }
    virtual void applyLevel(int32_t) { }
    virtual void applyLevelField(int32_t) { }
    virtual void applyWeight(uint8_t) { }
    virtual void applyPenStyle(TPenStyle) { }
    virtual void applyMarkerVisible(bool) { }
    virtual void applyFilename(const QString&) { }
    virtual void applyFontFamily(const QString&) { }
    virtual void applyFontSize(int32_t) { }
    virtual void applyFontBold(bool) { }
    virtual void applyFontItalic(bool) { }
    virtual void applyUnit(TPOIUnit) { }
    virtual void reapplySize() { }

    // Asks the processor for the cache lines a frame reads of this shape,
    // so a loop over many shapes can fetch them a few shapes ahead of their
    // use: the view test and the ordering read the hot state, drawing also
    // the kind's first fields. A hint only.
    void PrefetchHot(bool drawing) const
    {
        // The hot state runs from the object's start to the end of
        // OnAfterDraw: three or four lines, wherever the object starts.
        const uintptr_t start = reinterpret_cast<uintptr_t>(this) & ~uintptr_t(63);
        const uintptr_t end = reinterpret_cast<uintptr_t>(&OnAfterDraw) + sizeof(OnAfterDraw) - 1;
        for (uintptr_t line = start; line <= end; line += 64)
            PrefetchLine(line);
        if (!drawing)
            return;
        // A kind that draws many shapes (markers) declares its drawing
        // fields first, right after the base's fields.
        PrefetchLine(reinterpret_cast<uintptr_t>(this) + sizeof(TQVShape));
    }
    // One line's hint. An instruction of its own on x86-64: the compiler
    // drops builtin hints it finds beyond the base object (the kind's
    // fields) or too many in a row.
    static void PrefetchLine(uintptr_t address)
    {
#if defined(__GNUC__) && defined(__x86_64__)
        asm volatile("prefetcht0 (%0)" : : "r"(address));
#elif defined(__GNUC__)
        __builtin_prefetch(reinterpret_cast<const void*>(address));
#else
        (void)address;
#endif
    }

    // ---- Non-virtual operations.
    // Takes the shape off the map: deselects it, clears the references to it
    // and deletes it from its list (which frees it).
    void Remove();
    int32_t IndexOf() const;
    void BringToFront();
    void setFocus();
    bool isEditable() const;
    void UpdateStyle();
    // The round point of a marker without picture.
    void DrawDefaultPoint();

    // ---- Properties.
    TQVShapeList* Parent() const { return FParentList; }
    void setParent(TQVShapeList* value) { FParentList = value; }
    // The shape's group, the group's set and the group's name (nil / empty alone).
    TQVShapes* Group() const;
    TQVShapesGroup* OwnerShapes() const;
    // The same group and set as the shape itself asks them
    // (uqvNativeShape_host.h).
    TQVShapeGroupHost* GroupHost() const;
    TQVShapeSetHost* SetHost() const;
    QString OwnerName() const;
    TQVWorldInfo* World() const { return FWorldInfo; }
    void setWorld(TQVWorldInfo* value) { FWorldInfo = value; }
    // The canvas the shape was given (nil: its set's); a secondary view lends
    // its own for the time of one drawing.
    TQVCanvas* DrawCanvas() const { return FQVCanvas; }
    void setDrawCanvas(TQVCanvas* value) { FQVCanvas = value; }

    int32_t Id() const { return _id; }
    double Latitude() const { return FLat; }
    double Longitude() const { return FLng; }
    // The geographic extent, valid after getBounds (a marker's: the box it
    // was given); 0 on every side before.
    double NorthEastLatitude() const { return GeoBox().NorthEastLatitude(); }
    double NorthEastLongitude() const { return GeoBox().NorthEastLongitude(); }
    double SouthWestLatitude() const { return GeoBox().SouthWestLatitude(); }
    double SouthWestLongitude() const { return GeoBox().SouthWestLongitude(); }
    int32_t Angle() const { return FAngle; }
    // The cosine and sine of the turn (-Angle degrees).
    double CosAngle() const;
    double SinAngle() const;
    TAlphaColor Color() const { return FCOlor; }
    TAlphaColor HoverColor() const { return FHoverColor; }
    TAlphaColor BorderColor() const { return FBorderColor; }
    TAlphaColor HoverBorderColor() const { return FHoverBorder; }
    int32_t BorderSize() const { return FBorderSize; }
    int32_t Width() const { return getWidth(); }
    int32_t Height() const { return getHeight(); }
    bool Visible() { return getVisible(); }
    bool Clickable() const { return getClickable(); }
    void setClickable(bool value) { FClickable = value; }
    int32_t ZIndex() const { return FZindex; }
    // The drawing order in thousandths (see ShapeOrderKey).
    int64_t ZIndexOrder() const { return FZindexOrder; }
    bool Pressed() const { return FPressed; }
    bool Hover() const { return FHover; }
    void setHover(bool value) { FHover = value; }
    bool Selected() const { return FSelected; }
    void setSelected(bool value);
    // Set by the selection list itself.
    void setSelectedFlag(bool value) { FSelected = value; }
    bool StyleUpdated() const;
    // The look SaveStyle kept for hover or selection to give back; nil
    // before the first save.
    TQVShapeLook* SavedLook() const { return FCold ? FCold->DefCSS.get() : nullptr; }
    // The style sheet's time the look was taken from; 0 restyles at the next draw.
    uint32_t TimeStyleChanged() const { return FTimeStyleChanged; }
    void setTimeStyleChanged(uint32_t value) { FTimeStyleChanged = value; }
    const QString& Name() const { return FCold ? FCold->Name : EmptyText(); }
    void setName(QString value);
    TObject* Item() const { return FCold ? FCold->Item.get() : nullptr; }
    // An owned item is freed when another object replaces it.
    void setItem(TObject* value);
    // Whether the shape owns its item, and those given to it later.
    bool OwnItem() const { return FCold && FCold->Item.Owns(); }
    void setOwnItem(bool value)
    {
        if (value || FCold)
            Cold().Item.setOwns(value);
    }
    bool Serialize() const { return getSerialize(); }
    bool getSerialize() const;
    void setSerialize(bool value) { FSerialize = value; }
    uint8_t Opacity() const { return FOpacity; }
    void setOpacity(int32_t value);
    bool Rotation() const { return FRotation; }
    void setRotation(bool value);
    bool Draggable() const { return FDraggable; }
    void setDraggable(bool value);
    bool Clusterable() const { return FClusterable; }
    bool Ready() const { return FReady; }
    void setReady(bool value) { FReady = value; }
    // Inside a TQVShapeQuietBuild of the shape.
    bool Quiet() const { return FQuiet != 0; }
    bool Flat() const { return FFlat; }
    void setFlat(bool value) { FFlat = value; }
    bool EnabledHint() const { return FEnabledHint; }
    void setEnabledHint(bool value) { FEnabledHint = value; }
    uint32_t DelayHint() const { return FCold ? FCold->DelayHint : 0; }
    void setDelayHint(uint32_t value);
    int32_t Tag() const { return FCold ? FCold->Tag : 0; }
    void setTag(int32_t value);
    // Set by the map on the shape's first drag step, cleared at the release.
    bool DragStart() const { return FDragStart; }
    void setDragStart(bool value) { FDragStart = value; }
    int32_t X() const { return FX; }
    int32_t Y() const { return FY; }
    // The screen point of the position until the next placing step.
    void setX(int32_t value) { FX = value; }
    void setY(int32_t value) { FY = value; }
    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    void setLeft(int32_t value) { FLeft = value; }
    void setTop(int32_t value) { FTop = value; }
    int32_t XAnchor() const { return FXAnchor; }
    int32_t YAnchor() const { return FYAnchor; }
    void setXAnchor(int32_t value) { FXAnchor = value; }
    void setYAnchor(int32_t value) { FYAnchor = value; }
    int32_t XHover() const { return FXHover; }
    int32_t YHover() const { return FYHover; }
    TQVAnimationShape* Animation() const { return FCold ? FCold->Animation.get() : nullptr; }
    void setAnimation(std::unique_ptr<TQVAnimationShape> value);
    // Detaches the animation (out of the group's animation list, no longer
    // drawn) and hands it over; nil when the shape has none.
    std::unique_ptr<TQVAnimationShape> TakeAnimation();
    // Expires when the shape is freed: callers that call out to handlers
    // check it before they touch the shape again.
    // Made at the first ask: most shapes are never asked.
    std::weak_ptr<bool> AliveToken() const;
    // Whether the shape's rarely set state (TQVShapeCold) was made: for
    // tests of what reading and drawing leave alone.
    bool HasColdPart() const { return FCold != nullptr; }

    // ---- Property lines, description, hint, geocoding and map operations.
    QString getProperty(const QString& index) const;
    void setProperty(const QString& index, const QString& value);
    const QString& properties() const { return FProperties.Text(); }
    void setProperties(const QString& value);
    int32_t LenProperties() const { return int32_t(FProperties.Text().size()); }
    const QString& Description() const { return FCold ? FCold->Description : EmptyText(); }
    void setDescription(const QString& value);
    const QString& Hint() const { return FCold ? FCold->Hint : EmptyText(); }
    void setHint(QString value);
    int32_t MaxShowHint() const { return FCold ? FCold->MaxShowHint : 0; }
    void setMaxShowHint(int32_t value);
    // The address, asked of the geo services component (blocking) while empty.
    QString getAddress();
    void setAddress(const QString& value);
    // The altitude, asked of the geo services component (blocking) while -9999.
    double getAlt();
    void setAltitude(double value);
    // The stored values as they are, for the text format: no look-up, no
    // rule of the group or the zoom, no kind's own reading.
    const QString& StoredAddress() const { return FCold ? FCold->Address : EmptyText(); }
    double StoredAltitude() const { return FCold ? FCold->Alt : QV_NO_ALTITUDE; }
    bool OwnVisible() const { return FVisible; }
    bool OwnClickable() const { return FClickable; }
    int32_t StoredWidth() const { return FW; }
    int32_t StoredHeight() const { return FH; }
    // Asynchronous reverse geocoding of the position (OnShapeLocation answers).
    void Location();
    bool isLocationPending() const { return FisLocationPending; }
    void AlignToRoute();
    void ShowHint();
    // Hides the set's hint window.
    void HideHint();
    void PanTo();
    void CenterOnMap();
    bool Contains(double dLat, double dLng) const;
    double DistanceTo(const TQVShape* value) const;

protected:
    // Where the screen point of the position comes from when a shape is placed.
    enum class TScreenPointFrom : uint8_t {
        // The world position kept for the view's zoom and tile size, computed
        // again when either changed or the group is marked modified; the
        // zoom and tile size are stamped.
        KeptWorld,
        // The world position computed anew (the position moved). The stamp
        // stays, so the next ShowOnMap still sees a zoom that changed since.
        NewWorld,
        // The view's projection at each call (the info window and the
        // default point, placed as they are drawn): rounded once from the
        // view's origin, and a latitude beyond the world's edge is carried
        // on rather than giving the world's corner.
        View,
    };
    // Places the shape on screen: its screen point (FX, FY) from its
    // position, then its rectangle's top left (FLeft, FTop) that point less
    // the anchor offset. Needs a world.
    void PlaceOnScreen(TScreenPointFrom from, TPoint anchor);
    // The offset from the rectangle's top left to the screen point. The
    // base takes XAnchor, YAnchor, QV_ANCHOR_HALF being half the size; the
    // kinds that stand otherwise on their position override it.
    virtual TPoint AnchorOffset() const;
    friend class TQVShapeQuietBuild;

    // Group helpers: the group's modified flag and update counter.
    bool GroupModified() const;
    void MarkGroupModified(bool value);
    int32_t GroupUpdateCount() const;
    TQVCanvas* Canvas() const;
    // Screen rectangle meets the view margin box (edges included).
    bool MeetsView(int32_t left, int32_t top, int32_t width, int32_t height) const;
    void RecomputeOrder();
    // Sends a message through the set's OnNotify (main thread only, see
    // TQVShapesGroup::NotifyShape).
    void SendNotify(uint32_t msg);
    // Answer of a reverse-geocoding request (main thread).
    void LocationDone(const QString& crc);
    // Sets the "qvshape" line at construction, without notification: the
    // shape is not whole yet, so no observer may see it.
    void InitKindProperty(const QString& value);
    // The same with the whole line given ("qvshape:" and the kind), a text
    // that lives as long as the program (a static): every shape of the kind
    // reads it until it writes properties of its own.
    void InitKindLine(const QString& lasting);
    void SaveBaseStyle();
    void RestoreBaseStyle();

    // The rarely set state, made on first write.
    TQVShapeCold& Cold();
    // The kind's geographic box: the one kept with the rarely set state (no
    // extent while there is none); kinds that keep their own override it.
    virtual const TQVGeoBounds& GeoBox() const;
    // Writes the box kept with the rarely set state; 0 on every side, the
    // box a shape without that state reads, leaves it unmade.
    void SetColdBox(double latSW, double lngSW, double latNE, double lngNE);
    static const QString& EmptyText();

    TQVShapeText FProperties;
    std::unique_ptr<TQVShapeCold> FCold;
    // Where the last hover test met the shape, from its top left.
    int32_t FXHover = 0;
    int32_t FYHover = 0;

public:
    // ---- Events. A shape's own handler takes precedence over the map's
    // event of the same kind. Declared last: their bytes end the object, so
    // a kind's first fields fill what is left of the last 8 bytes.
    TQVShapeEvent<TOnShapeMousePoint> OnShapeMouseOverPoint;
    TQVShapeEvent<TOnShapeLocation> OnShapeLocation;
    TQVShapeEvent<TNotifyEvent> OnDestroy;
    TQVShapeEvent<TNotifyEvent> OnShapeDragEnd; // Sender = the shape
    // Set by the list on every shape it makes (one entry the list's shapes
    // share).
    TQVShapeEvent<TNotifyEvent> OnUpdate;
    TQVShapeEvent<TOnDrawShape> OnOwnerDraw;
    // OnAfterDraw: declared with the hot state at the start of the class.
    TQVShapeEvent<TOnShapeMove> OnShapeDrag;
    TQVShapeEvent<TOnShapeMove> OnShapeMove;
    TQVShapeEvent<TOnShapeMouseEvent> OnShapeMouseDown;
    TQVShapeEvent<TOnShapeMouseEvent> OnShapeMouseUp;
    TQVShapeEvent<TOnShapeMouseEvent> OnShapeClick;
    TQVShapeEvent<TOnShapeMouseEvent> OnShapeLongClick;
    TQVShapeEvent<TOnShapeMouseEvent> OnShapeRightClick;
    TQVShapeEvent<TOnShapeMouseEvent> OnShapeDblClick;
    TQVShapeEvent<TOnShapeMouseEvent> OnShapeMouseOut;
    TQVShapeEvent<TOnShapeMouseEvent> OnShapeMouseOver;
    TQVShapeEvent<TNotifyEvent> OnShapeResize;
};
