// Keys worked out once (TQVParamKey, "name"_key) find what a key given as a
// text finds, on a record's text and on its bytes, in every order of reads;
// the reads of the value found equal a plain reading of the first pair of
// the key in the framed text; plain decimals read as the library reads them.
#include "qvtImport.h"
#include "uqvMapFile.h"

#include <QRandomGenerator>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Records as bytes: the ones this component writes and hostile ones
// (broken sequences, repeated, empty and key-less pairs, CR LF inside,
// keys at the very end, values at the limits of the quick reads).
std::vector<QByteArray> ParamKeyRecords()
{
    std::vector<QByteArray> records = {
        "name=marker 7#59# n#61#7;desc=;prop=;adress=;clickable=true;alt=-9999;w=32;h=32;tag=0;zindex=0;drag=false;"
        "visible=true;lat=48.1234567890123;lng=2.98765432101234;title=Stop 7;opacity=100;rot=false;xa=16;ya=32;"
        "icon-id=-1;icon=;color=#FF0000;hcolor=#00ff7f;fit=false;scale=1;cl=true;no=-1;so=-1;ea=-1;we=-1;",
        "name=first;name=second;;=x;lat;lat=7;LAT=8;lng=-2.5e1;clickable=TRUE;clickable=false;opacity=1e3",
        "lat=1;la=2;l=3;latitude=4;opacity=5;opacit=6;opacityy=7;clickable=8;clickabl=9;icon-id=10",
        "w=2147483647;h=-2147483648;tag=2147483648;zindex=+12;xa=$1F;ya= 3;opacity=0000000001;icon-id=-",
        "lat=9007199254740993;lng=0.0000000000000000000001;alt=123456789012345678901;no=-0;so=-0.000;"
        "ea=1.;we=.5;scale=00000000000000000000000000000000000001.5",
        "color=#FFF;hcolor=#FFZZ00;bcolor=4294901760;fillcolor=-16777216;hbcolor=#\xC3\xA9\xC3\xA9\xC3\xA9;"
        "color=#000000",
        "name=caf\xC3\xA9;title=\xE2\x82#59#\xAC;desc=ab\xE2\x82;lat=\xD9\xA1;visible=tru\xC3\xA9;w=\xEF\xBC\x91",
        "name=a\r\ntitle=b;lat=3;\rlng=4;",
        "name=#35#;desc=#59#x;prop=a#61;adress=#5#;title=#059#;icon=#10##13#;fit=##35#;cl=#35##61#;"
        "a=x#35#\xC3\xA9#59#;no=#35#\x80;so=#61#\x7F#",
        "\xEF\xBB\xBFname=bom;lat=1",
        "clickable=",
        "a",
        "",
        "opacity=7",
        "opacity",
    };
    records.push_back("name=" + QByteArray(300, 'x') + ";lat=" + QByteArray(39, '1') + ";lng=" + QByteArray(40, '1'));
    return records;
}

// The keys, in the order of the first record, then others.
const char* const ParamKeyNames[] = { "name", "desc", "prop", "adress", "clickable", "alt", "w", "h", "tag", "zindex",
    "drag", "visible", "lat", "lng", "title", "opacity", "rot", "xa", "ya", "icon-id", "icon", "color", "hcolor", "fit",
    "scale", "cl", "no", "so", "ea", "we", "la", "l", "LAT", "latitude", "opacit", "clickabl", "bcolor", "fillcolor",
    "hbcolor", "", "a", "missing" };

// A record as it reads inside a decoded file (not at its start).
QString ParamKeyDecoded(const QByteArray& record) { return Utf8ToText("\n" + record).mid(1); }

// The raw value of the first pair of the key in the framed text; null when
// there is none.
QString ParamKeyPlainValue(const QString& record, const QString& key)
{
    QString framed = record;
    framed.replace(QStringLiteral("\r\n"), QStringLiteral(";"));
    for (const QString& pair : framed.split(QLatin1Char(';'))) {
        const qsizetype equal = pair.indexOf(QLatin1Char('='));
        if (equal >= 0 && pair.left(equal) == key)
            return pair.mid(equal + 1);
    }
    return QString();
}

// The reads of one key through a parser.
struct TParamKeyReads {
    QString Param;
    QString Str;
    double Double;
    double DoubleDot;
    int32_t Int;
    bool Bool;
    TAlphaColor Color;
    int32_t Start;
    int32_t Index;

    bool operator==(const TParamKeyReads& o) const
    {
        const auto same
            = [](double a, double b) { return a == b ? std::signbit(a) == std::signbit(b) : a != a && b != b; };
        return Param == o.Param && Param.isNull() == o.Param.isNull() && Str == o.Str && same(Double, o.Double)
            && same(DoubleDot, o.DoubleDot) && Int == o.Int && Bool == o.Bool && Color == o.Color;
    }
};

