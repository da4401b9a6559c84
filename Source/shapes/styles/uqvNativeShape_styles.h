// Style sheets: a small cascading rule language that gives shapes their
// colours, sizes, pictures, visibility and z-order from their class, group,
// name, state, property lines and the map's zoom.
//
// A sheet is text of rules "selectors [zoom list] {declarations}". The sheet
// keeps a general rule list (rules for every zoom) and one rule list per zoom
// key ("zoom 18", "zoom *"). A rule list maps a selector (compared without
// regard to case) to the chain of rule bodies written for it, in sheet order.
//
// The sheet reads shapes and writes their look only through TQVStyleTarget,
// and reaches its owner (the set of groups) only through TQVStyleOwner, so it
// depends on nothing of the shape classes.
#pragma once

#include "uqvMapUtil_text.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The properties a rule body can set; the position is the bit in
// TQVartoCSSproperties. cpLineType is never set by the parser.
enum TQVCartoCSSPropertie : uint8_t {
    cpZindex,
    cpBorderSize,
    cpFillColor,
    cpColor,
    cpBorderColor,
    cpHoverColor,
    cpHoverBorderColor,
    cpGraphic,
    cpPenStyle,
    cpLineType,
    cpPolygonStyle,
    cpLevel,
    cpWeight,
    cpOpacity,
    cpFillOpacity,
    cpVisible,
    cpWidth,
    cpHeight,
    cpUnit,
    cpFontFamily,
    cpFontSize,
    cpFontBold,
    cpFontItalic,
    cpRotate,
    cpXAnchor,
    cpYAnchor
};

// An anchor value meaning half the width or height (the shapes' -77777).
constexpr int32_t CSSAnchorHalf = -77777;

// A set of TQVCartoCSSPropertie: bit (1 << property).
using TQVartoCSSproperties = uint32_t;

constexpr TQVartoCSSproperties CSSBit(TQVCartoCSSPropertie p) { return TQVartoCSSproperties(1) << p; }

// The operator of a body's "if" declaration.
enum TQVCartoCSSCondition : uint8_t {
    ccNo, // no condition: the body always holds
    ccEgal, // =
    ccSup, // >
    ccInf, // <
    ccSupEgal, // >=
    ccInfEgal, // <=
    ccDifferent, // !=
    ccStartPos, // ^= : starts with
    ccPos // ~= : contains
};

// Which kind of shape a style target is; decides which properties reach it.
enum TQVStyleKind : uint8_t { skShape, skInfoWindow, skPolygon, skLine, skMarker, skPOI };

// What the sheet reads from a shape and the look it writes into it. The shape
// base implements it; each apply method writes what its comment says and
// nothing else (no repaint, no notification: the caller of SetStyle marks the
// group modified afterwards). Methods of a kind the shape is not are never
// called, so their empty defaults suffice there.
class TQVStyleTarget {
public:
    virtual ~TQVStyleTarget() = default;

    // ---- Read.
    // Class name, e.g. "TQVShapeMarker"; the class key drops its first eight
    // characters ("TQVShape").
    virtual QString StyleClassName() const = 0;
    virtual TQVStyleKind StyleKind() const = 0;
    // Name of the shape's group (empty for the default group).
    virtual QString StyleGroupName() const = 0;
    // The shape's own name (empty: none).
    virtual QString StyleName() const = 0;
    // The property lines "key:value", separated by CR LF.
    virtual QString StyleProperties() const = 0;
    // Figure of a point of interest (asked of skPOI targets only).
    virtual TPOIShape StyleFigure() const { return poiEllipse; }
    virtual bool StyleHover() const = 0;
    virtual bool StyleSelected() const = 0;
    // A polygon that is the hole of another one (asked of skPolygon only).
    virtual bool StyleHasHoleParent() const { return false; }
    // The sheet's time stamp the shape was styled with.
    virtual void setStyleTime(uint32_t value) = 0;

