#include "TestSupport.h"
#include "uqvMapUtil.h"

#include <gtest/gtest.h>
#include <QFile>

namespace {

QStringList Tokens(const QString& data, QChar sepa = QLatin1Char(','))
{
    TqvToken t;
    t.setSepa(sepa);
    t.setData(data);
    QStringList out;
    for (int guard = 0; !t.EndOfToken() && guard < 1000; ++guard)
        out << t.Token();
    return out;
}

QStringList Lines(const TStringList& l)
{
    QStringList out;
    for (int32_t i = 0; i < l.Count(); ++i)
        out << l.Strings(i);
    return out;
}

// Counts its own destructions, to check who frees list objects.
struct Counted : TObject {
    explicit Counted(int* deaths)
        : Deaths(deaths)
    {
    }
    ~Counted() override { ++*Deaths; }
    int* Deaths;
};

} // namespace

TEST(Token, SplitsAtSeparatorsAndBlanks)
{
    struct Case {
        QString Data;
        QStringList Out;
    };
    const Case cases[] = {
        {QStringLiteral("1,2,0 3,4,0 "), {"1", "2", "0", "3", "4", "0"}},
        {QStringLiteral("1,2"), {"1", "2"}},
        {QStringLiteral("  1,,\t 2\r\n3"), {"1", "2", "3"}},
        {QStringLiteral("7"), {"7"}},
        {QStringLiteral("1,,2"), {"1", "2"}}, // a run ending just before the last character
        {QStringLiteral("1,2\r\n3"), {"1", "2", "3"}},
        {QStringLiteral(""), {}},
        {QStringLiteral("   "), {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.Data), c.Out) << c.Data.toStdString();
    EXPECT_EQ(Tokens(QStringLiteral("a;b c"), QLatin1Char(';')), (QStringList {"a", "b", "c"}));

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
    EXPECT_EQ(Tokens(QString(200000, QLatin1Char(' ')) + QStringLiteral("x,y")), (QStringList {"x", "y"}));
}

TEST(Token, GotoCarAndSkeepCar)
{
    TqvToken t;
    t.setData(QStringLiteral("ab(1,2)xx3"));
    t.GotoCar(QLatin1Char('('));
    EXPECT_EQ(t.Token(), QStringLiteral("(1"));
    EXPECT_EQ(t.Token(), QStringLiteral("2)xx3"));

    t.setData(QStringLiteral("xxx5,6"));
    t.SkeepCar(QLatin1Char('x'));
    EXPECT_EQ(t.Token(), QStringLiteral("5"));

    t.setData(QStringLiteral("abc"));
    t.GotoCar(QLatin1Char('z')); // absent: stops on the last character
    EXPECT_EQ(t.Token(), QStringLiteral("c"));
    EXPECT_TRUE(t.EndOfToken());
    t.SkeepCar(QLatin1Char('c'));
    t.GotoCar(QLatin1Char('c'));
    EXPECT_TRUE(t.EndOfToken());
}

TEST(StringList, TextSplitsAndJoins)
{
    TStringList l;
    l.setText(QStringLiteral("a\r\n\r\nb\nc\rd\r\n"));
    EXPECT_EQ(Lines(l), (QStringList {"a", "", "b", "c", "d"}));
    EXPECT_EQ(l.Text(), QStringLiteral("a\r\n\r\nb\r\nc\r\nd\r\n"));
    l.setTrailingLineBreak(false);
    EXPECT_EQ(l.Text(), QStringLiteral("a\r\n\r\nb\r\nc\r\nd"));
    l.setText(QString());
    EXPECT_EQ(l.Count(), 0);
    l.setText(QStringLiteral("\r\n"));
    EXPECT_EQ(Lines(l), (QStringList {""}));
    l.setLineBreak(QStringLiteral("||"));
    l.setText(QStringLiteral("x||y\nz"));
    EXPECT_EQ(Lines(l), (QStringList {"x", "y\nz"}));
}

TEST(StringList, CommaTextQuotesAndSplits)
{
    TStringList l;
    l.setCommaText(QStringLiteral(" a, \"b c\" ,d e,\"q\"\"x\",,"));
    EXPECT_EQ(Lines(l), (QStringList {"a", "b c", "d", "e", "q\"x", "", ""}));
    l.Clear();
    l.Add(QStringLiteral("plain"));
    l.Add(QStringLiteral("two words"));
    l.Add(QStringLiteral("say \"hi\""));
    l.Add(QStringLiteral("a,b"));
    l.Add(QString());
    EXPECT_EQ(l.CommaText(), QStringLiteral("plain,\"two words\",\"say \"\"hi\"\"\",\"a,b\","));
    TStringList back;
    back.setCommaText(l.CommaText());
    EXPECT_EQ(Lines(back), Lines(l));
    l.Clear();
    l.Add(QString());
    EXPECT_EQ(l.CommaText(), QStringLiteral("\"\""));
    back.setCommaText(QStringLiteral("\"unterminated, rest"));
    EXPECT_EQ(Lines(back), (QStringList {"unterminated, rest"}));

    TStringList strict;
    strict.setDelimiter(QLatin1Char(';'));
    strict.setStrictDelimiter(true);
    strict.setDelimitedText(QStringLiteral(" a b;c;"));
    EXPECT_EQ(Lines(strict), (QStringList {" a b", "c", ""}));
    EXPECT_EQ(strict.DelimitedText(), QStringLiteral(" a b;c;"));
}

TEST(StringList, NamesAndValues)
{
    TStringList l;
    l.setText(QStringLiteral("Zoom=14\r\nname=a=b\r\nflag\r\nempty="));
    EXPECT_EQ(l.Values(QStringLiteral("zoom")), QStringLiteral("14")); // names ignore case
    EXPECT_EQ(l.Values(QStringLiteral("name")), QStringLiteral("a=b"));
    EXPECT_EQ(l.Values(QStringLiteral("flag")), QString());
    EXPECT_EQ(l.Names(0), QStringLiteral("Zoom"));
    EXPECT_EQ(l.Names(2), QString());
    EXPECT_EQ(l.ValueFromIndex(2), QString());
    EXPECT_EQ(l.IndexOfName(QStringLiteral("EMPTY")), 3);
    l.setValues(QStringLiteral("zoom"), QStringLiteral("15"));
    EXPECT_EQ(l.Strings(0), QStringLiteral("zoom=15"));
    l.setValues(QStringLiteral("new"), QStringLiteral("v"));
    EXPECT_EQ(l.Strings(4), QStringLiteral("new=v"));
    l.setValues(QStringLiteral("name"), QString()); // an empty value removes the line
    EXPECT_EQ(l.IndexOfName(QStringLiteral("name")), -1);
    l.setValueFromIndex(0, QStringLiteral("16"));
    EXPECT_EQ(l.Strings(0), QStringLiteral("zoom=16"));
    l.setCaseSensitive(true);
    EXPECT_EQ(l.Values(QStringLiteral("ZOOM")), QString());
}

TEST(StringList, SortedInsertionAndDuplicates)
{
    TStringList l;
    l.setSorted(true);
    EXPECT_EQ(l.Add(QStringLiteral("b")), 0);
    EXPECT_EQ(l.Add(QStringLiteral("D")), 1);
    EXPECT_EQ(l.Add(QStringLiteral("a")), 0);
    EXPECT_EQ(l.Add(QStringLiteral("c")), 2);
    EXPECT_EQ(l.Add(QStringLiteral("B")), 1); // dupIgnore: the equal line's index, nothing added
    EXPECT_EQ(Lines(l), (QStringList {"a", "b", "c", "D"}));
    int32_t index = -1;
    EXPECT_TRUE(l.Find(QStringLiteral("C"), index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(l.Find(QStringLiteral("bb"), index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(l.IndexOf(QStringLiteral("d")), 3);
    EXPECT_EQ(l.IndexOf(QStringLiteral("e")), -1);

    l.setDuplicates(dupAccept);
    l.Add(QStringLiteral("b"));
    l.Add(QStringLiteral("B"));
    EXPECT_TRUE(l.Find(QStringLiteral("b"), index));
    EXPECT_EQ(index, 1); // the first of the equal lines
    l.setDuplicates(dupError);
    EXPECT_THROW(l.Add(QStringLiteral("a")), EStringListError);
    l.Insert(0, QStringLiteral("0")); // a sorted list keeps its order
    EXPECT_EQ(l.Strings(0), QStringLiteral("0"));
    l.setStrings(0, QStringLiteral("z"));
    EXPECT_EQ(l.Strings(l.Count() - 1), QStringLiteral("z"));

    TStringList u;
    u.setText(QStringLiteral("b\nA\nc"));
    EXPECT_EQ(u.IndexOf(QStringLiteral("a")), 1);
    u.Sort();
    EXPECT_EQ(Lines(u), (QStringList {"A", "b", "c"}));
    u.CustomSort([](const TStringList& list, int32_t i, int32_t j) {
        return QString::compare(list.Strings(j), list.Strings(i));
    });
    EXPECT_EQ(Lines(u), (QStringList {"c", "b", "A"}));
}

TEST(StringList, ObjectsAndOwnership)
{
    int deaths = 0;
    {
        TStringList owning(true);
        owning.AddObject(QStringLiteral("a"), new Counted(&deaths));
        owning.AddObject(QStringLiteral("b"), new Counted(&deaths));
        owning.AddObject(QStringLiteral("c"), new Counted(&deaths));
        TObject* second = owning.Objects(1);
        EXPECT_EQ(owning.IndexOfObject(second), 1);
        owning.Delete(0);
        EXPECT_EQ(deaths, 1);
        owning.setObjects(0, new Counted(&deaths)); // the replaced object goes
        EXPECT_EQ(deaths, 2);
        owning.Exchange(0, 1);
        EXPECT_EQ(owning.Strings(0), QStringLiteral("c"));
        owning.Exchange(0, 5); // out of range: nothing
        owning.Move(0, 1);
        EXPECT_EQ(Lines(owning), (QStringList {"b", "c"}));
        owning.setSorted(true);
        owning.AddObject(QStringLiteral("B"), new Counted(&deaths)); // ignored duplicate: its object goes
        EXPECT_EQ(deaths, 3);
    }
    EXPECT_EQ(deaths, 5);

    Counted shared(&deaths);
    TStringList plain;
    plain.AddObject(QStringLiteral("x"), &shared);
    TStringList copy;
    copy.Assign(plain);
    EXPECT_EQ(copy.Objects(0), &shared);
    copy.AddStrings(plain);
    EXPECT_EQ(copy.Count(), 2);
    plain.Clear();
    copy.Clear();
    EXPECT_EQ(deaths, 5); // not owned: never freed by the lists

    // Reads and writes outside the list are harmless.
    EXPECT_EQ(plain.Strings(3), QString());
    EXPECT_EQ(plain.Objects(-1), nullptr);
    plain.Delete(0);
    plain.setStrings(2, QStringLiteral("x"));
    plain.Insert(5, QStringLiteral("x"));
    EXPECT_EQ(plain.Count(), 0);
}

TEST(StringList, FilesAndStreams)
{
    TStringList l;
    l.setText(QStringLiteral("\u00E9t\u00E9\r\nline 2"));
    const QString path = MakeTempDir() + QStringLiteral("/list.txt");
    ASSERT_TRUE(l.SaveToFile(path, true));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF\xC3\xA9t\xC3\xA9\r\nline 2\r\n"));
    TStringList back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(Lines(back), Lines(l));
    EXPECT_FALSE(back.LoadFromFile(path + QStringLiteral(".missing")));

    back.LoadFromStream(QByteArray("caf\xE9\n\x80"));
    EXPECT_EQ(Lines(back), (QStringList {"caf\u00E9", "\u20AC"})); // not UTF-8: read as Windows-1252
    back.LoadFromStream(QByteArray("\xFF\xFE" "a\0\n\0b\0", 8));
    EXPECT_EQ(Lines(back), (QStringList {"a", "b"}));
    QByteArray bytes;
    back.SaveToStream(bytes);
    EXPECT_EQ(bytes, QByteArray("a\r\nb\r\n"));
}

TEST(FStringList, AsciiCaseOnlyAndConsistentSortedSearch)
{
    TFStringList l;
    l.setText(QStringLiteral("Alpha\n\u00C9t\u00E9\nbeta_x"));
    EXPECT_EQ(l.IndexOf(QStringLiteral("ALPHA")), 0);
    EXPECT_EQ(l.IndexOf(QStringLiteral("\u00E9t\u00E9")), -1); // only A-Z/a-z are folded
    EXPECT_EQ(l.IndexOf(QStringLiteral("\u00C9T\u00E9")), 1);
    EXPECT_EQ(l.SubIndexOf(QStringLiteral("ta_")), 2);
    EXPECT_EQ(l.SubIndexOf(QStringLiteral("TA_")), -1); // contains is case-sensitive
    EXPECT_EQ(l.IndexOfName(QStringLiteral("x")), -1);

    // '_' sorts after letters when folding to upper case, before them when
    // folding to lower case: sorting and Find must agree on one order.
    TFStringList s;
    s.setSorted(true);
    for (const char* w : {"a_b", "aZb", "a[b", "A", "ab", "a`b"})
        s.Add(QLatin1String(w));
    for (const char* w : {"A_B", "azb", "a[b", "a", "AB", "a`b"}) {
        int32_t index = -1;
        EXPECT_TRUE(s.Find(QLatin1String(w), index)) << w;
        EXPECT_TRUE(SameTextAscii(s.Strings(index), QLatin1String(w))) << w;
    }
    EXPECT_LT(CompareTextAscii(QStringLiteral("aZb"), QStringLiteral("a_b")), 0);
    EXPECT_EQ(CompareTextAscii(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
    EXPECT_LT(CompareTextAscii(QStringLiteral("ab"), QStringLiteral("abc")), 0);
}

TEST(Keywords, TileServersRoundTrip)
{
    EXPECT_EQ(StringToTileServer(QStringLiteral("OSM")), tsOSM);
    EXPECT_EQ(StringToTileServer(QStringLiteral("unknown")), tsOSM);
    EXPECT_EQ(StringToTileServer(QString()), tsOSM);
    EXPECT_EQ(StringToTileServer(QStringLiteral("vectormapzen")), tsVectorMapZen);
    EXPECT_EQ(StringToTileServer(QStringLiteral("HEREXBNORMALNIGHT")), tsHereXBNormalNight);
    EXPECT_EQ(TileServerToString(tsArcGisWorldTopoMap), QStringLiteral("ArcGisWorldTopoMap"));
    EXPECT_EQ(TileServerToString(tsCustom), QStringLiteral("Custom"));
    EXPECT_EQ(TileServerToString(static_cast<TTileServer>(200)), QStringLiteral("osm"));
    EXPECT_EQ(static_cast<int>(tsVectorMapZen), 32);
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
    const char* words[] = {
        "poiEllipse", "poiStar", "poiRect", "poiTriangle", "poiOwnerDraw", "poiHexagon", "poiDiamond", "poiText"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(POIShapeToString(static_cast<TPOIShape>(i)), QLatin1String(words[i]));
        EXPECT_EQ(StringToPOIShape(QLatin1String(words[i]).toString().toUpper()), static_cast<TPOIShape>(i));
    }
    EXPECT_EQ(StringToPOIShape(QStringLiteral("circle")), poiEllipse);
    EXPECT_EQ(POIUnitToString(puMeter), QStringLiteral("meter"));
    EXPECT_EQ(POIUnitToString(puPixel), QStringLiteral("pixel"));
    EXPECT_EQ(StringToPOIUnit(QStringLiteral("METER")), puMeter);
    EXPECT_EQ(StringToPOIUnit(QStringLiteral("meters")), puPixel);
    EXPECT_EQ(MQRouteTypeToString(rtFastest), QStringLiteral("fastest"));
    EXPECT_EQ(MQRouteTypeToString(rtShortest), QStringLiteral("shortest"));
    EXPECT_EQ(MQRouteTypeToString(rtPedestrian), QStringLiteral("pedestrian"));
    EXPECT_EQ(MQRouteTypeToString(rtBicycle), QStringLiteral("bicycle"));
    EXPECT_EQ(static_cast<int>(bsGraphic), 8);
    EXPECT_EQ(static_cast<int>(stGeoJSON), 3);
    EXPECT_EQ(static_cast<int>(pimOriginal), 5);
}

TEST(Kml, Snippets)
{
    EXPECT_EQ(KMLDescription(QStringLiteral("<b>x</b>")),
        QStringLiteral("<description><![CDATA[<b>x</b>]]></description>"));
    EXPECT_EQ(ToCDATA(QStringLiteral("a")), QStringLiteral("<![CDATA[a]]>"));
    EXPECT_EQ(ToCDATA(QStringLiteral("a]]>b")), QStringLiteral("<![CDATA[a]]]]><![CDATA[>b]]>"));
    EXPECT_EQ(KMLName(ToCDATA(QStringLiteral("n"))), QStringLiteral("<name><![CDATA[n]]></name>"));
    EXPECT_EQ(KMLExtendedData(QString()), QString());
    EXPECT_EQ(KMLExtendedData(QStringLiteral("type=shape;id=12")),
        QStringLiteral("<ExtendedData><Data name=\"type\"><value>shape</value></Data>"
                       "<Data name=\"id\"><value>12</value></Data></ExtendedData>"));
    EXPECT_EQ(KMLExtendedData(QStringLiteral("k=a=b;")),
        QStringLiteral("<ExtendedData><Data name=\"k\"><value>a=b</value></Data></ExtendedData>"));
    EXPECT_EQ(KMLExtendedData(QStringLiteral("q\"<=x&y")),
        QStringLiteral("<ExtendedData><Data name=\"q&quot;&lt;\"><value>x&amp;y</value></Data></ExtendedData>"));
    EXPECT_EQ(KMLDocument(QStringLiteral("<Placemark/>")),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml xmlns=\"http://www.opengis.net/kml/2.2\" "
                       "xmlns:gx=\"http://www.google.com/kml/ext/2.2\"><Document><Placemark/></Document></kml>"));
}
