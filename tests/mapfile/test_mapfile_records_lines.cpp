// Record lines of lines, polygons and info windows: every field written and
// read back through the list texts (plain and encoded vertices), vertex
// altitudes and texts with their labels, the encoded form checked against
// an independent encoder, and bad input.
#include "../shapes/ShapesFixture.h"
#include "ReferencePolyline.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvMapFile_records_fields.h"
#include "uqvNativeShape.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

using shapetest::ShapesTest;

// Texts that would break the framing if a writer forgot to escape them.
const QString Hostile[] = {
    QStringLiteral("semi;colon"),
    QStringLiteral("equals=sign"),
    QStringLiteral("carriage\rreturn"),
    QStringLiteral("line\nfeed\r\n"),
    QStringLiteral("hash # and #59# and #94# ^caret^"),
    QStringLiteral("[markers]"),
    QStringLiteral("data:image/png;base64,iVBORw0KGgo=;x=1"),
    QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy 東京 😀"),
};

} // namespace

// The fixture adds helpers that copy a list through its text and that fill or compare lines field
// by field.
class RecordsTest : public ShapesTest {
protected:
    // Writes the list, reads it into a fresh group and returns that group.
    TQVShapes* CopyOf(TQVShapeList* list, const char* name)
    {
        // A group under a new name gives the copy a list of the right kind that starts empty.
        TQVShapes* copy = Set->getShapes(QString::fromLatin1(name));
        const QString text = ShapeListToText(list);
        TQVShapeList* target = nullptr;
        // The polygon test comes first, so a list that would pass both tests goes to Polygones.
        // Any other list is taken to hold info windows.
        if (dynamic_cast<TQVShapePolygoneList*>(list))
            target = copy->Polygones();
        else if (dynamic_cast<TQVShapeLineList*>(list))
            target = copy->Lines();
        else
            target = copy->InfoWindows();
        // Every shape comes back, and writing the copy gives the same text.
        EXPECT_EQ(TextToShapeList(target, text), list->Count());
        EXPECT_EQ(ShapeListToText(target), text);
        return copy;
    }

    // A line (or polygon) with every field set from a hostile text.
    void FillLine(TQVShapeLine* line, const QString& text, int i)
    {
        // Clear drops whatever vertex the list's Add gave the shape, so each line ends with
        // exactly these three.
        line->Clear();
        // The three vertices are one with an altitude, one without, and one negative in every
        // number whose longitude varies with i. The first two carry texts built from the hostile
        // text and the third has none.
        line->Add(48.123456, 2.5, 120.5);
        line->Add(48.2, 2.654321, QV_NO_ALTITUDE);
        line->Add(-33.000001, -70.25 - i, -12);
        line->getPoints(0)->setText(QStringLiteral("first ") + text);
        line->getPoints(1)->setText(text);
        line->setBorderColor(0xFF102030);
        // Only the low bits of the colour change with i, and the alpha stays 0xFF.
        line->setColor(0xFF00FF00 + TAlphaColor(i));
        line->setHoverColor(0xFFA0B0C0);
        line->setWeight(uint8_t(3 + i));
        line->setHoverBorderColor(0xFF405060);
        line->setBorderSize(i);
        line->setTag(-7 + i);
        line->setZIndex(5 + i);
        line->setPenStyle(TPenStyle(i % 4));
        line->setLineType(i % 2 ? ltBezier : ltStraight);
        line->setOpacity(40 + i);
        line->setAddress(QStringLiteral("a") + text);
        line->setDraggable(i % 2 == 0);
        line->setHint(QStringLiteral("h") + text);
        line->setRotation(i % 2 == 1);
        line->setClickable(i % 3 != 0);
        line->setVisible(i % 4 != 1);
        line->setShowText(i % 2 == 0);
        line->setEditable(i % 3 == 1);
        line->setName(QStringLiteral("n%1 ").arg(i) + text);
        line->setDescription(QStringLiteral("d") + text);
    }

