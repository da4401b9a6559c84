/*
 * Tests the TqvToken tokenizer, the TFStringList list with its ASCII-only compare helpers, the
 * conversions between enums and their keyword names, and the KML snippet builders. The Tokens
 * helper runs a tokenizer to its end and collects every token it gives. The keyword tests
 * round-trip every enum value through its name and pin the numeric values of several enumerators.
 * The sorted-list test checks that adding and finding use one and the same case-folded order.
 */
#include "uqvMapUtil_text.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList Tokens(const QString& data, QChar sepa = QLatin1Char(','))
{
    TqvToken t;
    t.setSepa(sepa);
    t.setData(data);
    QStringList out;
    // The guard caps the loop at 1000 tokens, so a tokenizer that never reports its end fails the
    // expectations instead of hanging the test.
    for (int guard = 0; !t.EndOfToken() && guard < 1000; ++guard)
        out << t.Token();
    return out;
}

} // namespace

TEST(Token, SplitsAtSeparatorsAndBlanks)
{
    struct Case {
        QString Data;
        QStringList Out;
    };
    // Blanks (space, tab, CR, LF) end a token just like the separator, and a run of separators and
    // blanks counts as one break. A text of blanks only still gives one empty token, while an
    // empty text gives none.
    const Case cases[] = {
        { QStringLiteral("1,2,0 3,4,0 "), { "1", "2", "0", "3", "4", "0" } },
        { QStringLiteral("1,2"), { "1", "2" } },
        { QStringLiteral("  1,,\t 2\r\n3"), { "1", "2", "3" } },
        { QStringLiteral("7"), { "7" } },
        { QStringLiteral("1,,2"), { "1", "2" } }, // a run ending just before the last character
        { QStringLiteral("1,2\r\n3"), { "1", "2", "3" } },
        { QStringLiteral(""), {} },
        { QStringLiteral("   "), { "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.Data), c.Out) << c.Data.toStdString();
    // With ';' as the separator, the ',' rule no longer applies, but a blank still splits.
    EXPECT_EQ(Tokens(QStringLiteral("a;b c"), QLatin1Char(';')), (QStringList { "a", "b", "c" }));

    // A fresh tokenizer has ',' as its separator and no data, so it is already at its end.
    TqvToken t;
    EXPECT_EQ(t.Sepa(), QLatin1Char(','));
    EXPECT_TRUE(t.EndOfToken());
    EXPECT_EQ(t.Token(), QString()); // nothing to read: no read past the end
    t.setData(QStringLiteral("1,2"));
    EXPECT_EQ(t.Token(), QStringLiteral("1"));
    EXPECT_EQ(t.Token(), QStringLiteral("2"));
    EXPECT_TRUE(t.EndOfToken());
    EXPECT_EQ(t.Token(), QString());

    // A long run of blanks is skipped without deep recursion.
    EXPECT_EQ(Tokens(QString(200000, QLatin1Char(' ')) + QStringLiteral("x,y")), (QStringList { "x", "y" }));
}

TEST(Token, GotoCarAndSkeepCar)
{
    TqvToken t;
    t.setData(QStringLiteral("ab(1,2)xx3"));
    // GotoCar stops on the '(' without consuming it, so the next token starts with '('. The
    // following token runs to the end because no separator or blank follows "2)".
    t.GotoCar(QLatin1Char('('));
    EXPECT_EQ(t.Token(), QStringLiteral("(1"));
    EXPECT_EQ(t.Token(), QStringLiteral("2)xx3"));

    t.setData(QStringLiteral("xxx5,6"));
    // SkeepCar skips the whole run of the given character, here the three leading 'x'.
    t.SkeepCar(QLatin1Char('x'));
    EXPECT_EQ(t.Token(), QStringLiteral("5"));

    t.setData(QStringLiteral("abc"));
    t.GotoCar(QLatin1Char('z')); // absent: stops on the last character
    EXPECT_EQ(t.Token(), QStringLiteral("c"));
    EXPECT_TRUE(t.EndOfToken());
    // Once at the end, neither move takes the tokenizer past it.
    t.SkeepCar(QLatin1Char('c'));
    t.GotoCar(QLatin1Char('c'));
    EXPECT_TRUE(t.EndOfToken());
}

TEST(FStringList, AsciiCaseOnlyAndConsistentSortedSearch)
{
    TFStringList l;
    // The text is split at "\n", giving one item per line.
    l.setText(QStringLiteral("Alpha\n\u00C9t\u00E9\nbeta_x"));
    EXPECT_EQ(l.IndexOf(QStringLiteral("ALPHA")), 0);
    EXPECT_EQ(l.IndexOf(QStringLiteral("\u00E9t\u00E9")), -1); // only A-Z/a-z are folded
    EXPECT_EQ(l.IndexOf(QStringLiteral("\u00C9T\u00E9")), 1);
    // SubIndexOf returns the first item that contains the text.
    EXPECT_EQ(l.SubIndexOf(QStringLiteral("ta_")), 2);
    EXPECT_EQ(l.SubIndexOf(QStringLiteral("TA_")), -1); // contains is case-sensitive
    EXPECT_EQ(l.IndexOfName(QStringLiteral("x")), -1);

    // '_' sorts after letters when folding to upper case, before them when
    // folding to lower case: sorting and Find must agree on one order.
    TFStringList s;
    // With sorting on, Add keeps the list in order, and Find has to search by that same order to
    // locate each word.
    s.setSorted(true);
    // The words differ only in their second character: '_' (95), 'Z' (90), '[' (91), '`' (96) and
    // 'b'. Folding to upper case puts 'b' at 66 and '_' after 'Z', while folding to lower puts 'z'
    // at 122 and '_' before it.
    for (const char* w : { "a_b", "aZb", "a[b", "A", "ab", "a`b" })
        s.Add(QLatin1String(w));
    // Each lookup uses a different letter case from the word that was added, and the item found
    // must equal it ignoring ASCII case.
    for (const char* w : { "A_B", "azb", "a[b", "a", "AB", "a`b" }) {
        int32_t index = -1;
        EXPECT_TRUE(s.Find(QLatin1String(w), index)) << w;
        EXPECT_TRUE(SameTextAscii(s.Strings(index), QLatin1String(w))) << w;
    }
    // Folding to upper case gives 'Z' (90) before '_' (95), hence the negative result. Text
    // differing only in case compares as 0, and a prefix sorts first.
    EXPECT_LT(CompareTextAscii(QStringLiteral("aZb"), QStringLiteral("a_b")), 0);
    EXPECT_EQ(CompareTextAscii(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
    EXPECT_LT(CompareTextAscii(QStringLiteral("ab"), QStringLiteral("abc")), 0);
}

TEST(Keywords, TileServersRoundTrip)
{
    // Names match in any letter case, and an unknown or empty name falls back to tsOSM.
    EXPECT_EQ(StringToTileServer(QStringLiteral("OSM")), tsOSM);
    EXPECT_EQ(StringToTileServer(QStringLiteral("unknown")), tsOSM);
    EXPECT_EQ(StringToTileServer(QString()), tsOSM);
    EXPECT_EQ(StringToTileServer(QStringLiteral("vectormapzen")), tsVectorMapZen);
    EXPECT_EQ(StringToTileServer(QStringLiteral("HEREXBNORMALNIGHT")), tsHereXBNormalNight);
    EXPECT_EQ(TileServerToString(tsArcGisWorldTopoMap), QStringLiteral("ArcGisWorldTopoMap"));
    EXPECT_EQ(TileServerToString(tsCustom), QStringLiteral("Custom"));
    // A value outside the enum is written as "osm".
    EXPECT_EQ(TileServerToString(static_cast<TTileServer>(200)), QStringLiteral("osm"));
    EXPECT_EQ(static_cast<int>(tsVectorMapZen), 32);
    // Each server must come back from its own name, except the five listed, which are written as
    // "osm" and so read back as tsOSM. The second check makes sure that no other server besides
    // tsOSM is written as "osm".
    for (int i = 0; i < TileServerCount; ++i) {
        const auto ts = static_cast<TTileServer>(i);
        const bool lost = ts == tsNone || ts == tsOwnerDraw || ts == tsMapBoxSatellite || ts == tsMapBoxStreets
            || ts == tsMapBoxStreetsBasic;
        EXPECT_EQ(StringToTileServer(TileServerToString(ts)), lost ? tsOSM : ts) << i;
        EXPECT_EQ(TileServerToString(ts) == QLatin1String("osm"), lost || ts == tsOSM) << i;
    }
}

TEST(Keywords, FiguresUnitsRouteTypes)
{
    // These names follow the order of the TPOIShape values 0 to 7.
    const char* words[]
        = { "poiEllipse", "poiStar", "poiRect", "poiTriangle", "poiOwnerDraw", "poiHexagon", "poiDiamond", "poiText" };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(POIShapeToString(static_cast<TPOIShape>(i)), QLatin1String(words[i]));
        EXPECT_EQ(StringToPOIShape(QLatin1String(words[i]).toString().toUpper()), static_cast<TPOIShape>(i));
    }
    // An unknown shape name gives poiEllipse. Among units, only "meter" in any case gives puMeter;
    // any other name, "meters" included, gives puPixel.
    EXPECT_EQ(StringToPOIShape(QStringLiteral("circle")), poiEllipse);
    EXPECT_EQ(POIUnitToString(puMeter), QStringLiteral("meter"));
    EXPECT_EQ(POIUnitToString(puPixel), QStringLiteral("pixel"));
    EXPECT_EQ(StringToPOIUnit(QStringLiteral("METER")), puMeter);
    EXPECT_EQ(StringToPOIUnit(QStringLiteral("meters")), puPixel);
    EXPECT_EQ(MQRouteTypeToString(rtFastest), QStringLiteral("fastest"));
    EXPECT_EQ(MQRouteTypeToString(rtShortest), QStringLiteral("shortest"));
    EXPECT_EQ(MQRouteTypeToString(rtPedestrian), QStringLiteral("pedestrian"));
    EXPECT_EQ(MQRouteTypeToString(rtBicycle), QStringLiteral("bicycle"));
    // These checks pin the numeric values of the enumerators.
    EXPECT_EQ(static_cast<int>(bsGraphic), 8);
    EXPECT_EQ(static_cast<int>(stGeoJSON), 3);
    EXPECT_EQ(static_cast<int>(pimOriginal), 5);
}

TEST(Kml, Snippets)
{
    // KMLDescription adds the CDATA section itself, while KMLName wraps its text as given, so the
    // caller adds the CDATA.
    EXPECT_EQ(
        KMLDescription(QStringLiteral("<b>x</b>")), QStringLiteral("<description><![CDATA[<b>x</b>]]></description>"));
    EXPECT_EQ(ToCDATA(QStringLiteral("a")), QStringLiteral("<![CDATA[a]]>"));
    // A "]]>" inside the text would end the section early. The section is therefore closed after
    // "]]", and a new one starts with ">".
    EXPECT_EQ(ToCDATA(QStringLiteral("a]]>b")), QStringLiteral("<![CDATA[a]]]]><![CDATA[>b]]>"));
    EXPECT_EQ(KMLName(ToCDATA(QStringLiteral("n"))), QStringLiteral("<name><![CDATA[n]]></name>"));
    // An empty input gives no ExtendedData element at all.
    EXPECT_EQ(KMLExtendedData(QString()), QString());
    // Pairs are split at ';' and each pair at its first '=', so "k=a=b" keeps "a=b" as the value
    // and a trailing ';' adds nothing. Names and values are XML-escaped.
    EXPECT_EQ(KMLExtendedData(QStringLiteral("type=shape;id=12")),
        QStringLiteral("<ExtendedData><Data name=\"type\"><value>shape</value></Data>"
                       "<Data name=\"id\"><value>12</value></Data></ExtendedData>"));
    EXPECT_EQ(KMLExtendedData(QStringLiteral("k=a=b;")),
        QStringLiteral("<ExtendedData><Data name=\"k\"><value>a=b</value></Data></ExtendedData>"));
    EXPECT_EQ(KMLExtendedData(QStringLiteral("q\"<=x&y")),
        QStringLiteral("<ExtendedData><Data name=\"q&quot;&lt;\"><value>x&amp;y</value></Data></ExtendedData>"));
    // KMLDocument wraps its content in a Document element, inside the kml root with the KML and gx
    // namespaces, after the XML declaration.
    EXPECT_EQ(KMLDocument(QStringLiteral("<Placemark/>")),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\" "
                       "xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><Document><Placemark/></Document></kml>"));
}
