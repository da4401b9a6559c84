// The style sheet, each case beside its reference:
//   ParseDefaultSheet: setRules of the default sheet (90 rules, 15 pictures);
//   SplitDefaultSheet: reference, the bare tokenising of the same text with
//     QString::split at '}', ';' and ':' (no lists, no values);
//   StyleBuilding: SetStyle of a building polygon at zoom 19 (three lists,
//     property lines, conditions, values written);
//   NaiveMatchBuilding: reference, the same selectors compared with the same
//     keys by QString::compare without regard to case, nothing applied;
//   RestyleOnZoomChange: 50,000 vector-tile shapes of a set of groups
//     restyled after the map's zoom changed (the lazy restyle each shape does
//     before it is drawn);
//   AssignStyleFields: reference, the same shapes given the same field values
//     through the same setters, recorded beforehand (no rule lookup).
#include "BenchMain.h"
#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeShape.h"
#include "uqvNativeShape_styles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

// Every sheet built with this owner gets zoom 19, the zoom the StyleBuilding case styles at;
// repaint requests are dropped because nothing is drawn.
class Owner : public TQVStyleOwner {
public:
    int32_t StyleZoom() const override { return 19; }
    void StyleRepaint() override { }
};

// A fixed polygon: each query returns a constant, and each apply call only adds its value into
// Sum. The timed work is therefore the sheet's own, and reading Sum through DoNotOptimize keeps
// the writes from being dropped.
class Building : public TQVStyleTarget {
public:
    // NaiveMatch builds its class key from this same string by dropping the first eight
    // characters.
    QString StyleClassName() const override { return QStringLiteral("TQVShapePolygone"); }
    TQVStyleKind StyleKind() const override { return skPolygon; }
    QString StyleGroupName() const override { return QStringLiteral("vt"); }
    QString StyleName() const override { return {}; }
    // Props is returned as it stands. It is a set of "key:value" lines joined by "\r\n", the form
    // NaiveMatch splits.
    QString StyleProperties() const override { return Props; }
    bool StyleHover() const override { return false; }
    bool StyleSelected() const override { return false; }
    void setStyleTime(uint32_t) override { }
    // Sum is unsigned, so the additions wrap. Its value means nothing; it only depends on every
    // write received.
    void applyVisible(bool v) override { Sum += v; }
    void applyColor(TAlphaColor v) override { Sum += v; }
    void applyHoverColor(TAlphaColor v) override { Sum += v; }
    void applyHoverBorderColor(TAlphaColor v) override { Sum += v; }
    void applyBorderColor(TAlphaColor v) override { Sum += v; }
    void applyBorderSize(int32_t v) override { Sum += uint32_t(v); }
    void applyXAnchor(int32_t v) override { Sum += uint32_t(v); }
    void applyYAnchor(int32_t v) override { Sum += uint32_t(v); }
    void applyOpacity(uint8_t v) override { Sum += v; }
    void applyRotate(bool v) override { Sum += v; }
    void applyZIndex(int32_t v) override { Sum += uint32_t(v); }
    void applyWidth(int32_t v) override { Sum += uint32_t(v); }
    void applyHeight(int32_t v) override { Sum += uint32_t(v); }
    void applyFillColor(TAlphaColor v) override { Sum += v; }
    void applyWeight(uint8_t v) override { Sum += v; }
    QString Props = QStringLiteral("kind:building\r\nname:Town hall\r\nheight:12\r\nsource:openstreetmap.org");
    uint32_t Sum = 0;
};

// A fresh sheet each pass, so every iteration parses from empty. Reading the general rule count
// keeps the parse from being optimised away.
void ParseDefaultSheet(benchmark::State& state)
{
    const QString text = DefaultStyleSheet();
    for (auto _ : state) {
        TQVCartoStyles sheet;
        sheet.setRules(text);
        benchmark::DoNotOptimize(sheet.GeneralRules().Count());
    }
}
BENCHMARK(ParseDefaultSheet);