    // Compares every field FillLine sets, every vertex exactly (position, altitude and text), and
    // the bounds and position taken from the path. ZIndexOrder is compared after subtracting each
    // shape's Id, and the copy must be Ready after reading.
    static void ExpectLinesEqual(TQVShapeLine* a, TQVShapeLine* b)
    {
        EXPECT_EQ(a->Color(), b->Color());
        EXPECT_EQ(a->HoverColor(), b->HoverColor());
        EXPECT_EQ(a->Weight(), b->Weight());
        EXPECT_EQ(a->BorderColor(), b->BorderColor());
        EXPECT_EQ(a->HoverBorderColor(), b->HoverBorderColor());
        EXPECT_EQ(a->BorderSize(), b->BorderSize());
        EXPECT_EQ(a->Tag(), b->Tag());
        EXPECT_EQ(a->ZIndex(), b->ZIndex());
        EXPECT_EQ(a->ZIndexOrder() - a->Id(), b->ZIndexOrder() - b->Id());
        EXPECT_EQ(a->PenStyle(), b->PenStyle());
        EXPECT_EQ(a->LineType(), b->LineType());
        EXPECT_EQ(a->Opacity(), b->Opacity());
        EXPECT_EQ(a->getAddress(), b->getAddress());
        EXPECT_EQ(a->Draggable(), b->Draggable());
        EXPECT_EQ(a->Hint(), b->Hint());
        EXPECT_EQ(a->Rotation(), b->Rotation());
        EXPECT_EQ(a->Clickable(), b->Clickable());
        EXPECT_EQ(a->Visible(), b->Visible());
        EXPECT_EQ(a->ShowText(), b->ShowText());
        EXPECT_EQ(a->Editable(), b->Editable());
        EXPECT_EQ(a->Name(), b->Name());
        EXPECT_EQ(a->Description(), b->Description());
        EXPECT_TRUE(b->Ready());
        // ASSERT stops the test here, so the vertex loop never indexes past the end of the shorter
        // line.
        ASSERT_EQ(a->Count(), b->Count());
        for (int32_t v = 0; v < a->Count(); ++v) {
            EXPECT_EQ(a->getPoints(v)->Lat(), b->getPoints(v)->Lat()) << v;
            EXPECT_EQ(a->getPoints(v)->Lng(), b->getPoints(v)->Lng()) << v;
            EXPECT_EQ(a->getPoints(v)->Alt(), b->getPoints(v)->Alt()) << v;
            EXPECT_EQ(a->getPoints(v)->Text(), b->getPoints(v)->Text()) << v;
        }
        // The path is taken up: bounds and position follow the vertices.
        EXPECT_EQ(a->NorthEastLatitude(), b->NorthEastLatitude());
        EXPECT_EQ(a->SouthWestLongitude(), b->SouthWestLongitude());
        EXPECT_EQ(a->Latitude(), b->Latitude());
    }
};

namespace {

// Runs once with plain vertices and once with encoded ones. Each hostile text gives one line and
// one polygon. The polygon is filled with i + 1, so its flags differ from those of the line at the
// same index.
TEST_F(RecordsTest, LinesAndPolygonsRoundTripEveryFieldInBothVertexForms)
{
    for (const bool encoded : { false, true }) {
        Set->setMapSaveEncodedPolyline(encoded);
        TQVShapes* source = Set->getShapes(encoded ? QStringLiteral("enc") : QStringLiteral("plain"));
        int i = 0;
        for (const QString& text : Hostile) {
            FillLine(source->Lines()->getLine(source->Lines()->Add(0, 0)), text, i);
            TQVShapePolygone* poly = source->Polygones()->getPoly(source->Polygones()->Add(0, 0));
            FillLine(poly, text, i + 1);
            poly->setFillColor(0xFF336699 + TAlphaColor(i));
            poly->setFillOpacity(10 + i);
            poly->setStyle(TBrushStyle(i % 9));
            poly->setBrushFilename(QStringLiteral("data:image/png;base64,") + text);
            // Only every third polygon has level 12, and a copy must have LevelShapes exactly when
            // its level is above 0.
            poly->setLevel(i % 3 == 2 ? 12 : 0);
            ++i;
        }
        const QString lineText = ShapeListToText(source->Lines());
        // The encoded form is marked by '!' right after "latlng=", and only the encoded setting
        // produces it.
        EXPECT_EQ(lineText.contains(QLatin1String("latlng=!")), encoded);
        TQVShapes* lines = CopyOf(source->Lines(), encoded ? "lines-enc" : "lines-plain");
        TQVShapes* polys = CopyOf(source->Polygones(), encoded ? "polys-enc" : "polys-plain");
        for (i = 0; i < int(std::size(Hostile)); ++i) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(encoded).arg(Hostile[i]).toStdString());
            ExpectLinesEqual(source->Lines()->getLine(i), lines->Lines()->getLine(i));
            TQVShapePolygone* a = source->Polygones()->getPoly(i);
            TQVShapePolygone* b = polys->Polygones()->getPoly(i);
            ExpectLinesEqual(a, b);
            EXPECT_EQ(a->FillColor(), b->FillColor());
            EXPECT_EQ(a->FillOpacity(), b->FillOpacity());
            EXPECT_EQ(a->Style(), b->Style());
            EXPECT_EQ(a->BrushFilename(), b->BrushFilename());
            EXPECT_EQ(a->Level(), b->Level());
            EXPECT_EQ(b->LevelShapes() != nullptr, a->Level() > 0);
        }
    }
}