    // ---- Write, every kind.
    // The visible field (not the Visible setter).
    virtual void applyVisible(bool value) = 0;
    virtual void applyColor(TAlphaColor value) = 0;
    virtual void applyHoverColor(TAlphaColor value) = 0;
    virtual void applyHoverBorderColor(TAlphaColor value) = 0;
    virtual void applyBorderColor(TAlphaColor value) = 0;
    virtual void applyBorderSize(int32_t value) = 0;
    // Pixel offsets; CSSAnchorHalf (-77777) stands for half the size.
    virtual void applyXAnchor(int32_t value) = 0;
    virtual void applyYAnchor(int32_t value) = 0;
    virtual void applyOpacity(uint8_t value) = 0;
    virtual void applyRotate(bool value) = 0;
    // The z-index field and the drawing-order key recomputed from it
    // (Id / 1000 + z-index + 0.1 when draggable + the kind's share).
    virtual void applyZIndex(int32_t value) = 0;
    // The width and height fields.
    virtual void applyWidth(int32_t value) = 0;
    virtual void applyHeight(int32_t value) = 0;

    // ---- Write, polygons.
    virtual void applyFillColor(TAlphaColor) { }
    virtual void applyFillOpacity(uint8_t) { }
    virtual void applyBrushStyle(TBrushStyle) { }
    // The BrushFilename setter (a picture filling the polygon).
    virtual void applyBrushFilename(const QString&) { }
    // The Level setter, which raises the polygon and builds its walls.
    virtual void applyLevel(int32_t) { }
    // The level field alone, without walls.
    virtual void applyLevelField(int32_t) { }

    // ---- Write, lines and polygons.
    virtual void applyWeight(uint8_t) { }
    virtual void applyPenStyle(TPenStyle) { }

    // ---- Write, markers.
    // The Visible setter (graphic "hide").
    virtual void applyMarkerVisible(bool) { }
    // The filename setter: a file, an http/https address or a data URI.
    virtual void applyFilename(const QString&) { }

    // ---- Write, points of interest.
    virtual void applyFontFamily(const QString&) { }
    virtual void applyFontSize(int32_t) { }
    virtual void applyFontBold(bool) { }
    virtual void applyFontItalic(bool) { }
    virtual void applyUnit(TPOIUnit) { }
    // Width and Height given again through their setters (a body without
    // unit: the pixel size follows the fields just written).
    virtual void reapplySize() { }
};

// What the sheet needs of its owner, the set of shape groups.
class TQVStyleOwner {
public:
    virtual ~TQVStyleOwner() = default;
    // The map's current zoom, which selects the zoom list "zoom <n>".
    virtual int32_t StyleZoom() const = 0;
    // The sheet has a new time stamp: the owner repaints (unless it is a
    // second view of a master set, has no parent control or is inside an
    // update).
    virtual void StyleRepaint() = 0;
};

// In a namespace of its own while the shape base keeps its saved look under
// the same class name; the two become one when the sheet is wired into the
// shapes.
namespace qvcss {

// One rule body: the properties it sets, their values and its condition.
// Bodies of one selector form a chain through FNext, in sheet order; the
// first body of a chain owns the rest.
class TQVCartoCSSValues : public TObject {
public:
    TQVCartoCSSValues() = default;
    // Frees the chain behind it one body at a time: a sheet with a long chain
    // must not overflow the stack.
    ~TQVCartoCSSValues() override;
    // A copy without the chain.
    TQVCartoCSSValues(const TQVCartoCSSValues& other);
    TQVCartoCSSValues& operator=(const TQVCartoCSSValues&) = delete;

    bool Has(TQVCartoCSSPropertie p) const { return (FProperties & CSSBit(p)) != 0; }
    void Include(TQVCartoCSSPropertie p) { FProperties |= CSSBit(p); }