// Counts the pieces of the innermost split. For "a:b;c:d}" the rules are "a:b;c:d" and "", which
// give 2 + 2 pieces and 1 piece, so n = 5.
void SplitDefaultSheet(benchmark::State& state)
{
    const QString text = DefaultStyleSheet();
    for (auto _ : state) {
        qsizetype n = 0;
        for (const QString& rule : text.split(QLatin1Char('}')))
            for (const QString& decl : rule.split(QLatin1Char(';')))
                n += decl.split(QLatin1Char(':')).size();
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(SplitDefaultSheet);

void StyleBuilding(benchmark::State& state)
{
    // The sheet is built and filled once outside the loop, so only SetStyle is timed. The same
    // Building is restyled on every pass, and Sum keeps growing across passes.
    Owner owner;
    TQVCartoStyles sheet(&owner);
    sheet.setRules(DefaultStyleSheet());
    Building b;
    for (auto _ : state) {
        sheet.SetStyle(&b);
        benchmark::DoNotOptimize(b.Sum);
    }
}
BENCHMARK(StyleBuilding);

// The keys of the building as a direct implementation builds them, each
// selector compared with each key.
int NaiveMatch(const TQVCartoRuleList& list, const QString& props)
{
    // Returns how many entries of list match any key. Each entry is counted once, however many of
    // its keys match.
    const QString group = QStringLiteral("#vt");
    // "TQVShapePolygone".mid(8) is "Polygone", so cls is ".Polygone" and the third plain key is
    // "#vt.Polygone".
    const QString cls = QStringLiteral(".") + QStringLiteral("TQVShapePolygone").mid(8);
    const QString keys[] = { group, cls, group + cls };
    // For the line "height:12", the forms tried below are ".height:12", "#vt.height:12",
    // ".Polygone.height:12" and "#vt.Polygone.height:12".
    const QStringList lines = props.split(QStringLiteral("\r\n"));
    int matches = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const QString& sel = list.Entry(i).Selector;
        bool hit = false;
        for (const QString& k : keys)
            if (sel.compare(k, Qt::CaseInsensitive) == 0) {
                hit = true;
                break;
            }
        // The property forms are tried only when no plain key matched. This loop does not break,
        // so it checks every line even after a hit.
        if (!hit)
            for (const QString& p : lines) {
                const QString line = QLatin1Char('.') + p;
                if (sel.compare(line, Qt::CaseInsensitive) == 0 || sel.compare(group + line, Qt::CaseInsensitive) == 0
                    || sel.compare(cls + line, Qt::CaseInsensitive) == 0
                    || sel.compare(group + cls + line, Qt::CaseInsensitive) == 0)
                    hit = true;
            }
        // hit adds 0 or 1.
        matches += hit;
    }
    return matches;
}

void NaiveMatchBuilding(benchmark::State& state)
{
    // This sheet has no owner; only its rule lists are read, so no zoom is needed.
    TQVCartoStyles sheet;
    sheet.setRules(DefaultStyleSheet());
    const Building b;
    // These are the "zoom *" and "zoom 19" lists and the general list, the three lists the file's
    // header says SetStyle of the building goes through.
    const TQVCartoRuleList* lists[] = { sheet.ZoomRules(QStringLiteral("zoom *")),
        sheet.ZoomRules(QStringLiteral("zoom 19")), &sheet.GeneralRules() };
    for (auto _ : state) {
        int n = 0;
        for (const TQVCartoRuleList* l : lists)
            n += NaiveMatch(*l, b.Props);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(NaiveMatchBuilding);

// ---------------------------------------------------------------------------
// Restyling a tile's worth of shapes on a zoom change.

constexpr int RestyleShapeCount = 50000;
// Shape i goes to group "vt" + (i % 10), so the 50,000 shapes are dealt into ten groups of 5,000.
constexpr int RestyleGroupCount = 10;
// Two zooms on either side of the default sheet's "zoom 19,..." lists: the
// address labels show at 19 only.
constexpr int32_t RestyleZooms[2] = { 18, 19 };

// One write of the sheet into a shape, as recorded from SetStyle.
enum TFieldCode : uint8_t {
    // Each code stands for one apply setter of TRecordingTarget, plus fcReapplySize; AssignOne
    // switches on the same codes. A code only travels from Put to AssignOne within one run.
    fcVisible,
    fcColor,
    fcHoverColor,
    fcHoverBorderColor,
    fcBorderColor,
    fcBorderSize,
    fcXAnchor,
    fcYAnchor,
    fcOpacity,
    fcRotate,
    fcZIndex,
    fcWidth,
    fcHeight,
    fcFillColor,
    fcFillOpacity,
    fcBrushStyle,
    fcBrushFilename,
    fcLevel,
    fcLevelField,
    fcWeight,
    fcPenStyle,
    fcMarkerVisible,
    fcFilename,
    fcFontFamily,
    fcFontSize,
    fcFontBold,
    fcFontItalic,
    fcUnit,
    fcReapplySize
};

// Every write has the same size. Numbers, bools and enums are cast into Value, and strings become
// an index into the scene's Texts.
struct TFieldWrite {
    TFieldCode Code;
    int64_t Value; // the number, or the index in the scene's texts
};

// Reads from the shape, records every write (and passes it on, so the shape
// ends styled as the sheet leaves it).
class TRecordingTarget : public TQVStyleTarget {
public:
    // Writes and texts are held by reference to the scene's vectors, so a target must not outlive
    // them. The scene makes one target per shape for each SetStyle.
    TRecordingTarget(TQVShape* shape, std::vector<TFieldWrite>& writes, std::vector<QString>& texts)
        : FShape(shape)
        , FWrites(writes)
        , FTexts(texts)
    {
    }
    // Every query forwards to the wrapped shape, so the sheet selects exactly the rules it would
    // for the shape itself.
    QString StyleClassName() const override { return FShape->StyleClassName(); }
    TQVStyleKind StyleKind() const override { return FShape->StyleKind(); }
    QString StyleGroupName() const override { return FShape->StyleGroupName(); }
    QString StyleName() const override { return FShape->StyleName(); }
    QString StyleProperties() const override { return FShape->StyleProperties(); }
    TPOIShape StyleFigure() const override { return FShape->StyleFigure(); }
    bool StyleHover() const override { return FShape->StyleHover(); }
    bool StyleSelected() const override { return FShape->StyleSelected(); }
    bool StyleHasHoleParent() const override { return FShape->StyleHasHoleParent(); }
    // The time stamp goes straight to the shape and is not recorded, so Assign never sets it.
    void setStyleTime(uint32_t value) override { FShape->setStyleTime(value); }

    void applyVisible(bool v) override
    {
        Put(fcVisible, v, [&] { FShape->applyVisible(v); });
    }
    void applyColor(TAlphaColor v) override
    {
        Put(fcColor, v, [&] { FShape->applyColor(v); });
    }
    void applyHoverColor(TAlphaColor v) override
    {
        Put(fcHoverColor, v, [&] { FShape->applyHoverColor(v); });
    }
    void applyHoverBorderColor(TAlphaColor v) override
    {
        Put(fcHoverBorderColor, v, [&] { FShape->applyHoverBorderColor(v); });
    }
    void applyBorderColor(TAlphaColor v) override
    {
        Put(fcBorderColor, v, [&] { FShape->applyBorderColor(v); });
    }
    void applyBorderSize(int32_t v) override
    {
        Put(fcBorderSize, v, [&] { FShape->applyBorderSize(v); });
    }
    void applyXAnchor(int32_t v) override
    {
        Put(fcXAnchor, v, [&] { FShape->applyXAnchor(v); });
    }
    void applyYAnchor(int32_t v) override
    {
        Put(fcYAnchor, v, [&] { FShape->applyYAnchor(v); });
    }
    void applyOpacity(uint8_t v) override
    {
        Put(fcOpacity, v, [&] { FShape->applyOpacity(v); });
    }
    void applyRotate(bool v) override
    {
        Put(fcRotate, v, [&] { FShape->applyRotate(v); });
    }
    void applyZIndex(int32_t v) override
    {
        Put(fcZIndex, v, [&] { FShape->applyZIndex(v); });
    }
    void applyWidth(int32_t v) override
    {
        Put(fcWidth, v, [&] { FShape->applyWidth(v); });
    }
    void applyHeight(int32_t v) override
    {
        Put(fcHeight, v, [&] { FShape->applyHeight(v); });
    }
    void applyFillColor(TAlphaColor v) override
    {
        Put(fcFillColor, v, [&] { FShape->applyFillColor(v); });
    }
    void applyFillOpacity(uint8_t v) override
    {
        Put(fcFillOpacity, v, [&] { FShape->applyFillOpacity(v); });
    }
    void applyBrushStyle(TBrushStyle v) override
    {
        Put(fcBrushStyle, v, [&] { FShape->applyBrushStyle(v); });
    }
    void applyBrushFilename(const QString& v) override
    {
        // Strings are recorded through Text, so the write holds a small index rather than its own
        // copy of the text.
        Put(fcBrushFilename, Text(v), [&] { FShape->applyBrushFilename(v); });
    }
    void applyLevel(int32_t v) override
    {
        Put(fcLevel, v, [&] { FShape->applyLevel(v); });
    }
    void applyLevelField(int32_t v) override
    {
        Put(fcLevelField, v, [&] { FShape->applyLevelField(v); });
    }
    void applyWeight(uint8_t v) override
    {
        Put(fcWeight, v, [&] { FShape->applyWeight(v); });
    }
    void applyPenStyle(TPenStyle v) override
    {
        Put(fcPenStyle, v, [&] { FShape->applyPenStyle(v); });
    }
    void applyMarkerVisible(bool v) override
    {
        Put(fcMarkerVisible, v, [&] { FShape->applyMarkerVisible(v); });
    }
    void applyFilename(const QString& v) override
    {
        Put(fcFilename, Text(v), [&] { FShape->applyFilename(v); });
    }
    void applyFontFamily(const QString& v) override
    {
        Put(fcFontFamily, Text(v), [&] { FShape->applyFontFamily(v); });
    }
    void applyFontSize(int32_t v) override
    {
        Put(fcFontSize, v, [&] { FShape->applyFontSize(v); });
    }
    void applyFontBold(bool v) override
    {
        Put(fcFontBold, v, [&] { FShape->applyFontBold(v); });
    }
    void applyFontItalic(bool v) override
    {
        Put(fcFontItalic, v, [&] { FShape->applyFontItalic(v); });
    }
    void applyUnit(TPOIUnit v) override
    {
        Put(fcUnit, v, [&] { FShape->applyUnit(v); });
    }
    void reapplySize() override
    {
        // reapplySize takes no value; 0 only fills the slot, and AssignOne ignores it.
        Put(fcReapplySize, 0, [&] { FShape->reapplySize(); });
    }

private:
    // Put records before passing on, so the recorded order is the order in which the shape
    // received the writes, which is the order Assign replays.
    template <typename F> void Put(TFieldCode code, int64_t value, F pass)
    {
        FWrites.push_back({ code, value });
        pass();
    }
    // A linear search removes duplicates, so each distinct string is stored once and equal strings
    // always share an index. Indices stay valid because Texts only grows. For example, "a" gives
    // 0, then "b" gives 1, then "a" again gives 0.
    int64_t Text(const QString& v)
    {
        for (size_t i = 0; i < FTexts.size(); ++i)
            if (FTexts[i] == v)
                return int64_t(i);
        FTexts.push_back(v);
        return int64_t(FTexts.size() - 1);
    }
    TQVShape* FShape;
    std::vector<TFieldWrite>& FWrites;
    std::vector<QString>& FTexts;
};

// The writes a shape received at one zoom, as one range of the scene's list.
struct TWriteRange {
    // First indexes the scene's Writes. One shape's writes come from a single SetStyle pushing
    // back to back, so its Count writes are contiguous.
    uint32_t First = 0;
    uint32_t Count = 0;
};

/* A set of groups holding 50,000 shapes as a vector tile makes them: lines,
   polygons and markers with "kind:..." property lines and the "qvshape" key,
   spread over ten groups; the world at zoom 17 over Paris. The writes of the
   sheet into every shape are recorded at both zooms for the reference. */
struct TRestyleScene {
    TObject Control;
    TQVWorldInfo World;
    TQVCanvas Canvas;
    std::unique_ptr<TQVShapesGroup> Set;
    std::vector<TQVShape*> Shapes;
    std::vector<TFieldWrite> Writes;
    std::vector<QString> Texts;
    // There is one list per zoom index (0 for 18, 1 for 19), each holding one range per shape in
    // Shapes order. Ranges[z][i] therefore belongs to Shapes[i].
    std::array<std::vector<TWriteRange>, 2> Ranges;
    // Turn is the index into RestyleZooms of the zoom the world shows. The constructor ends at 1
    // because its recording loop leaves the world at zoom 19.
    int Turn = 0;
    // PicturesIn is true once every recorded text containing "base64" has a graphic in the set.
    // main's check refuses to time the cases otherwise.
    bool PicturesIn = false;

    TRestyleScene()
    {
        World.setTileSize(256);
        World.setZoom(RestyleZooms[0]);
        World.setWidth(1024);
        World.setHeight(768);
        World.setScale(1);
        Canvas.setWidth(1024);
        Canvas.setHeight(768);
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &Control, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        static const char* const lineKinds[]
            = { "highway", "major_road", "minor_road", "path", "rail", "river", "stream", "railway" };
        static const char* const polygonKinds[]
            = { "building", "park", "water", "forest", "residential", "grass", "farmland", "parking" };
        static const char* const markerKinds[]
            = { "cafe", "bank", "restaurant", "toilets", "pharmacy", "bus_stop", "bakery", "address" };
        // The fixed seed builds the same shapes on every run.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> lat(48.80, 48.90), lng(2.25, 2.45), step(-0.0005, 0.0005);
        for (int i = 0; i < RestyleShapeCount; ++i) {
            TQVShapes* group = Set->getShapes(QStringLiteral("vt%1").arg(i % RestyleGroupCount));
            const double la = lat(rng), ln = lng(rng);
            // (i / 8) % 3 picks line, polygon or marker in blocks of eight, and which picks the
            // kind within the block. Over 50,000 shapes this gives 2,083 full 24-shape cycles plus
            // eight more lines: 16,672 lines and 16,664 each of polygons and markers.
            const int which = i % 8;
            TQVShape* shape = nullptr;
            QString kind;
            switch ((i / 8) % 3) {
            case 0: {
                std::vector<double> path;
                // Six points stored as latitude/longitude pairs; point p lies up to p × 0.0005
                // degrees from the start on each axis.
                for (int p = 0; p < 6; ++p) {
                    path.push_back(la + p * step(rng));
                    path.push_back(ln + p * step(rng));
                }
                shape = group->Lines()->getLine(group->Lines()->Add(path));
                kind = QString::fromLatin1(lineKinds[which]);
                break;
            }
            case 1: {
                const double d = 0.0002;
                // A square 0.0002 degrees on a side, closed by repeating the first point as the
                // fifth.
                const std::vector<double> ring { la, ln, la + d, ln, la + d, ln + d, la, ln + d, la, ln };
                shape = group->Polygones()->getPoly(group->Polygones()->Add(ring));
                kind = QString::fromLatin1(polygonKinds[which]);
                break;
            }
            default:
                shape = group->Markers()->getMarker(group->Markers()->Add(la, ln));
                kind = QString::fromLatin1(markerKinds[which]);
                break;
            }
            shape->setItem(shape);
            shape->setProperties(QStringLiteral("kind:%1\r\nname:Feature %2\r\nsource:openstreetmap.org\r\nmin_zoom:14")
                                     .arg(kind)
                                     .arg(i));
            shape->setProperty(QStringLiteral("qvshape"), shape->ClassName());
            Shapes.push_back(shape);
        }
        // Both zooms once through the sheet, recorded, then again until the
        // markers' pictures are in (the image thread decodes them), so that
        // neither case waits on a picture.
        TQVCartoStyles* sheet = Set->Styles();
        for (int z = 0; z < 2; ++z) {
            World.setZoom(RestyleZooms[z]);
            for (TQVShape* shape : Shapes) {
                // First is the write count before SetStyle, and Count is how much it grew. For
                // example, 120 writes before and 132 after give the range {120, 12}.
                TWriteRange range { uint32_t(Writes.size()), 0 };
                TRecordingTarget target(shape, Writes, Texts);
                sheet->SetStyle(&target);
                range.Count = uint32_t(Writes.size()) - range.First;
                Ranges[size_t(z)].push_back(range);
            }
        }
        QElapsedTimer waited;
        waited.start();
        // Events run in 5 ms slices so the decoded pictures can arrive, for at most 10 s. Each
        // round starts with PicturesIn true, and any picture still missing clears it. If time runs
        // out, PicturesIn stays false and the check in main fails.
        while (!PicturesIn && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            PicturesIn = true;
            for (const QString& text : Texts)
                if (text.contains(QLatin1String("base64")) && Set->getGraphic(text).isNull())
                    PicturesIn = false;
        }
        Turn = 1;
    }

    // The map moves to the other zoom; the sheet takes a new time stamp.
    void ChangeZoom()
    {
        // Turn alternates between 0 and 1, so every call is a real change between 18 and 19.
        Turn ^= 1;
        World.setZoom(RestyleZooms[Turn]);
        Set->ZoomChanged();
    }

    // What each shape does before it is drawn: restyled when its stamp is
    // not the sheet's.
    int Restyle()
    {
        // Only shapes whose stamp differs from the link's are updated. A second call right after a
        // first therefore returns 0, which main's check relies on.
        TQVStyleSheetLink* link = Set->StyleSheet();
        int restyled = 0;
        for (TQVShape* shape : Shapes)
            if (shape->TimeStyleChanged() != link->TimeChanged()) {
                shape->UpdateStyle();
                ++restyled;
            }
        return restyled;
    }

    // Two ranges match only when they have the same count and identical codes and values in the
    // same order. Texts compare by index, which equals comparing the strings because Text never
    // stores a string twice.
    bool SameWrites(const TWriteRange& a, const TWriteRange& b) const
    {
        if (a.Count != b.Count)
            return false;
        for (uint32_t i = 0; i < a.Count; ++i) {
            const TFieldWrite& x = Writes[a.First + i];
            const TFieldWrite& y = Writes[b.First + i];
            if (x.Code != y.Code || x.Value != y.Value)
                return false;
        }
        return true;
    }

    // The recorded writes of the current zoom given to the shapes directly.
    void Assign()
    {
        // The ranges of the zoom the world now shows. Ranges[Turn][i] is replayed into Shapes[i]
        // in the recorded order.
        const std::vector<TWriteRange>& ranges = Ranges[size_t(Turn)];
        for (size_t i = 0; i < Shapes.size(); ++i) {
            TQVShape* s = Shapes[i];
            const TFieldWrite* w = Writes.data() + ranges[i].First;
            for (const TFieldWrite* end = w + ranges[i].Count; w != end; ++w)
                AssignOne(s, *w);
        }
    }

    void AssignOne(TQVShape* s, const TFieldWrite& w) const
    {
        // Value is cast back to each setter's type. Strings are looked up in Texts by index, and
        // the value of fcReapplySize is ignored.
        const auto v = w.Value;
        switch (w.Code) {
        case fcVisible:
            s->applyVisible(v != 0);
            break;
        case fcColor:
            s->applyColor(TAlphaColor(v));
            break;
        case fcHoverColor:
            s->applyHoverColor(TAlphaColor(v));
            break;
        case fcHoverBorderColor:
            s->applyHoverBorderColor(TAlphaColor(v));
            break;
        case fcBorderColor:
            s->applyBorderColor(TAlphaColor(v));
            break;
        case fcBorderSize:
            s->applyBorderSize(int32_t(v));
            break;
        case fcXAnchor:
            s->applyXAnchor(int32_t(v));
            break;
        case fcYAnchor:
            s->applyYAnchor(int32_t(v));
            break;
        case fcOpacity:
            s->applyOpacity(uint8_t(v));
            break;
        case fcRotate:
            s->applyRotate(v != 0);
            break;
        case fcZIndex:
            s->applyZIndex(int32_t(v));
            break;
        case fcWidth:
            s->applyWidth(int32_t(v));
            break;
        case fcHeight:
            s->applyHeight(int32_t(v));
            break;
        case fcFillColor:
            s->applyFillColor(TAlphaColor(v));
            break;
        case fcFillOpacity:
            s->applyFillOpacity(uint8_t(v));
            break;
        case fcBrushStyle:
            s->applyBrushStyle(TBrushStyle(v));
            break;
        case fcBrushFilename:
            s->applyBrushFilename(Texts[size_t(v)]);
            break;
        case fcLevel:
            s->applyLevel(int32_t(v));
            break;
        case fcLevelField:
            s->applyLevelField(int32_t(v));
            break;
        case fcWeight:
            s->applyWeight(uint8_t(v));
            break;
        case fcPenStyle:
            s->applyPenStyle(TPenStyle(v));
            break;
        case fcMarkerVisible:
            s->applyMarkerVisible(v != 0);
            break;
        case fcFilename:
            s->applyFilename(Texts[size_t(v)]);
            break;
        case fcFontFamily:
            s->applyFontFamily(Texts[size_t(v)]);
            break;
        case fcFontSize:
            s->applyFontSize(int32_t(v));
            break;
        case fcFontBold:
            s->applyFontBold(v != 0);
            break;
        case fcFontItalic:
            s->applyFontItalic(v != 0);
            break;
        case fcUnit:
            s->applyUnit(TPOIUnit(v));
            break;
        case fcReapplySize:
            s->reapplySize();
            break;
        }
    }
};

// The scene is built on first use and shared by both restyle cases and by the check in main, so
// its costly set-up runs once. The clean-up given to RunBenchmarks deletes it.
TRestyleScene* RestyleScene = nullptr;

TRestyleScene& GetRestyleScene()
{
    if (!RestyleScene)
        RestyleScene = new TRestyleScene;
    return *RestyleScene;
}

void RestyleOnZoomChange(benchmark::State& state)
{
    TRestyleScene& s = GetRestyleScene();
    for (auto _ : state) {
        // The zoom change is untimed, so only the lazy restyle pass is measured. Items count all
        // 50,000 shapes per iteration, as the check proves each zoom change restyles them all.
        state.PauseTiming();
        s.ChangeZoom();
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.Restyle());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RestyleShapeCount);
}
BENCHMARK(RestyleOnZoomChange)->Unit(benchmark::kMillisecond);

void AssignStyleFields(benchmark::State& state)
{
    TRestyleScene& s = GetRestyleScene();
    for (auto _ : state) {
        // The same untimed alternation as the restyle case. Turn then selects the writes recorded
        // at the zoom now shown.
        state.PauseTiming();
        s.ChangeZoom();
        state.ResumeTiming();
        s.Assign();
        // Without this, the writes into the shapes could be treated as unused.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * RestyleShapeCount);
}
BENCHMARK(AssignStyleFields)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Before timing: a zoom change must restyle every shape, the two zooms
    // must give some shapes different writes (else the zoom change would be
    // a no-op), and the markers' pictures must be in.
    auto check = [] {
        TRestyleScene& s = GetRestyleScene();
        // The sheet must hold zoom lists at all; with none, the two zooms could not give different
        // writes.
        if (!s.PicturesIn || s.Set->Styles()->ZoomListCount() == 0)
            return false;
        // After a zoom change, the first pass must restyle all 50,000 shapes and the second none.
        // Otherwise Restyle's count would not stand for one full restyle.
        s.ChangeZoom();
        const int first = s.Restyle();
        if (first != RestyleShapeCount || s.Restyle() != 0)
            return false;
        int differing = 0;
        for (size_t i = 0; i < s.Shapes.size(); ++i)
            differing += !s.SameWrites(s.Ranges[0][i], s.Ranges[1][i]);
        return differing > 0;
    };
    return RunBenchmarks(argc, argv, check, [] {
        // The clean-up deletes the shared scene and clears the pointer, so GetRestyleScene would
        // build a new one.
        delete RestyleScene;
        RestyleScene = nullptr;
    });
}