// One info window per hostile text, with content that starts with an HTML tag, every field set and
// the flags varied with i. The copy must hold the same values.
TEST_F(RecordsTest, InfoWindowsRoundTripEveryField)
{
    int i = 0;
    for (const QString& text : Hostile) {
        TQVShapeInfoWindow* w = Group->InfoWindows()->getInfoWindow(
            Group->InfoWindows()->Add(45 + i, 5 - i, QStringLiteral("<b>") + text));
        w->setName(QStringLiteral("w%1").arg(i) + text);
        w->setDescription(text);
        w->setAddress(text);
        w->setHint(QStringLiteral("t") + text);
        w->setTag(i);
        w->setZIndex(i * 3);
        w->setWidth(150 + i);
        w->setColor(0xFF203040 + TAlphaColor(i));
        w->setOpacity(60 + i);
        w->setStyle(TInfoWindowStyle(i % 3));
        w->setCloseButton(i % 2 == 0);
        w->setContentCenter(i % 3 == 1);
        w->setClickable(i % 2 == 1);
        ++i;
    }
    TQVShapes* copy = CopyOf(Group->InfoWindows(), "windows");
    for (i = 0; i < int(std::size(Hostile)); ++i) {
        SCOPED_TRACE(Hostile[i].toStdString());
        TQVShapeInfoWindow* a = Group->InfoWindows()->getInfoWindow(i);
        TQVShapeInfoWindow* b = copy->InfoWindows()->getInfoWindow(i);
        EXPECT_EQ(a->Content(), b->Content());
        EXPECT_EQ(a->Name(), b->Name());
        EXPECT_EQ(a->Description(), b->Description());
        EXPECT_EQ(a->getAddress(), b->getAddress());
        EXPECT_EQ(a->Hint(), b->Hint());
        EXPECT_EQ(a->Tag(), b->Tag());
        EXPECT_EQ(a->ZIndex(), b->ZIndex());
        EXPECT_EQ(a->Width(), b->Width());
        EXPECT_EQ(a->Height(), b->Height());
        EXPECT_EQ(a->Color(), b->Color());
        EXPECT_EQ(a->Opacity(), b->Opacity());
        EXPECT_EQ(a->Style(), b->Style());
        EXPECT_EQ(a->CloseButton(), b->CloseButton());
        EXPECT_EQ(a->ContentCenter(), b->ContentCenter());
        EXPECT_EQ(a->Clickable(), b->Clickable());
        EXPECT_EQ(a->Latitude(), b->Latitude());
        EXPECT_EQ(a->Longitude(), b->Longitude());
    }
    // The frame and the close box end the record, the last without ';'.
    EXPECT_TRUE(InfoWindowRecord(Group->InfoWindows()->getInfoWindow(0))
                    .endsWith(QLatin1String(";iws=rect;btn=true;center=false")));
}