    std::unique_ptr<TQVCartoCSSValues> FNext;
    TQVCartoCSSCondition FCondition = ccNo;
    QString FConditionProperty;
    QString FConditionValue;
    // FProperties: the properties this body sets; 0: the body is discarded.
    TQVartoCSSproperties FProperties = 0;
    int32_t FZindex = 0;
    int32_t FBorderSize = 1;
    QString FVisible;
    TAlphaColor FFillColor = 0;
    TAlphaColor FHoverColor = 0;
    TAlphaColor FCOlor = 0;
    TAlphaColor FBorderColor = 0;
    TAlphaColor FHoverBorderColor = 0;
    QString FGraphic;
    TPenStyle FPenStyle = psSolid;
    TBrushStyle FPolygoneStyle = bsSolid;
    int32_t FWidth = 10;
    int32_t FHeight = 10;
    QString FLevel;
    TPOIUnit FUnit = puPixel;
    int32_t FXAnchor = CSSAnchorHalf;
    int32_t FYAnchor = CSSAnchorHalf;
    QString FFontFamily;
    int32_t FFontSize = 10;
    bool FFontBold = false;
    bool FFontItalic = false;
    bool FRotate = false;
    uint8_t FWeight = 1;
    uint8_t FOpacity = 100;
    uint8_t FFillOpacity = 100;
};

} // namespace qvcss

// One rule list: selectors in sheet order, each with its chain of bodies.
class TQVCartoRuleList {
public:
    struct TEntry {
        QString Selector; // as written in the sheet
        QString Key; // lower case, for comparisons without regard to case
        std::unique_ptr<qvcss::TQVCartoCSSValues> First;
        qvcss::TQVCartoCSSValues* Last = nullptr; // end of the chain
    };
    int32_t Count() const { return int32_t(FEntries.size()); }
    const TEntry& Entry(int32_t index) const { return FEntries.at(size_t(index)); }
    // The first body of the selector (without regard to case), nil when absent.
    const qvcss::TQVCartoCSSValues* Find(const QString& selector) const;
    // Index of the entry whose lower-case key is lowerKey, -1 when absent.
    int32_t IndexOfKey(const QString& lowerKey) const;
    // Whether some lower-case key ends with lowerTail, a text that starts
    // with '.' (a shape's property line as its selectors end).
    bool MayEndWith(const QString& lowerTail) const { return FTails.contains(lowerTail); }
    // Appends the body to the selector's chain, or enters the selector.
    void Add(const QString& selector, std::unique_ptr<qvcss::TQVCartoCSSValues> body);
    void Clear();

private:
    std::vector<TEntry> FEntries;
    // Lower-case selector -> index in FEntries (a sheet of many selectors is
    // still read in linear time).
    std::unordered_map<QString, size_t> FIndex;
    // Every end of a key that starts at one of its '.': a property line no
    // key ends with needs none of its four keys made and looked up.
    std::unordered_set<QString> FTails;
};

/* The style sheet of one set of shape groups.

   Time stamp: FTimeChanged is a counter shared by every sheet of the process
   (0: never stamped). Assigning Rules, or a zoom change while zoom lists
   exist, takes the next value, so each shape, which keeps the stamp it was
   styled with, restyles when it is next drawn. addRule alone only sets
   FChanged until UpdateStyles.

   Threads: styling a shape holds FCritSect, so shapes styled from
   different threads are styled one at a time. Parsing (setRules, addRule)
   and Clear take no lock: change the rules on the thread that styles shapes,
   or while none is styled. */
class TQVCartoStyles : public TObject {
public:
    explicit TQVCartoStyles(TQVStyleOwner* value = nullptr);
    ~TQVCartoStyles() override;
    TQVCartoStyles(const TQVCartoStyles&) = delete;
    TQVCartoStyles& operator=(const TQVCartoStyles&) = delete;

