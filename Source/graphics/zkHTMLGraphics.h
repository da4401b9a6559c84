// The small HTML renderer of info-window contents and photo credits: a subset
// made for short captions (bold, italic, underline, strike-out, fonts with
// colours and hover colours, headings, line breaks, tabs, pictures, links).
// A text is split once into words and tags, then laid out line by line inside
// a box and drawn. Tags are recognised by substring tests on the lower-cased
// tag text; unknown tags are skipped; a "<" without ">" is text.
//
// Lifecycle of one run (TzkHTMLText, made and freed by HTMLDraw):
//   created   the text is split into the word-and-tag list;
//   started   the canvas state is saved, the base line height S is known;
//   lines     each line is measured (entries may be inserted: breaks, the
//             rest of a cut word; or deleted: the first-word block), then
//             drawn from the same starting state;
//   freed     the canvas state saved at the start is put back.
#pragma once

#include "qvTypes.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

// Picture provider. Called with x = y = -1 to measure: it sets gfx (a null
// image when the picture is not available) and may set l and h to the
// picture's size. Called with the picture's top-left to draw: it sets gfx; while
// the picture is missing it may use the position for a placeholder.
using TGetDrawGraphic
    = std::function<void(const QString& Filename, QImage& gfx, int32_t x, int32_t y, int32_t& l, int32_t& h)>;

// Receiver of areas: left, top, width, height, id and link target. Links
// report id -1 and their target; hover areas (fonts with a hover colour) the
// index of the entry before their closing tag and an empty target.
using TGetAreaAnchor
    = std::function<void(int32_t x, int32_t y, int32_t l, int32_t h, int32_t id, const QString& anchor)>;

// Renderer flags (czkFlags of DrawHTML), bit values.
constexpr uint32_t czkAlignRight = 0x1; // lines end at the box right
constexpr uint32_t czkAlignCenter = 0x2; // lines centred between line start and box right
constexpr uint32_t czkMeasureOnly = 0x4; // nothing drawn; metrics, areas and box bottom computed
constexpr uint32_t czkEmptyLineHeight = 0x10; // an empty line advances by the line height, not S x leading
constexpr uint32_t czkFirstWordBlock = 0x20; // first word of line 1 drawn at once as a wrapped block

// Entry kinds returned by TzkHTMLText::DoTag.
constexpr int32_t zkKindBreak = 0; // "<br", "<h1" .. "<h6"
constexpr int32_t zkKindFormat = 1; // formatting tag, applied
constexpr int32_t zkKindUnknown = 2; // unknown tag, skipped
constexpr int32_t zkKindText = 3; // a word
constexpr int32_t zkKindPicture = 4; // "<img"
constexpr int32_t zkKindTab = 6; // "<tab="

// The drawing state the tags change and the few measuring and drawing calls
// the renderer makes. HTMLDraw on a QPainter uses a painter-backed canvas;
// tests put a fixed-width fake in its place.
class TzkHTMLCanvas {
public:
    virtual ~TzkHTMLCanvas() = default;

    QFont Font; // font of the text; sizes are pixel sizes
    QBrush Fill; // its colour is the text colour of the run at the start
    QPen Stroke;

    // Width and height of Text in Font, as the canvas measures it.
    virtual double TextWidth(const QString& Text) = 0;
    virtual double TextHeight(const QString& Text) = 0;
    // Extent of Text at the origin and the font's metrics in pixels; for an
    // empty Text nothing is set.
    virtual void GetTextMetrics(
        const QString& Text, TRectF& TextRect, float& Ascent, float& Descent, float& CapHeight, float& XHeight)
        = 0;
    virtual void FillRect(const TRectF& Rect, TAlphaColor Color) = 0;
    // Text in Font and Color, vertically centred in Rect; horizontally
    // centred or leading; wrapped at word ends or on one line. Fully opaque.
    virtual void DrawText(const TRectF& Rect, const QString& Text, TAlphaColor Color, bool Centered, bool Wrap) = 0;
    // The whole bitmap scaled into Dest with interpolation, fully opaque.
    virtual void DrawBitmap(const QImage& Bitmap, const TRectF& Dest) = 0;
};