// A line with the two vertices (1.5, 2) and (3, -4.25), written plainly, pins the line record. The
// keys come in a fixed order, "latlng" is a flat list of latitude and longitude pairs, and there
// is no "alt" key while no vertex has an altitude.
TEST_F(RecordsTest, LineKeysAreWrittenInTheirOrder)
{
    Set->setMapSaveEncodedPolyline(false);
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(std::vector<double> { 1.5, 2, 3, -4.25 }));
    EXPECT_EQ(ShapeToRecord(line).toStdString(),
        "color=#CD5C5C;hcolor=#44CA55;weight=4;bcolor=#2828DF;hbcolor=#24AA35;bsize=0;tag=0;zindex=0;ps=solid;"
        "lt=straight;opacity=100;latlng=1.5,2,3,-4.25;adress=;drag=false;title=;rot=false;clickable=true;"
        "visible=true;showtxt=false;edit=false;name=;desc=;");
    // One altitude makes "alt" list every vertex.
    line->getPoints(1)->setAlt(7.5);
    // Once a vertex has an altitude, "alt" lists one value per vertex, with -9999 for a vertex
    // that has none: "alt=-9999,7.5".
    EXPECT_TRUE(ShapeToRecord(line).contains(QLatin1String(";latlng=1.5,2,3,-4.25;alt=-9999,7.5;adress=")));
    TQVShapePolygone* poly = Group->Polygones()->getPoly(Group->Polygones()->Add(1, 2));
    // A polygon's record ends with its own keys, which come after the common line keys.
    EXPECT_TRUE(
        ShapeToRecord(poly).endsWith(QLatin1String(";desc=;bfile=;fillcolor=#FF0000;fillopacity=50;style=0;level=0;")));
    // No vertex: an empty value, read back as no vertex.
    line->Clear();
    const QString empty = ShapeToRecord(line);
    // With no vertex the key is still written, with an empty value.
    EXPECT_TRUE(empty.contains(QLatin1String(";latlng=;adress=")));
    TQVParamParser parser;
    ASSERT_TRUE(RecordToShape(line, parser, empty));
    EXPECT_EQ(line->Count(), 0);
}

// The encoded polyline at precision 6 from the independent encoder.
QString ReferencePolyline6(const std::vector<std::pair<double, double>>& points)
{
    // Each pair is handed to the reference encoder as { lng, lat }, the reverse of the order in
    // the points list.
    std::vector<TLatLng> pts;
    for (const auto& [lat, lng] : points)
        pts.push_back({ lng, lat });
    return QString::fromLatin1(ReferenceEncodePolyline(pts, 6));
}

TEST_F(RecordsTest, EncodedVerticesMatchAnIndependentEncoder)
{
    const std::vector<std::pair<double, double>> points = { { 38.5, -120.2 }, { 40.7, -120.95 }, { 43.252, -126.453 } };
    const QString expected = ReferencePolyline6(points);
    // The reference output is pinned as text, so any change in the reference encoder shows up here
    // as well.
    EXPECT_EQ(expected, QStringLiteral("_izlhA~rlgdF_{geC~ywl@_kwzCn`{nI"));
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(0, 0));
    line->Clear();
    for (const auto& [lat, lng] : points)
        line->Add(lat, lng, QV_NO_ALTITUDE);
    // Precision 6 whatever the line's own.
    line->setEncodePrecision(5);
    // From here on vertices are encoded. The record must carry the reference text between
    // "latlng=!" and the next ';'.
    Set->setMapSaveEncodedPolyline(true);
    const QString record = ShapeToRecord(line);
    EXPECT_TRUE(record.contains(QStringLiteral(";latlng=!") + expected + QLatin1Char(';'))) << record.toStdString();
    TQVShapeLine* copy = Group->Lines()->getLine(Group->Lines()->Add(0, 0));
    TQVParamParser parser;
    // The record is read into a second line, and its coordinates must equal the literals exactly.
    ASSERT_TRUE(RecordToShape(copy, parser, record));
    ASSERT_EQ(copy->Count(), 3);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(copy->getPoints(v)->Lat(), points[size_t(v)].first);
        EXPECT_EQ(copy->getPoints(v)->Lng(), points[size_t(v)].second);
    }
    // A last vertex closer than 0.000016 degrees to the one before stays.
    line->Add(43.25201, -126.45301, QV_NO_ALTITUDE);
    // 43.25201 minus 43.252 is 0.00001 degrees, or ten units at precision 6. It is still written
    // as a step of its own, so the copy gets a fourth vertex.
    ASSERT_TRUE(RecordToShape(copy, parser, ShapeToRecord(line)));
    ASSERT_EQ(copy->Count(), 4);
    EXPECT_NEAR(copy->getPoints(3)->Lat(), 43.25201, 1e-9);
}