    // The sheet's text as last assigned, with the rules added by addRule
    // with saveValue appended.
    const QString& Rules() const { return FTextRules; }
    // Clear, keep the text, parse it rule by rule, then UpdateStyles.
    void setRules(const QString& value);
    // One rule without its closing brace; saveValue appends it and CR LF to
    // the text. Does not call UpdateStyles.
    void addRule(const QString& value, bool saveValue);
    // The file's text becomes Rules; false (nothing changed) when the file
    // cannot be read.
    bool LoadFromFile(const QString& filename);
    // Frees every rule and empties the text; no lock, no repaint.
    void Clear();
    // With an owner and new rules: a new time stamp and a repaint.
    void UpdateStyles();
    // The owner's zoom changed: a new time stamp and a repaint when zoom
    // lists exist.
    void UpdateStylesZoom();
    // Styles one shape with the lists that hold at the owner's zoom.
    void SetStyle(TQVStyleTarget* item);

    uint32_t TimeChanged() const { return FTimeChanged.load(); }
    bool isChanged() const { return FChanged; }
    TQVStyleOwner* Parent() const { return FParent; }
    void setParent(TQVStyleOwner* value) { FParent = value; }

    // The lists, for inspection.
    const TQVCartoRuleList& GeneralRules() const { return FRules; }
    // The zoom list of the key (without regard to case), nil when absent.
    const TQVCartoRuleList* ZoomRules(const QString& zoomKey) const;
    int32_t ZoomListCount() const { return int32_t(FZoomRules.size()); }

private:
    struct TZoomList {
        QString Key;
        std::unique_ptr<TQVCartoRuleList> List;
    };
    // The selector keys a shape answers to (apply file).
    struct TShapeKeys;
    TQVCartoRuleList* ZoomList(const QString& zoomKey, bool create);
    // The property lines' keys are made only where a key of one of lists
    // may end with them.
    void BuildKeys(TShapeKeys& k, std::span<const TQVCartoRuleList* const> lists) const;
    void ApplyRules(const TQVCartoRuleList& list, const TShapeKeys& k);
    void ApplyChain(const qvcss::TQVCartoCSSValues* first);
    bool ConditionHolds(const qvcss::TQVCartoCSSValues& body) const;
    void CopyValues(const qvcss::TQVCartoCSSValues& body);
    void Stamp();

    // The keys of BuildKeys that follow from the group, the class, the
    // figure and the state, with what they were made from.
    struct TKeyMemo {
        bool Valid = false;
        bool Selected = false;
        bool Hover = false;
        TQVStyleKind Kind = skMarker;
        TPOIShape Figure = poiEllipse;
        QString Group;
        QString Class;
        std::array<QString, 11> Keys;
    };
    // Under FCritSect, as BuildKeys runs.
    mutable TKeyMemo FKeyMemo;

    std::recursive_mutex FCritSect;
    // FTimeChanged: the sheet's time stamp; 0 until first stamped.
    std::atomic<uint32_t> FTimeChanged { 0 };
    // FChanged: rules were added since the last time stamp.
    bool FChanged = false;
    TQVStyleOwner* FParent = nullptr;
    // FProperties: the property lines of the shape being styled (':' separates
    // name and value).
    TStringList FProperties;
    // FListRules: the list the rule being parsed is stored in.
    TQVCartoRuleList* FListRules = nullptr;
    std::vector<TZoomList> FZoomRules;
    TQVCartoRuleList FRules;
    // FSelectedItem, FCssValues: the shape being styled and the body being
    // applied (set under FCritSect only).
    TQVStyleTarget* FSelectedItem = nullptr;
    const qvcss::TQVCartoCSSValues* FCssValues = nullptr;
    QString FTextRules;
};

// The default sheet that every set of shape groups starts with (90 rules).
const QString& DefaultStyleSheet();

// The pictures the default sheet uses, as base64 PNG text (made by
// tools/style_pictures; see uqvNativeShape_styles_pictures.cpp).
struct TStylePicture {
    const char* Name; // the kind it shows, e.g. "bakery"
    int32_t Width;
    int32_t Height;
    const char* Base64;
};
extern const TStylePicture StylePictures[];
extern const int32_t StylePictureCount;