// Pixel size of a font whichever way its size was given.
double zkFontPixelSize(const QFont& Font);
// Sets the pixel size, rounded and held within 1 .. zkMaxFontPixelSize.
void zkSetFontPixelSize(QFont& Font, double Size);
// Largest font size the renderer draws: bigger sizes from markup are held
// here so a hostile size cannot make the text engine rasterise giant glyphs.
constexpr int32_t zkMaxFontPixelSize = 2048;

// Text helpers of the renderer.
// Removes blanks and control characters (code 32 and below) at both ends.
QString zkTrim(const QString& s);
// Lower case character by character, so positions stay those of s.
QString zkLower(const QString& s);
// A number as the user's locale writes it; "." or "," as decimal separator
// work in any locale. False (Out unchanged) for anything else, infinities and
// NaN included.
bool zkReadNumber(const QString& Value, double& Out);
// A whole number; anything else gives 0.
int32_t zkReadInt(const QString& Value);

// Metrics of one word or picture, attached to its entry by the measure pass.
struct TInfoLine {
    float FAscent = 0;
    float FHeight = 0;
};

// One entry of the word-and-tag list.
struct TzkWordTag {
    QString Text;
    std::optional<TInfoLine> Info; // set when the measure pass saw the entry
    // A line break the layout inserted (wrap, cut word, heading end, narrowed
    // picture): a break even inside "<plaintext>", where a "<br>" written in the
    // text is only text; otherwise every inserted break would wrap again.
    bool LayoutBreak = false;
    // A "<br>" made from a line feed of the text (trailing ones are dropped).
    bool FromLineFeed = false;
};

// The word-and-tag list of a run. The layout inserts entries (breaks, the
// rest of a cut word) just after the entry it is measuring, and its position
// only moves forward, so the list is one buffer with a gap at the last place
// of change: an insertion costs the distance the gap moved since the one
// before, and a whole run stays linear in the text's length. The buffer
// grows by doubling its gap, and a run hands it to the next run on its
// thread (up to SpareLimit entries), so a layout that inserts thousands of
// breaks writes into memory already mapped instead of faulting in fresh
// pages on every call.
class TzkWordTagList {
public:
    TzkWordTagList();
    ~TzkWordTagList();
    TzkWordTagList(TzkWordTagList&& Other) noexcept;
    TzkWordTagList& operator=(TzkWordTagList&& Other) noexcept;
    TzkWordTagList(const TzkWordTagList&) = delete;
    TzkWordTagList& operator=(const TzkWordTagList&) = delete;

    // The largest buffer kept for the next run of a thread, in entries.
    static constexpr size_t SpareLimit = size_t(1) << 15;

    int32_t size() const { return static_cast<int32_t>(FItems.size() - (FGapEnd - FGapBegin)); }
    bool empty() const { return size() == 0; }
    const TzkWordTag& operator[](int32_t Index) const { return const_cast<TzkWordTagList&>(*this)[Index]; }
    TzkWordTag& operator[](int32_t Index)
    {
        const auto i = static_cast<size_t>(Index);
        return FItems[i < FGapBegin ? i : i + (FGapEnd - FGapBegin)];
    }
    const TzkWordTag& back() const { return (*this)[size() - 1]; }
    void push_back(TzkWordTag Entry) { insert(size(), std::move(Entry)); }
    void pop_back() { erase(size() - 1); }
    void insert(int32_t Index, TzkWordTag Entry);
    void erase(int32_t Index);

private:
    void MoveGap(size_t To);
    void Grow();
    // Entries dropped, the buffer offered to the next run of this thread.
    void Release();

    // [0, FGapBegin) and [FGapEnd, size) hold the entries in order; the gap
    // between holds empty entries.
    std::vector<TzkWordTag> FItems;
    size_t FGapBegin = 0;
    size_t FGapEnd = 0;
};