// Which vertices carry a text, and what the labels should then be.
struct TLabelCase {
    const char* Name;
    std::vector<int> Texts; // indexes of vertices with a text
    int Pois; // labels at the first and the last vertex
    int Markers; // labels at inner vertices
};

// For each case and each vertex form, a four-vertex line with ShowText on and texts at the given
// vertices is copied through the list text. Texts at the first or last vertex become POI labels
// and texts at inner vertices become markers. Every text must show up as the hint of a label.
TEST_F(RecordsTest, VertexLabelsKeepEveryInnerText)
{
    const TLabelCase cases[] = {
        { "every vertex", { 0, 1, 2, 3 }, 2, 2 },
        { "inner only", { 1, 2 }, 0, 2 },
        { "first and inner", { 0, 2 }, 1, 1 },
        { "last only", { 3 }, 1, 0 },
    };
    for (const bool encoded : { false, true }) {
        Set->setMapSaveEncodedPolyline(encoded);
        for (const TLabelCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (encoded ? " encoded" : " plain"));
            TQVShapeLine* line = Group->Lines()->getLine(
                Group->Lines()->Add(std::vector<double> { 48, 2, 48.1, 2.1, 48.2, 2.2, 48.3, 2.3 }));
            for (int v : c.Texts)
                line->getPoints(v)->setText(QStringLiteral("label;%1").arg(v));
            line->setShowText(true);
            // Every case uses the same "labels" group, so its lines are cleared first. Its last
            // line is then the copy of this case's line.
            TQVShapes* copyGroup = Set->getShapes(QStringLiteral("labels"));
            copyGroup->Lines()->Clear();
            // Group->Lines() holds only this case's line, because it is cleared at the end of each
            // pass.
            ASSERT_EQ(TextToShapeList(copyGroup->Lines(), ShapeListToText(Group->Lines())), Group->Lines()->Count());
            TQVShapeLine* copy = copyGroup->Lines()->getLine(copyGroup->Lines()->Count() - 1);
            TQVShapes* labels = copy->Shapes();
            ASSERT_NE(labels, nullptr);
            EXPECT_TRUE(labels->Visible());
            // The label group is shown but marked as not to be serialised.
            EXPECT_FALSE(labels->Serialize());
            ASSERT_EQ(labels->Pois()->Count(), c.Pois);
            ASSERT_EQ(labels->Markers()->Count(), c.Markers);
            QStringList hints;
            for (int k = 0; k < labels->Pois()->Count(); ++k) {
                TQVShapePOI* poi = labels->Pois()->getPoi(k);
                EXPECT_EQ(poi->POIShape(), poiEllipse);
                EXPECT_EQ(poi->Width(), 16);
                EXPECT_FALSE(poi->Clickable());
                // POI labels sit ten z-index steps above their line and do not take clicks.
                EXPECT_EQ(poi->ZIndex(), copy->ZIndex() + 10);
                hints << poi->Hint();
            }
            for (int k = 0; k < labels->Markers()->Count(); ++k) {
                EXPECT_FALSE(labels->Markers()->getMarker(k)->Clickable());
                // Inner labels take the line's colour.
                EXPECT_EQ(labels->Markers()->getMarker(k)->Color(), copy->Color());
                hints << labels->Markers()->getMarker(k)->Hint();
            }
            for (int v : c.Texts)
                EXPECT_TRUE(hints.contains(QStringLiteral("label;%1").arg(v))) << v;
            Group->Lines()->Clear();
        }
    }
}

// An editable line read from a record gets its vertices but no label or handle shapes. The three
// existing vertices are replaced by the three in the record, and the label group, if it exists at
// all, must be empty.
TEST_F(RecordsTest, EditableLineReadsWithoutHandles)
{
    TQVShapeLine* line
        = Group->Lines()->getLine(Group->Lines()->Add(std::vector<double> { 48, 2, 48.1, 2.1, 48.2, 2.2 }));
    TQVParamParser parser;
    ASSERT_TRUE(RecordToShape(line, parser, QStringLiteral("edit=true;showtxt=false;latlng=1,2,3,4,5,6;")));
    EXPECT_TRUE(line->Editable());
    EXPECT_EQ(line->Count(), 3);
    TQVShapes* labels = Set->isExistsShapes(line->NameShapes()) ? line->Shapes() : nullptr;
    EXPECT_TRUE(!labels || labels->Markers()->Count() + labels->Pois()->Count() == 0);
}

