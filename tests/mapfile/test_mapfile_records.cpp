// Record lines of points of interest and markers: every field written and
// read back, with hostile values in every text field; defaults and bad
// input; the list readers.
#include "../shapes/ShapesFixture.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"

#include <gtest/gtest.h>

namespace {

using shapetest::ShapesTest;

// Texts that would break the framing if a writer forgot to escape them.
const QString RecordsHostile[] = {
    QStringLiteral("semi;colon"),
    QStringLiteral("equals=sign"),
    QStringLiteral("carriage\rreturn"),
    QStringLiteral("line\nfeed\r\n"),
    QStringLiteral("hash # and #59# and #35#"),
    QStringLiteral("[markers]"),
    QStringLiteral("data:image/png;base64,iVBORw0KGgo=;x=1"),
    QStringLiteral("Žluťoučký kůň úpěl ďábelské ódy 東京 😀"),
};

// Sets every field that all shape kinds share from one hostile text and the loop index, so each
// pass changes the flags (through i % 2 and i % 3) and the numbers along with the text.
void FillCommon(TQVShape* s, const QString& text, int i)
{
    s->setName(QStringLiteral("n") + text);
    s->setDescription(QStringLiteral("d") + text);
    // The properties hold a "qvshape:<class>" entry and a "key:" entry with CR LF between them, so
    // a line break sits inside a value that the record must still carry on one line.
    s->setProperties(QStringLiteral("qvshape:") + s->ClassName() + QStringLiteral("\r\nkey:") + text);
    s->setAddress(QStringLiteral("a") + text);
    s->setClickable(i % 2 == 1);
    s->setAltitude(123.25 + i);
    s->setTag(-7 + i);
    s->setZIndex(5 + i);
    s->setDraggable(true);
    s->setVisible(i % 3 != 0);
    // ExpectCommonEqual compares latitude and longitude with EXPECT_EQ, so the text written for
    // these values must read back as the very same double.
    s->SetPosition(48.8566 + i, -2.3522 - i);
    s->setHint(QStringLiteral("h") + text);
    s->setOpacity(40 + i);
    s->setRotation(true);
}

// Compares every field the shape kinds share, including the sizes and the four colours, which
// FillCommon leaves to the caller or to the defaults. ZIndexOrder is compared after subtracting
// each shape's Id, so two shapes with different Ids but the same stacking count as equal.
void ExpectCommonEqual(TQVShape* a, TQVShape* b)
{
    EXPECT_EQ(a->Name(), b->Name());
    EXPECT_EQ(a->Description(), b->Description());
    EXPECT_EQ(a->properties(), b->properties());
    EXPECT_EQ(a->getAddress(), b->getAddress());
    EXPECT_EQ(a->Clickable(), b->Clickable());
    EXPECT_EQ(a->getAlt(), b->getAlt());
    EXPECT_EQ(a->Width(), b->Width());
    EXPECT_EQ(a->Height(), b->Height());
    EXPECT_EQ(a->Tag(), b->Tag());
    EXPECT_EQ(a->ZIndex(), b->ZIndex());
    EXPECT_EQ(a->ZIndexOrder() - a->Id(), b->ZIndexOrder() - b->Id());
    EXPECT_EQ(a->Draggable(), b->Draggable());
    EXPECT_EQ(a->Visible(), b->Visible());
    EXPECT_EQ(a->Latitude(), b->Latitude());
    EXPECT_EQ(a->Longitude(), b->Longitude());
    EXPECT_EQ(a->Hint(), b->Hint());
    EXPECT_EQ(a->Opacity(), b->Opacity());
    EXPECT_EQ(a->Rotation(), b->Rotation());
    EXPECT_EQ(a->Color(), b->Color());
    EXPECT_EQ(a->HoverColor(), b->HoverColor());
    EXPECT_EQ(a->BorderColor(), b->BorderColor());
    EXPECT_EQ(a->HoverBorderColor(), b->HoverBorderColor());
    EXPECT_EQ(a->Clusterable(), b->Clusterable());
}

// For each hostile text, a marker is filled, its record written and read into a fresh marker, and
// every field compared. The copy is then written again and must give the first record character
// for character.
TEST(MapFileRecords, MarkerRoundTripWithHostileTexts)
{
    int i = 0;
    for (const QString& text : RecordsHostile) {
        SCOPED_TRACE(text.toStdString());
        TQVShapeMarker a;
        FillCommon(&a, text, i);
        // A data URI brings ';', '=' and ',' into the icon value, the very characters that frame a
        // record.
        a.setfilename(QStringLiteral("data:image/png;base64,") + text);
        a.setWidth(40 + i);
        a.setHeight(20 + i);
        a.setXAnchor(3 + i);
        a.setYAnchor(-4 - i);
        a.setIcon(i);
        a.setColor(0xFF102030 + TAlphaColor(i));
        a.setHoverColor(0xFFA0B0C0);
        a.setBounds(50.5, 3.25, 49.75, 2.125);
        a.setfitBounds(i % 2 == 0);
        a.setScale(1.5 + i / 4.0);
        a.setClusterable(i % 2 == 1);
        const QString record = ShapeToRecord(&a);
        // CR and LF in any text must be escaped, because a list is split into records at line
        // breaks and a raw one would cut this record in two.
        EXPECT_FALSE(record.contains(QLatin1Char('\r')) || record.contains(QLatin1Char('\n')));

        TQVShapeMarker b;
        TQVParamParser parser;
        ASSERT_TRUE(RecordToShape(&b, parser, record));
        ExpectCommonEqual(&a, &b);
        EXPECT_EQ(b.XAnchor(), a.XAnchor());
        EXPECT_EQ(b.YAnchor(), a.YAnchor());
        EXPECT_EQ(b.Icon(), a.Icon());
        EXPECT_EQ(b.filename(), a.filename());
        EXPECT_EQ(b.fitBounds(), a.fitBounds());
        EXPECT_EQ(b.Scale(), a.Scale());
        EXPECT_EQ(b.NorthEastLatitude(), 50.5);
        EXPECT_EQ(b.NorthEastLongitude(), 3.25);
        EXPECT_EQ(b.SouthWestLatitude(), 49.75);
        EXPECT_EQ(b.SouthWestLongitude(), 2.125);
        EXPECT_EQ(ShapeToRecord(&b), record);
        ++i;
    }
}

TEST(MapFileRecords, POIRoundTripWithHostileTexts)
{
    int i = 0;
    for (const QString& text : RecordsHostile) {
        SCOPED_TRACE(text.toStdString());
        TQVShapePOI a;
        FillCommon(&a, text, i);
        a.setWidth(10 + i);
        a.setHeight(12 + i);
        a.setBorderSize(i);
        a.setColor(0xFF00FF00 + TAlphaColor(i));
        a.setHoverColor(0xFF0000FF);
        a.setPOIShape(TPOIShape(i % 8));
        a.setPOIUnit(i % 2 ? puMeter : puPixel);
        a.setClusterable(i % 2 == 0);
        a.setFontFamily(QStringLiteral("f") + text);
        a.setFontSize(9 + i);
        a.setFontBold(i % 2 == 0);
        a.setFontItalic(i % 2 == 1);
        const QString record = ShapeToRecord(&a);

        TQVShapePOI b;
        TQVParamParser parser;
        ASSERT_TRUE(RecordToShape(&b, parser, record));
        ExpectCommonEqual(&a, &b);
        EXPECT_EQ(b.BorderSize(), a.BorderSize());
        EXPECT_EQ(b.POIShape(), a.POIShape());
        EXPECT_EQ(b.POIUnit(), a.POIUnit());
        EXPECT_EQ(b.FontFamily(), a.FontFamily());
        EXPECT_EQ(b.FontSize(), a.FontSize());
        EXPECT_EQ(b.FontBold(), a.FontBold());
        EXPECT_EQ(b.FontItalic(), a.FontItalic());
        // Both shapes must yield the same "qvshape" entry from their properties, which FillCommon
        // wrote before an embedded CR LF.
        EXPECT_EQ(b.getProperty(QStringLiteral("qvshape")), a.getProperty(QStringLiteral("qvshape")));
        EXPECT_EQ(ShapeToRecord(&b), record);
        ++i;
    }
}

// A default marker with only a name set pins the whole record: keys in a fixed order, every key
// written even when empty, booleans as true or false, colours as #RRGGBB, and a ';' after the last
// pair. These defaults (w=32, alt=-9999, xa=16, ya=32, scale=1) are the values the tests below
// read back.
TEST(MapFileRecords, KeysAreWrittenInTheirOrder)
{
    TQVShapeMarker m;
    m.setName(QStringLiteral("m"));
    EXPECT_EQ(ShapeToRecord(&m).toStdString(),
        QStringLiteral("name=m;desc=;prop=qvshape:TQVShapeMarker;adress=;clickable=true;alt=-9999;w=32;h=32;tag=0;"
                       "zindex=0;drag=false;visible=true;lat=0;lng=0;title=;opacity=100;rot=false;xa=16;ya=32;"
                       "icon-id=-1;icon=;color=#CD5C5C;hcolor=#44CA55;fit=false;scale=1;cl=true;no=0;so=0;ea=0;we=0;")
            .toStdString());
    TQVShapePOI p;
    const QString poi = ShapeToRecord(&p);
    // For a POI only the tail is pinned: its own keys follow the common ones and end with the font
    // keys.
    EXPECT_TRUE(poi.endsWith(QStringLiteral(
        "bsize=1;color=#CD5C5C;hcolor=#44CA55;shape=poiEllipse;unit=pixel;cl=true;ff=;ffs=11;ffb=true;ffi=false;")))
        << poi.toStdString();
    p.setSerialize(false);
    // A shape that is not serialised gives an empty record, and a list writer puts out no line for
    // it.
    EXPECT_EQ(ShapeToRecord(&p), QString());
}

TEST(MapFileRecords, MissingAndBadValuesTakeTheirDefaults)
{
    // The lines range from empty, through non-numbers, out-of-range numbers and short or invalid
    // colours, to repeated keys, an unknown key, an empty key and empty pairs.
    const char* lines[] = {
        "",
        "lat=abc;lng=;w=-5;h=999999999;opacity=300;zindex=-3;alt=x;color=#12;hcolor=#GG0000;scale=1e300;ffs=z",
        "name=a;desc=b",
        "lat=1;lat=2;unknown=3;=4;;;",
        "lat=4",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        TQVShapeMarker m;
        // The colour is preset so that a bad colour value leaves a known opaque colour. The check
        // below wants an alpha of 0xFF whatever the line holds.
        m.setColor(0xFF010203);
        TQVShapePOI p;
        TQVParamParser parser;
        // Reading succeeds even for an empty or broken line. It fails only for a shape that has no
        // record form, as a later test shows.
        ASSERT_TRUE(RecordToShape(&m, parser, QString::fromLatin1(line)));
        ASSERT_TRUE(RecordToShape(&p, parser, QString::fromLatin1(line)));
        // Only ranges are checked here: width from 0 to 8192, height at most 8192, opacity at most
        // 100 and a z-index that is not negative.
        for (TQVShape* s : { static_cast<TQVShape*>(&m), static_cast<TQVShape*>(&p) }) {
            EXPECT_GE(s->Width(), 0);
            EXPECT_LE(s->Width(), 8192);
            EXPECT_LE(s->Height(), 8192);
            EXPECT_LE(s->Opacity(), 100);
            EXPECT_GE(s->ZIndex(), 0);
        }
        EXPECT_GE(m.Scale(), 0);
        EXPECT_LE(m.Scale(), 100);
        EXPECT_EQ(m.Color() >> 24, 0xFFu);
    }
    // On a fresh marker, a coordinate that is not a number and one that is missing both give -1.
    // An empty width keeps the default 32, and absent keys keep the marker's defaults.
    TQVShapeMarker m;
    TQVParamParser parser;
    RecordToShape(&m, parser, QStringLiteral("w=;lat=abc"));
    EXPECT_EQ(m.Latitude(), -1); // a value that is no number
    EXPECT_EQ(m.Longitude(), -1); // missing
    EXPECT_EQ(m.Width(), 32);
    EXPECT_EQ(m.getAlt(), -9999);
    EXPECT_TRUE(m.Clickable());
    EXPECT_EQ(m.XAnchor(), 16);
    EXPECT_EQ(m.YAnchor(), 32);
    EXPECT_EQ(m.Scale(), 1.0);
    RecordToShape(&m, parser, QStringLiteral("lat=1;lat=2;"));
    EXPECT_EQ(m.Latitude(), 1);
}

// Decimal 16711680 is 0x00FF0000. Its alpha of 0 is raised to 0xFF, which gives 0xFFFF0000 for
// both kinds. The border colour follows the colour and the hover border colour follows the hover
// colour, each darkened by 32.
TEST(MapFileRecords, ColoursWithoutAlphaAreMadeOpaqueAndBordersFollow)
{
    TQVShapeMarker m;
    TQVShapePOI p;
    TQVParamParser parser;
    // Decimal ARGB with alpha 0, as an importer writes it.
    const QString line = QStringLiteral("color=16711680;hcolor=#204060;");
    RecordToShape(&m, parser, line);
    RecordToShape(&p, parser, line);
    EXPECT_EQ(m.Color(), 0xFFFF0000u);
    EXPECT_EQ(p.Color(), 0xFFFF0000u);
    EXPECT_EQ(m.BorderColor(), DarkenColor(0xFFFF0000u, 32));
    EXPECT_EQ(p.HoverBorderColor(), DarkenColor(0xFF204060u, 32));
    // A marker's colour is opaque even when the value carries an alpha.
    RecordToShape(&m, parser, QStringLiteral("color=2147483647;"));
    EXPECT_EQ(m.Color(), 0xFFFFFFFFu);
    RecordToShape(&p, parser, QStringLiteral("color=2147483647;"));
    EXPECT_EQ(p.Color(), 0x7FFFFFFFu);
}

// The title is read as HTML, so tags are dropped and entities decoded. "#59#" is the escape for
// ';', so "&amp#59#" becomes "&amp;" and then "&". In the same way "#13##10#" becomes CR LF.
TEST(MapFileRecords, HtmlTitleReadsAsText)
{
    TQVShapeMarker m;
    TQVParamParser parser;
    RecordToShape(&m, parser, QStringLiteral("title=<b>Bold</b> &amp#59# more;"));
    EXPECT_EQ(m.Hint(), QStringLiteral("Bold & more"));
    RecordToShape(&m, parser, QStringLiteral("title=two#13##10#lines;"));
    EXPECT_EQ(m.Hint(), QStringLiteral("two\r\nlines"));
}

// A plain TQVShape has no record form. Writing it gives an empty text, and reading returns false
// and leaves the shape untouched. A null shape is handled the same way in both directions.
TEST(MapFileRecords, ShapesWithoutRecordAreLeftAlone)
{
    TQVShape plain;
    TQVParamParser parser;
    EXPECT_EQ(ShapeToRecord(&plain), QString());
    EXPECT_FALSE(RecordToShape(&plain, parser, QStringLiteral("name=x;")));
    EXPECT_EQ(plain.Name(), QString());
    EXPECT_FALSE(RecordToShape(nullptr, parser, QStringLiteral("name=x;")));
    EXPECT_EQ(ShapeToRecord(nullptr), QString());
}

class MapFileListsTest : public ShapesTest { };

// Three markers and three POIs are made. Marker 1 is not serialised, so the marker text holds two
// records.
TEST_F(MapFileListsTest, ListsRoundTripWithoutPhantomShapes)
{
    for (int i = 0; i < 3; ++i) {
        TQVShapeMarker* m = AddMarkerAt(50 + i * 10, 60);
        m->setName(QStringLiteral("m%1").arg(i));
        m->setHint(RecordsHostile[i]);
        AddPoiAt(20 + i, 30)->setName(QStringLiteral("p%1").arg(i));
    }
    Group->Markers()->getMarker(1)->setSerialize(false);
    const QString markers = ShapeListToText(Group->Markers());
    const QString pois = ShapeListToText(Group->Pois());
    EXPECT_EQ(SplitMapFileLines(markers).size(), 2);

    // A group under a new name, which starts empty, as the counts below require.
    TQVShapes* copy = Set->getShapes(QStringLiteral("copy"));
    // Empty lines, as a list with an unserialised shape once wrote, make no shape.
    EXPECT_EQ(TextToShapeList(copy->Markers(), QStringLiteral("\r\n") + markers + QStringLiteral("\r\n\r\n  \r\n")), 2);
    EXPECT_EQ(TextToShapeList(copy->Pois(), pois), 3);
    ASSERT_EQ(copy->Markers()->Count(), 2);
    EXPECT_EQ(copy->Markers()->at(0)->Name(), QStringLiteral("m0"));
    EXPECT_EQ(copy->Markers()->at(1)->Name(), QStringLiteral("m2"));
    EXPECT_EQ(copy->Markers()->at(1)->Hint(), RecordsHostile[2]);
    // The reader keeps the list's last-marker and by-name lookups current for the shapes it adds.
    EXPECT_EQ(copy->Markers()->LastMarker(), copy->Markers()->at(1));
    EXPECT_EQ(copy->Markers()->getName(QStringLiteral("m2")), copy->Markers()->at(1));
    // Positions keep 15 significant digits.
    EXPECT_NEAR(copy->Pois()->at(2)->Latitude(), Group->Pois()->at(2)->Latitude(), 1e-12);
    EXPECT_EQ(ShapeListToText(copy->Pois()), pois);
    // Read again into the same list: added to what it holds; a name in use
    // stays with its first shape.
    EXPECT_EQ(TextToShapeList(copy->Pois(), pois), 3);
    EXPECT_EQ(copy->Pois()->Count(), 6);
    // at(3) is the first shape of the second read. Its record names "p0", a name already held by
    // at(0), so it comes in unnamed.
    EXPECT_EQ(copy->Pois()->at(3)->Name(), QString());
    EXPECT_EQ(TextToShapeList(nullptr, markers), 0);
}

// The event gets a 1-based index and the count of records. Cancelling at index 1 keeps that first
// shape, makes no more and sets the cancelled flag.
TEST_F(MapFileListsTest, LoadEventCancelsAndKeepsWhatWasMade)
{
    QString text;
    for (int i = 0; i < 5; ++i)
        text += QStringLiteral("name=p%1;lat=48;lng=2;\r\n").arg(i);
    std::vector<std::pair<int32_t, int32_t>> seen;
    Set->setOnLoadShapes([&seen](TObject*, const QString& kind, int32_t index, int32_t max, bool& cancel) {
        EXPECT_EQ(kind, QStringLiteral("TQVShapePOI"));
        seen.push_back({ index, max });
        cancel = index == 1;
    });
    bool cancelled = false;
    EXPECT_EQ(TextToShapeList(Group->Pois(), text, &cancelled), 1);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Group->Pois()->Count(), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(1, 5));
}

} // namespace