// One layout-and-draw run over one text.
class TzkHTMLText : public TObject {
public:
    TzkHTMLText(const QString& HTMLstr, bool bdRightToLeft);
    ~TzkHTMLText() override;
    TzkHTMLText(const TzkHTMLText&) = delete;
    TzkHTMLText& operator=(const TzkHTMLText&) = delete;

    const TzkWordTagList& WordTagList() const { return FWordTagList; }
    QStringList WordTagTexts() const;
    bool CanCache() const { return FCanCache; }

    // Sets the run up for drawing: attaches the canvas (which must outlive
    // the run), saves its state, scales its font and computes the base line
    // height S.
    void Start(TzkHTMLCanvas& Canvas, double Scale, int32_t HitID, const TGetAreaAnchor& AreaAnchor,
        const TGetDrawGraphic& DrawGraphic, int32_t Indent1, int32_t Indent, double Leading, uint32_t Flags,
        const TRect& Rect);
    // Lays out and draws every line; the box bottom becomes the bottom of the
    // laid-out text.
    void DrawLines();
    const TRect& Rect() const { return FRect; }
    int32_t StaticLineHeight() const { return FStaticLineHeight; }

    // Interprets one entry (applies its formatting to the canvas) and returns
    // its kind. Needs Start.
    int32_t DoTag(const QString& Entry, int32_t Index);
    // The value of attribute Name (lower case, with "=") in Tag.
    static QString GetAttribute(const QString& Name, const QString& Tag);
    // "RRGGBB" or "RRGGBBAA" without "#"; shorter values give opaque black.
    static TAlphaColor ParseColor(const QString& Value);

    // State read by tests and callers that interpret entries themselves.
    TAlphaColor TextColor() const { return FTextColor; }
    bool TagBreak() const { return FTagBreak; }
    double DeltaBR() const { return FDeltaBR; }
    double DeltaFontH() const { return FDeltaFontH; }
    double Tab() const { return FTab; }
    const QString& ImgSrc() const { return FImgSrc; }
    int32_t ImgWidth() const { return FImgWidth; }
    int32_t ImgHeight() const { return FImgHeight; }
    bool InPlainTextMode() const { return FInPlainTextMode; }

private:
    // Everything the interpretation of entries changes, taken at the start of
    // a line so that the line is measured, its metrics collected and it is
    // drawn from one starting state.
    struct TRunState {
        QFont Font, SlotFont;
        QBrush Fill, SlotFill;
        QPen Stroke, SlotStroke;
        TAlphaColor TextColor, HoverTextColor, HoverFillBkcolor, FillBkcolor;
        bool HoverFont, BkHoverColor, bkColor, TagA, InPlainTextMode;
        QString TagFont, aUrl;
        double DeltaFontH, DeltaBR, Tab;
        int32_t aX, aY;
        uint64_t TagsApplied; // FTagsApplied when the state was taken
    };

    void Tokenize();
    void AddWords(QStringView Run);
    void StoreWord(const QString& Word);
    void AppendEntry(const QString& Text, bool FromLineFeed = false);
    bool Insert(int32_t Index, QString Text, bool LayoutBreak = false);
    void InsertBreak(int32_t Index);
    QString LinkTag() const;
    bool IsBreakEntry(int32_t Index) const;

    void SaveSlot();
    void RestoreSlot();
    TRunState TakeState() const;
    void PutState(const TRunState& State);
    // PutState unless no tag was interpreted since State was taken.
    void BackToState(const TRunState& State);
    // Metrics of the line from From, interpreted from its start state (which
    // the canvas is in when called, and is put back in afterwards).
    void CollectLineMetrics(int32_t From, const TRunState& LineStart);
    bool DoLine(int32_t First);
    double CurrentX() const;
    double WidthOver(const QString& Text, double Room);
    int32_t CutLength(const QString& Word, double Room);
    void ReportArea(int32_t Id, const QString& Anchor);