// Under a German default locale, which writes ',' for decimals, the record must still use '.'. The
// locale is reset before any check, so a failing check leaves no German default behind for later
// tests.
TEST_F(RecordsTest, NumbersUseADotWhateverTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Set->setMapSaveEncodedPolyline(false);
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(std::vector<double> { 48.25, 2.5 }));
    line->getPoints(0)->setAlt(10.75);
    const QString record = ShapeToRecord(line);
    QLocale::setDefault(QLocale::c());
    EXPECT_TRUE(record.contains(QLatin1String("latlng=48.25,2.5;alt=10.75;"))) << record.toStdString();
    // Read with '.' or ','.
    TQVParamParser parser;
    // Inside "latlng" a comma separates numbers. In a single-value key such as the window's
    // "lat=3,25" it is read as a decimal point, which gives 3.25.
    ASSERT_TRUE(RecordToShape(line, parser, QStringLiteral("latlng=1.5,2;lat=3,25;alt=4,5")));
    EXPECT_EQ(line->getPoints(0)->Lat(), 1.5);
    TQVShapeInfoWindow window;
    ASSERT_TRUE(RecordToShape(&window, parser, QStringLiteral("lat=3,25;lng=-1.5;")));
    EXPECT_EQ(window.Latitude(), 3.25);
    EXPECT_EQ(window.Longitude(), -1.5);
}