template <class TKey> TParamKeyReads ParamKeyRead(TQVParamParser& p, const TKey& key)
{
    TParamKeyReads r;
    r.Param = p.getParam(key);
    r.Start = p.Start();
    r.Index = p.Index();
    r.Str = p.ToStr(key);
    r.Double = p.ToDouble(key, -7.5);
    r.DoubleDot = p.ToDoubleDot(key, 2.5);
    r.Int = p.ToInt(key, -3);
    r.Bool = p.ToBool(key, true);
    r.Color = p.ToColor(key, 0x12345678u);
    return r;
}

// What a plain reading of the text gives for the reads that the general
// routines define.
TParamKeyReads ParamKeyExpected(const QString& value, const TParamKeyReads& colourAndPlace)
{
    TParamKeyReads r = colourAndPlace;
    // An empty value and a missing key both read as empty.
    r.Param = value.isEmpty() ? colourAndPlace.Param : value;
    r.Str = MapFileUnescape(value);
    r.Double = value.isEmpty() ? -7.5 : StrToFloatEx(value);
    r.DoubleDot = StrToFloatDefDot(value, 2.5);
    r.Int = ValIntDef(value, -3);
    r.Bool = value.isEmpty() ? true : value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return r;
}

TEST(TQVParamKey, KeysWorkedOutOnceFindWhatTextKeysFindOnTextsAndBytes)
{
    // Each record read with each order of keys: as written, backwards (the
    // index), and every key twice in turn.
    std::vector<int> written;
    for (int k = 0; k < int(std::size(ParamKeyNames)); ++k)
        written.push_back(k);
    const std::vector<int> backwards(written.rbegin(), written.rend());
    std::vector<int> twice;
    for (const int k : written)
        twice.insert(twice.end(), { k, k });
    TQVParamParser textByText, textByKey, bytesByText, bytesByKey;
    for (const QByteArray& record : ParamKeyRecords()) {
        SCOPED_TRACE(record.left(60).toHex(' ').toStdString());
        const QString decoded = ParamKeyDecoded(record);
        for (const std::vector<int>* order :
            std::initializer_list<const std::vector<int>*> { &written, &backwards, &twice }) {
            textByText.setText(decoded);
            textByKey.setText(decoded);
            bytesByText.setUtf8(record);
            bytesByKey.setUtf8(record);
            for (const int k : *order) {
                const char* name = ParamKeyNames[k];
                SCOPED_TRACE(name);
                const QString text = QString::fromLatin1(name);
                const TQVParamKey key(name, qsizetype(std::strlen(name)));
                const TParamKeyReads a = ParamKeyRead(textByText, text);
                EXPECT_TRUE(a == ParamKeyRead(textByKey, key));
                const TParamKeyReads b = ParamKeyRead(bytesByText, text);
                EXPECT_TRUE(a == b);
                const TParamKeyReads c = ParamKeyRead(bytesByKey, key);
                EXPECT_TRUE(a == c);
                EXPECT_EQ(b.Start, c.Start);
                EXPECT_EQ(b.Index, c.Index);
                const QString plain = ParamKeyPlainValue(decoded, text);
                EXPECT_TRUE(a.Param.isEmpty() == plain.isEmpty());
                EXPECT_TRUE(a == ParamKeyExpected(plain, a));
                // Given a text it often is: the same read, whatever the text.
                for (const QString& known : { a.Str, a.Str + QLatin1Char('x'), QString(), plain }) {
                    const QString shared = bytesByKey.ToStr(key, known);
                    EXPECT_EQ(shared, a.Str);
                    EXPECT_EQ(shared.isNull(), a.Str.isNull());
                    EXPECT_EQ(textByKey.ToStr(key, known), a.Str);
                    // Read into a text held: the same read; a text held that
                    // is the value, written plain in ASCII, stays the very
                    // text it was.
                    const bool plainAscii = !plain.contains(QLatin1Char('#'))
                        && std::all_of(plain.begin(), plain.end(), [](QChar c) { return c.unicode() < 0x80; });
                    for (TQVParamParser* parser : { &bytesByKey, &textByKey }) {
                        QString held = known;
                        const bool kept = !held.isEmpty() && held == a.Str && plainAscii;
                        const QChar* before = held.constData();
                        parser->ToStrInto(key, held);
                        EXPECT_EQ(held, a.Str);
                        EXPECT_EQ(held.isNull(), a.Str.isNull());
                        EXPECT_TRUE(!kept || held.constData() == before);
                    }
                }
            }
        }
    }
    // Keys that are no keys of a pair, worked out once too.
    TQVParamParser p(QStringLiteral("a=b=c;d=1;x;y=2"));
    EXPECT_EQ(p.getParam(TQVParamKey("a=b", 3)), QStringLiteral("c"));
    EXPECT_EQ(p.getParam(TQVParamKey("d=1;x", 5)), QString());
    EXPECT_EQ(p.getParam("y"_key), QStringLiteral("2"));
    p.setUtf8("a=b=c;d=1;x;y=2");
    EXPECT_EQ(p.getParam(TQVParamKey("x;y", 3)), QStringLiteral("2"));
    EXPECT_EQ(p.getParam("a"_key), QStringLiteral("b=c"));
    // A key made of other characters than ASCII is its Latin-1 text.
    p.setUtf8("x=0;caf\xC3\xA9=1;x=2");
    EXPECT_EQ(p.getParam(TQVParamKey("caf\xE9", 4)), QStringLiteral("1"));
    p.setText(QString::fromUtf8("caf\xC3\xA9=1;x=2"));
    EXPECT_EQ(p.getParam(TQVParamKey("caf\xE9", 4)), QStringLiteral("1"));
}