    // Markup state.
    double FScale = 1.0;
    QString FImgSrc;
    int32_t FImgWidth = 0;
    int32_t FImgHeight = 0;
    bool FBDRightToLeft = false;
    bool FCanCache = true; // false once the drawing depends on a missing picture or hover state
    bool FTagBreak = false; // the last tag asked for a line break after it
    QString FTagFont; // text of the open "<font" tag, empty when none
    bool FTagA = false; // a link is open
    TGetDrawGraphic FDrawGraphic;
    TGetAreaAnchor FAreaAnchor;
    double FDeltaFontH = 0; // extra text box height from "<font height="
    double FDeltaBR = 0; // extra advance of the next break from "<br br="
    double FTab = 0; // tab stop, pixels from the box left
    int32_t FHitID = -1; // entry drawn in hover colours
    int32_t FaX = 0, FaY = 0, FaH = 0, FaL = 0;
    QString FaUrl;
    QString FTagLink; // open "<a " tag while the text is split
    TzkWordTagList FWordTagList;
    std::vector<QString> FRightToLeftWords; // words of a right-to-left text in reading order
    QString FWorkStr;
    bool FHoverFont = false; // a hover text colour is in force
    bool FBkHoverColor = false; // a hover background is in force
    bool FbkColor = false; // a background colour is in force
    TAlphaColor FHoverTextColor = 0xFF000000;
    TAlphaColor FHoverFillBkcolor = 0;
    TAlphaColor FTextColor = 0xFF000000;
    TAlphaColor FFillBkcolor = 0;
    std::optional<TRunState> InitialState;
    QFont FFont; // the saved slot
    QBrush FFill { QColor(0, 0, 0), Qt::SolidPattern };
    QPen FStroke { QBrush(QColor(255, 255, 255)), 1.0 };
    bool FInPlainTextMode = false; // inside "<plaintext>" .. "</plaintext>"

    // Layout state.
    double FThisLineY = 0;
    double x = 0;
    double y = 0;
    double FMaxHeight = 0;
    double FMaxAscent = 0;
    double FLineStartFontSize = 0;
    QString FLineStartFontName;
    QFont FLineStartStyle; // carries the style flags at the line start
    bool FLineStartPlainTextMode = false;
    int32_t FIndent1 = 0;
    int32_t FIndent = 0;
    int32_t FCurLine = 1;
    int32_t FLineEndWordTagIdx = -1;
    int32_t FLineWordCount = 0;
    int32_t FWordCount = 0;
    int32_t FStaticLineHeight = 0;
    uint32_t FzkFlags = 0;
    double FLineEndWordX = 0;
    double FLeading = 1.2;
    TRect FRect;
    TzkHTMLCanvas* FCanvas = nullptr;

    uint64_t FTagsApplied = 0; // tags interpreted so far; only a tag changes the drawing state
    bool FMeasuring = false; // inside a measure pass: the current x is FLineEndWordX
    int64_t FInsertBudget = 0; // entries the layout may still insert
};

// Lays out and draws HTML inside Rect on Canvas; Rect's bottom becomes the
// bottom of the laid-out text. Returns whether the drawn picture may be kept
// (false when a picture was missing or hover colours are in use). An empty or
// blank text draws nothing, sets the bottom to the top and returns false.
bool HTMLDraw(TzkHTMLCanvas& Canvas, const QString& HTML, bool RightToLeft, double Scale, int32_t HitID,
    const TGetAreaAnchor& AreaAnchor, const TGetDrawGraphic& DrawGraphic, int32_t Indent1, int32_t Indent,
    double Leading, uint32_t Flags, TRect& Rect);
// The same on a painter, in the painter's font and brush colour. The painter's
// font, brush, pen and opacity are as before afterwards. A null painter draws
// nothing, sets the bottom to the top and returns false.
bool HTMLDraw(QPainter* Canvas, const QString& HTML, bool RightToLeft, double Scale, int32_t HitID,
    const TGetAreaAnchor& AreaAnchor, const TGetDrawGraphic& DrawGraphic, int32_t Indent1, int32_t Indent,
    double Leading, uint32_t Flags, TRect& Rect);