// Good records go into the target before the bad ones. Every bad line must still make a shape,
// with its values clamped or set to defaults, and the good shapes must stay as they were.
TEST_F(RecordsTest, BadRecordsTakeDefaultsAndKeepWhatWasLoaded)
{
    // Good records first: they must survive the bad ones after them.
    Set->setMapSaveEncodedPolyline(false);
    Group->Lines()->Add(std::vector<double> { 10, 20, 11, 21 });
    Group->Lines()->getLine(0)->setName(QStringLiteral("good"));
    Group->Polygones()->Add(std::vector<double> { 10, 20, 11, 21, 12, 20 });
    const QString goodLines = ShapeListToText(Group->Lines());
    const QString goodPolys = ShapeListToText(Group->Polygones());
    // Each line breaks something different: colours of the wrong length or with bad digits,
    // overflowing numbers, an odd vertex count, words, a cut or garbled encoded text, out-of-range
    // enums and levels, upper-case words, repeated and empty keys, a bare key, and bad info-window
    // values.
    const char* bad[] = {
        "color=#12;hcolor=#1234567;bcolor=#GG0000;fillcolor=abc;weight=abc;bsize=99999999999;opacity=-5",
        "latlng=1,2,3",
        "latlng=a,b,,;alt=x,,1e400,5;txt=^^^^^^^^",
        "latlng=!_izlhA~rlgdF_{ge",
        "latlng=!\x01\x02 ~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~;txt=#94",
        "weight=300;zindex=2147483647;tag=-2147483648;style=99;level=-4;fillopacity=1000",
        "zindex=-50;level=2147483647;ps=DASHDOT;lt=BEZIER",
        "name=good;name=other;latlng=5,6;latlng=7,8;unknown=1;=;;;==;",
        "latlng",
        "iws=RRECT;btn=maybe;center=;content=#;w=-1;h=99999999",
    };
    QString text;
    for (const char* line : bad)
        text += QString::fromLatin1(line) + QStringLiteral("\r\n");
    TQVShapes* target = Set->getShapes(QStringLiteral("target"));
    // The good shape sits at index 0, so bad line k becomes shape k + 1 in both Lines and
    // Polygones.
    ASSERT_EQ(TextToShapeList(target->Lines(), goodLines), 1);
    ASSERT_EQ(TextToShapeList(target->Polygones(), goodPolys), 1);
    const int n = int(std::size(bad));
    EXPECT_EQ(TextToShapeList(target->Lines(), text), n);
    EXPECT_EQ(TextToShapeList(target->Polygones(), text), n);
    // The info window list starts empty, so bad line k becomes window k.
    EXPECT_EQ(TextToShapeList(target->InfoWindows(), text), n);
    // The good record's text is still the first part of the list text.
    EXPECT_EQ(ShapeListToText(target->Lines()).left(goodLines.size()), goodLines);
    EXPECT_EQ(target->Lines()->getName(QStringLiteral("good")), target->Lines()->getLine(0));
    // Every bad shape in both lists stays in range: z-index from 0 to 10000000, opacity at most
    // 100, border size at most 8192, Ready, and an opaque colour.
    for (TQVShapeList* list :
        { static_cast<TQVShapeList*>(target->Lines()), static_cast<TQVShapeList*>(target->Polygones()) })
        for (int i = 1; i <= n; ++i) {
            auto* l = static_cast<TQVShapeLine*>(list->getShape(i));
            EXPECT_GE(l->ZIndex(), 0);
            EXPECT_LE(l->ZIndex(), 10000000);
            EXPECT_LE(l->Opacity(), 100);
            EXPECT_LE(l->BorderSize(), 8192);
            EXPECT_TRUE(l->Ready());
            EXPECT_EQ(l->Color() >> 24, 0xFFu);
        }
    auto* first = target->Lines()->getLine(1);
    EXPECT_EQ(first->Weight(), 4); // not a number: the default
    EXPECT_EQ(first->Color(), TQVShapeLine().Color()); // odd lengths: the current colour
    // The overflowing border size reads as 0, and the negative opacity is raised to 0.
    EXPECT_EQ(first->BorderSize(), 0);
    EXPECT_EQ(first->Opacity(), 0);
    // An odd count: the last vertex lacks its longitude, read as -1.
    ASSERT_EQ(target->Lines()->getLine(2)->Count(), 2);
    EXPECT_EQ(target->Lines()->getLine(2)->getPoints(1)->Lng(), -1);
    // Words are -1; more altitudes than vertices are ignored.
    TQVShapeLine* words = target->Lines()->getLine(3);
    ASSERT_EQ(words->Count(), 2);
    EXPECT_EQ(words->getPoints(0)->Lat(), -1);
    EXPECT_EQ(words->getPoints(0)->Alt(), QV_NO_ALTITUDE);
    EXPECT_EQ(words->getPoints(1)->Text(), QString());
    // A cut encoded text keeps the vertices before the cut.
    EXPECT_EQ(target->Lines()->getLine(4)->Count(), 1);
    // The cut text begins with the same characters as the reference encoding of (38.5, -120.2)
    // above, so the one vertex it keeps is that point.
    EXPECT_EQ(target->Lines()->getLine(4)->getPoints(0)->Lat(), 38.5);
    // Out of range: weight kept in a byte, style to solid.
    EXPECT_EQ(target->Polygones()->getPoly(6)->Style(), bsSolid);
    EXPECT_EQ(target->Polygones()->getPoly(6)->FillOpacity(), 100);
    // The upper-case words "DASHDOT" and "BEZIER" still read as their pen style and line type.
    EXPECT_EQ(target->Lines()->getLine(7)->PenStyle(), psDashDot);
    EXPECT_EQ(target->Lines()->getLine(7)->LineType(), ltBezier);
    // A repeated key yields its first value; a name in use stays with its shape.
    TQVShapeLine* repeated = target->Lines()->getLine(8);
    ASSERT_EQ(repeated->Count(), 1);
    EXPECT_EQ(repeated->getPoints(0)->Lat(), 5);
    // The first "name" is "good", which shape 0 already holds, so this shape stays unnamed.
    EXPECT_EQ(repeated->Name(), QString());
    // Info windows: a style word compared as written, missing flags off.
    TQVShapeInfoWindow* window = target->InfoWindows()->getInfoWindow(n - 1);
    EXPECT_EQ(window->Style(), iwsRectangle);
    EXPECT_FALSE(window->CloseButton());
    EXPECT_FALSE(window->ContentCenter());
    // A '#' with nothing after it stays a plain character in the content.
    EXPECT_EQ(window->Content(), QStringLiteral("#"));
}