TEST(TQVParamKey, AKeyIsWorkedOutAsItsText)
{
    constexpr TQVParamKey opacity = "opacity"_key;
    static_assert(opacity.Length() == 7 && opacity.Mask() == ~uint64_t(0) && opacity.Holds(u'y'));
    static_assert(!"clickable"_key.Holds(u'=') && "clickable"_key.Mask() == 0);
    static_assert(TQVParamKey("a=b", 3).Holds(u'=') && !TQVParamKey("a=b", 3).Holds(0x00E9));
    // The hash the index keeps, as the parser's index computes it.
    TQVParamParser p(QStringLiteral("lat=1;opacity=2;lat=3"));
    EXPECT_EQ(p.getParam(QStringLiteral("zz")), QString()); // builds the index
    EXPECT_EQ(p.ToInt("opacity"_key, 0), 2);
    EXPECT_EQ(p.ToInt("lat"_key, 0), 1);
}

TEST(TQVParamKey, PlainDecimalsReadAsTheLibraryReadsThem)
{
    std::vector<QByteArray> texts = { "0", "-0", "-0.000", "1", "48.1234567890123", "-2.98765432101234",
        "9007199254740992", "9007199254740993", "9007199254740991.5", "0.1", "0.3", "123456789012345678",
        "1234567890123456789", "12345678901234567890", "0.0000000000000000000001", "0.00000000000000000000001",
        "1.0000000000000000000002", "179769313486231570000000000000000000", "000000000000000000000000001.25",
        "99999999999999999999999999999999999999", "4.35", "2.675", "1.005" };
    // Coordinates as this component writes them (15 significant digits),
    // and numbers of every length of digits and decimals.
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(random.bounded(19));
        QByteArray number;
        for (int d = 0; d < digits; ++d)
            number += char('0' + random.bounded(10));
        const int point = int(random.bounded(digits + 1));
        if (point > 0 && point < digits)
            number.insert(point, '.');
        if (random.bounded(2))
            number.prepend('-');
        texts.push_back(number);
        texts.push_back(QByteArray::number(random.generateDouble() * 180 - 90, 'f', 1 + int(random.bounded(14))));
    }
    for (const QByteArray& text : texts) {
        double expected = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), expected, std::chars_format::fixed);
        ASSERT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text.constData();
        double fromBytes = 1;
        double fromText = 1;
        EXPECT_TRUE(FastDouble(QByteArrayView(text), fromBytes)) << text.constData();
        EXPECT_TRUE(FastDouble(QString::fromLatin1(text), fromText)) << text.constData();
        EXPECT_EQ(fromBytes, expected) << text.constData();
        EXPECT_EQ(fromText, expected) << text.constData();
        EXPECT_EQ(std::signbit(fromBytes), std::signbit(expected)) << text.constData();
    }
    // Anything else goes the general way.
    for (const char* text : { "", "-", "1.", ".5", "-.5", "1e5", "+1", " 1", "1,5", "1.2.3", "\xD9\xA1", "1\xC3\xA9",
             "1111111111111111111111111111111111111111", "12345678x", "1234/5678", "1.234:5678", "12345678.",
             "-1.2345678.9", "1.2345678\xC3\xA9", "1.23456789012345 " }) {
        double value = 42;
        EXPECT_FALSE(FastDouble(QByteArrayView(text), value)) << text;
        EXPECT_FALSE(FastDouble(QString::fromUtf8(text), value)) << text;
        EXPECT_EQ(value, 42) << text;
    }
}

} // namespace