// For lines and polygons, the load event names the class, comes from the map control, reports 4 as
// the maximum and counts from 1. Cancelling at index 2 keeps two shapes.
TEST_F(RecordsTest, LoadEventNamesTheKindAndCancelKeepsTheShapesMade)
{
    QString text;
    for (int i = 0; i < 4; ++i)
        text += QStringLiteral("name=l%1;latlng=48,2,49,3;\r\n").arg(i);
    const struct {
        TQVShapeList* List;
        QString Kind;
    } lists[] = { { Group->Lines(), QStringLiteral("TQVShapeLine") },
        { Group->Polygones(), QStringLiteral("TQVShapePolygone") } };
    for (const auto& l : lists) {
        std::vector<int32_t> seen;
        Set->setOnLoadShapes([&](TObject* sender, const QString& kind, int32_t index, int32_t max, bool& cancel) {
            EXPECT_EQ(sender, &MapControl);
            EXPECT_EQ(kind, l.Kind);
            EXPECT_EQ(max, 4);
            seen.push_back(index);
            cancel = index == 2;
        });
        bool cancelled = false;
        EXPECT_EQ(TextToShapeList(l.List, text, &cancelled), 2);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(l.List->Count(), 2);
        EXPECT_EQ(seen, (std::vector<int32_t> { 1, 2 }));
    }
    // Info windows raise no event.
    int events = 0;
    Set->setOnLoadShapes([&](TObject*, const QString&, int32_t, int32_t, bool&) { ++events; });
    EXPECT_EQ(TextToShapeList(Group->InfoWindows(), text), 4);
    EXPECT_EQ(events, 0);
}

// The writers' and the parser's own number routines agree with the general
// ones on every kind of value.
TEST(MapFileNumbers, FastFormsMatchTheGeneralRoutines)
{
    // The fixed values cover both signs, zero and negative zero, -9999, the edges near 1e-5 and
    // 1e15, decimals with no exact double, and values whose rounding to 15 digits carries into the
    // next power of ten.
    std::vector<double> values = { 0, -0.0, 1, -1, 0.1, 3.25, 48.8566, -9999, 1e-5, 9.99999e-6, 1.5e-7, 123456789012345,
        1e15, 999999999999999.9, 0.30000000000000004, 2.675, 1e300, -1e-300, 43.232951, 7.000000000000001,
        // Rounding to 15 digits carries into the next power of ten.
        9.9999999999999991, -99999999999999.99, 999999999999999.4, 0.000099999999999999991, 1.0000000000000002e-5,
        48.123456789012346, -2.9876543210987654 };
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        // Random values with magnitudes from 1e-8 to 1e17.
        const double magnitude = std::pow(10.0, std::uniform_int_distribution<int>(-8, 17)(rng));
        double v = std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude;
        if (i % 3 == 0)
            v = std::round(v * 1e6) / 1e6; // coordinates as typed
        values.push_back(v);
    }
    TQVParamParser parser;
    for (const double v : values) {
        QString fast;
        qvrecords::AppendFloat(fast, v);
        ASSERT_EQ(fast, FloatToStrDot(v)) << v;
        parser.setText(QStringLiteral("v=") + fast);
        // The parser must read the fast text into the same double that StrToFloatEx gives. The 7
        // is only the default for a missing key, and the key is present here.
        ASSERT_EQ(parser.ToDouble(QStringLiteral("v"), 7), StrToFloatEx(fast)) << fast.toStdString();
    }
    const char* texts[] = { "12", "-12", "+7", "2147483647", "2147483648", "-2147483648", "9999999999", "0012", "1.5",
        "1,5", "1.", ".5", "-", "", " 3", "$FF", "1e3", "-0", "--1", "1.2.3" };
    for (const char* t : texts) {
        const QString text = QString::fromLatin1(t);
        parser.setText(QStringLiteral("v=") + text);
        EXPECT_EQ(parser.ToInt(QStringLiteral("v"), -77), ValIntDef(text, -77)) << t;
        // An empty value gives the default -77 instead of going through StrToFloatEx.
        EXPECT_EQ(parser.ToDouble(QStringLiteral("v"), -77), text.isEmpty() ? -77 : StrToFloatEx(text)) << t;
    }
}

} // namespace
