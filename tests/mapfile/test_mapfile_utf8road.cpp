// Records read from a file's UTF-8 bytes give what the records of the
// decoded text give: the parser's every read, and whole lists of every
// kind, on hostile bytes (broken sequences cut at ';', '=' and line ends,
// encoded surrogates, byte-order marks, CR and LF mixes, repeated and
// missing keys, values beyond the parser's short paths).
#include "../shapes/ShapesFixture.h"
#include "qvtImport.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Record lines as bytes, each a case of its own.
std::vector<QByteArray> Utf8RoadRecords()
{
    // Entries are raw bytes and need not be valid UTF-8. The byte-order-mark entry is split into
    // two literals, because otherwise "5" would join the hex escape before it and change the byte.
    std::vector<QByteArray> records = {
        "name=plain;lat=48.5;lng=2.25;w=32;visible=true;color=#FF8000;",
        "name=caf\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x98\x80;hint=h;lat=1;lng=2;",
        // Broken sequences cut by a separator, an '=' and the record's end.
        "name=ab\xE2\x82;hint=\xF0\x9F;lat=\xC3;lng=2\xE2",
        "na\xE2\x82=1;name\xC3=2;name=\xE2=\x82;w=\xF0=7;",
        "name=\xE2\x82#59#\xAC;hint=#\xE2\x82\xAC#;desc=#35#59#;",
        // Encoded surrogates, lone and paired; bytes no sequence begins with.
        "name=\xED\xA0\x80\xED\xB0\x80;hint=\xED\xB0\x80x;lat=\xFF\xFE;lng=\x80\xBF;",
        // Byte-order marks inside a record.
        "\xEF\xBB\xBFname=bom;hint=\xEF\xBB\xBF;lat=\xEF\xBB\xBF"
        "5;",
        // CR LF inside a record, a lone CR, repeated and key-less pairs.
        "name=a\r\nhint=b;lat=3;\rlng=4;",
        "name=first;name=second;;=x;lat;lat=7;LAT=8;lng=-2.5e1;",
        "lng=9;lat=8;w=$1F;h=+12;visible=TRUE;color=4294901760;zindex=99999999999;",
        "w=\xEF\xBC\x91\xEF\xBC\x92;lat=\xD9\xA1;visible=tru\xC3\xA9;color=#\xC3\xA9\xC3\xA9\xC3\xA9;",
        "name= \xC2\xA0spaced\xE2\x80\x80 ;hint=\xC2\x85;lat= 1 ;",
        "",
        ";;;",
        "=",
        "\xC3",
    };
    // A value longer than the parser's quick paths, with a broken end.
    records.push_back("name=" + QByteArray(5000, 'x') + "\xE2\x82" + ";lat=1;" + QByteArray(3000, '\xC3') + ";");
    // The long entry follows the short ones, so each case is checked on its own before the long
    // one.
    return records;
}

// A record as it reads inside a decoded file (not at its start, where a
// byte-order mark would be the file's own).
QString Utf8RoadDecoded(const QByteArray& record) { return Utf8ToText("\n" + record).mid(1); }

// The keys cover present keys, a missing key, a case variant, non-ASCII keys, a key holding '='
// and an empty key, so both parsers are compared on every kind of lookup.
const QString Utf8RoadKeys[] = { QStringLiteral("name"), QStringLiteral("hint"), QStringLiteral("lat"),
    QStringLiteral("lng"), QStringLiteral("w"), QStringLiteral("h"), QStringLiteral("visible"), QStringLiteral("color"),
    QStringLiteral("desc"), QStringLiteral("zindex"), QStringLiteral("missing"), QStringLiteral("LAT"),
    QStringLiteral("name\xC3\xA9"), QString::fromUtf8("caf\xC3\xA9"), QStringLiteral("a=b"), QString() };

TEST(MapFileUtf8Road, ParserReadsOfBytesEqualReadsOfTheDecodedText)
{
    TQVParamParser text;
    TQVParamParser bytes;
    for (const QByteArray& record : Utf8RoadRecords()) {
        SCOPED_TRACE(record.left(60).toHex(' ').toStdString());
        // In the written order, then each key again out of order (the index).
        for (int round = 0; round < 2; ++round) {
            text.setText(Utf8RoadDecoded(record));
            bytes.setUtf8(record);
            for (const QString& key : Utf8RoadKeys) {
                SCOPED_TRACE(key.toStdString());
                const QString a = text.ToStr(key);
                const QString b = bytes.ToStr(key);
                EXPECT_EQ(a, b);
                // QString equality treats null and empty as equal, so null-ness is compared on its
                // own. A missing key and an empty value must not be confused.
                EXPECT_EQ(a.isNull(), b.isNull());
                EXPECT_EQ(text.getParam(key), bytes.getParam(key));
                EXPECT_EQ(text.getParam(key).isNull(), bytes.getParam(key).isNull());
                EXPECT_EQ(text.ParamView(key).toString(), bytes.ParamView(key).toString());
                // The defaults are distinct odd values, so a fallback on one side against a real
                // parse on the other shows as a mismatch.
                const double da = text.ToDouble(key, -7.5);
                const double db = bytes.ToDouble(key, -7.5);
                // NaN is never equal to itself, so two NaN results count as a match through da !=
                // da.
                EXPECT_TRUE(da == db || (da != da && db != db)) << da << " " << db;
                EXPECT_EQ(text.ToInt(key, -3), bytes.ToInt(key, -3));
                EXPECT_EQ(text.ToBool(key, true), bytes.ToBool(key, true));
                EXPECT_EQ(text.ToColor(key, 0x12345678u), bytes.ToColor(key, 0x12345678u));
                if (round == 1)
                    (void)bytes.ParamView(QStringLiteral("zzz")); // the index, once more
            }
            // Views handed out stay valid together until the next record.
            const QStringView name = bytes.ParamView(QStringLiteral("name"));
            const QStringView lat = bytes.ParamView(QStringLiteral("lat"));
            EXPECT_EQ(name.toString(), text.getParam(QStringLiteral("name")));
            EXPECT_EQ(lat.toString(), text.getParam(QStringLiteral("lat")));
            // The byte parser's Text() must equal the decoded text it stands for.
            EXPECT_EQ(text.Text(), bytes.Text());
        }
        // Another separator: the record framed anew, the same reads.
        text.setText(Utf8RoadDecoded(record));
        bytes.setUtf8(record);
        // The separator changes to ',', then a non-ASCII character, then back to ';'. No new
        // record is loaded, so each parser must split its current record again.
        for (const QChar separator : { QChar(u','), QChar(0x00E9), QChar(u';') }) {
            text.setSeparator(separator);
            bytes.setSeparator(separator);
            EXPECT_EQ(text.ToStr(QStringLiteral("lat")), bytes.ToStr(QStringLiteral("lat")));
            EXPECT_EQ(text.Text(), bytes.Text());
        }
    }
}

class MapFileUtf8RoadLists : public shapetest::ShapesTest {
protected:
    // The text of every record joined by the given line ends, with blank
    // lines of every kind of space between.
    static QByteArray Joined(const QByteArray& lineEnd)
    {
        // After the records come four lines that hold only spaces, a tab or stray bytes. The
        // reader must treat them as blank or as broken records in the same way on both paths.
        QByteArray text;
        for (const QByteArray& record : Utf8RoadRecords())
            text += record + lineEnd;
        return text + " \t" + lineEnd + "\xC2\xA0\xE3\x80\x80" + lineEnd + "\xEF\xBB\xBF" + lineEnd + "  \xC3"
            + lineEnd;
    }
};

TEST_F(MapFileUtf8RoadLists, ListsReadFromBytesHoldTheShapesOfTheDecodedText)
{
    // A real record of every kind first, then the hostile ones.
    TQVShapeMarker* m = AddMarkerAt(48.1, 2.1);
    // A name holding ';', '=' and '#', and a hint holding CR LF, make the writer escape them. Both
    // read paths then have to decode those escapes.
    m->setName(QString::fromUtf8("m\xC3\xA9;=#"));
    m->setHint(QStringLiteral("line\r\nbreak"));
    AddPoiAt(48.2, 2.2)->setName(QStringLiteral("p"));
    const QByteArray real = (ShapeListToText(Group->Markers()) + ShapeListToText(Group->Pois())).toUtf8();
    // The inputs are three line-end styles, real records after one or two byte-order marks, real
    // records followed by mixed CR and LF and then hostile records with "\n\r" ends, empty input,
    // and a lone byte-order mark.
    const std::vector<QByteArray> texts = { Joined("\r\n"), Joined("\n"), Joined("\r"), "\xEF\xBB\xBF" + real,
        "\xEF\xBB\xBF\xEF\xBB\xBF" + real, real + "\r\n\r" + Joined("\n\r"), QByteArray(), "\xEF\xBB\xBF" };
    TQVShapes* fromText = Set->getShapes(QStringLiteral("text"));
    TQVShapes* fromBytes = Set->getShapes(QStringLiteral("bytes"));
    // The fixed order pairs each list of one group with the list of the same kind in the other.
    const auto lists = [](TQVShapes* g) {
        return std::vector<TQVShapeList*> { g->Pois(), g->Markers(), g->Lines(), g->Polygones(), g->InfoWindows() };
    };
    for (const QByteArray& bytes : texts) {
        SCOPED_TRACE(bytes.left(60).toHex(' ').toStdString());
        for (size_t k = 0; k < lists(fromText).size(); ++k) {
            TQVShapeList* a = lists(fromText)[k];
            TQVShapeList* b = lists(fromBytes)[k];
            // The two readers' return values must agree as well as the shapes they produce.
            EXPECT_EQ(TextToShapeList(a, Utf8ToText(bytes)), Utf8TextToShapeList(b, bytes));
            ASSERT_EQ(a->Count(), b->Count());
            EXPECT_EQ(ShapeListToText(a), ShapeListToText(b));
            // ShapeListToText compares every written field. Names are also compared one by one so
            // that a failure points at a single shape.
            for (int32_t i = 0; i < a->Count(); ++i)
                EXPECT_EQ(a->getShape(i)->Name(), b->getShape(i)->Name());
            // Both lists are cleared after each kind, so the next kind and the next input start
            // empty.
            a->Clear();
            b->Clear();
        }
        // getShapes is called again after Clear, so the loop does not rely on the earlier pointers
        // outlasting it.
        Set->Clear();
        fromText = Set->getShapes(QStringLiteral("text"));
        fromBytes = Set->getShapes(QStringLiteral("bytes"));
    }
}

// Whole-map texts as bytes: headers among blanks of every kind, broken
// sequences at line ends and next to brackets, repeated sections.
std::vector<QByteArray> Utf8RoadMaps()
{
    // The maps include a prefixed group section with "[groupes]" and "[map]" using odd key case
    // and spacing, headers made of broken bytes, a header split across lines, an empty "[]", and
    // inputs that are empty or only line ends.
    return {
        "[markers]\r\nname=a;lat=1;lng=2;\r\nname=b\xC3\xA9;lat=3;lng=4;\r\n[pois]\r\nname=p;\r\n",
        "\xEF\xBB\xBF[markers]\r\nname=a;\r\n",
        "\xEF\xBB\xBF\xEF\xBB\xBF#GENERIC#[markers]\nname=a;\n\n \xC2\xA0\n\rname=b;\xE2\x80\x80\r\n",
        "#GENERIC# [markers] \r\n\xE3\x80\x80 "
        "name=\xE2\x82;\r\n\xC2\xA0[pois]\xC2\xA0\r\nname=\xC3\r\n[pois]\r\nname=q;",
        "[g.markers]\r\nname=x;\r\n[groupes]\r\nname=g;minzoom=3;zindex=\xC3;\r\nname=\xE2\x82;\r\n[map]\r\n"
        "Latitude = 12.5 \r\nzoom=\xEF\xBC\x91\r\n tileserver=x\xC3\r\n",
        "[\xC3]\r\n[\xE2\x82\xAC]\r\nname=e;\r\n[markers\r\n]\r\n[]\r\n[markers]",
        "[markers]\r\n  name=a;  \r\n\t\r\n name=b; \xE2\x80\xA8",
        "[markers]\r\n\xE2\x80\x80",
        "",
        "\r\n\r\n\r",
    };
}

TEST(MapFileUtf8Road, SectionsOfBytesEqualSectionsOfTheDecodedText)
{
    // "[pois]" tests the bracketed form, the non-ASCII name matches a header in one of the maps,
    // and "none" is absent everywhere.
    const QString names[] = { QStringLiteral("markers"), QStringLiteral("[pois]"), QStringLiteral("g.markers"),
        QStringLiteral("groupes"), QStringLiteral("map"), QString::fromUtf8("\xE2\x82\xAC"), QStringLiteral("none") };
    for (const QByteArray& bytes : Utf8RoadMaps()) {
        SCOPED_TRACE(bytes.left(60).toHex(' ').toStdString());
        for (const bool generic : { false, true }) {
            TQVMapDataFile text(Utf8ToText(bytes), generic);
            TQVMapDataFile utf8;
            utf8.setUtf8(bytes, bytes, generic);
            EXPECT_TRUE(utf8.IsUtf8());
            // The line split must match line for line before sections are compared.
            ASSERT_EQ(text.Count(), utf8.Count());
            for (int32_t i = 0; i < text.Count(); ++i)
                EXPECT_EQ(text.Line(i), utf8.Line(i));
            for (const QString& name : names) {
                SCOPED_TRACE(name.toStdString());
                EXPECT_EQ(text.HasSection(name), utf8.HasSection(name));
                EXPECT_EQ(text.ReadSection(name), utf8.ReadSection(name));
                EXPECT_EQ(text.SectionLines(name), utf8.SectionLines(name));
                const std::vector<QStringView> a = text.SectionRecords(name);
                const std::vector<QStringView> b = utf8.SectionRecords(name);
                const std::vector<QByteArrayView> c = utf8.SectionUtf8Records(name);
                ASSERT_EQ(a.size(), b.size());
                ASSERT_EQ(a.size(), c.size());
                for (size_t k = 0; k < a.size(); ++k) {
                    EXPECT_EQ(a[k], b[k]);
                    // Each UTF-8 record view, once decoded, gives the same text as the matching
                    // record of the text-built file.
                    EXPECT_EQ(a[k].toString(), MapFileDecodeUtf8(c[k]));
                }
                // A file built from decoded text gives no UTF-8 record views for any name.
                EXPECT_TRUE(text.SectionUtf8Records(name).empty());
            }
            // Groups and the map view read through the same helpers must agree, including the
            // broken values.
            const std::vector<TQVGroupInfo> ga = ReadGroupsSection(text);
            const std::vector<TQVGroupInfo> gb = ReadGroupsSection(utf8);
            ASSERT_EQ(ga.size(), gb.size());
            for (size_t k = 0; k < ga.size(); ++k) {
                EXPECT_EQ(ga[k].Name, gb[k].Name);
                EXPECT_EQ(ga[k].MinZoom, gb[k].MinZoom);
                EXPECT_EQ(ga[k].ZIndex, gb[k].ZIndex);
            }
            const TQVMapView va = ReadMapSection(text);
            const TQVMapView vb = ReadMapSection(utf8);
            EXPECT_EQ(va.Latitude, vb.Latitude);
            EXPECT_EQ(va.Zoom, vb.Zoom);
            EXPECT_EQ(va.TileServer, vb.TileServer);
        }
    }
}

TEST_F(MapFileUtf8RoadLists, AGroupsFileReadAsBytesHoldsTheShapesOfItsText)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("group.txt"));
    for (const QByteArray& bytes : Utf8RoadMaps()) {
        SCOPED_TRACE(bytes.left(60).toHex(' ').toStdString());
        QFile file(path);
        // Truncate makes sure a shorter map does not keep the tail of the longer one written
        // before it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        TQVShapes* fromFile = Set->getShapes(QStringLiteral("file"));
        TQVShapes* fromText = Set->getShapes(QStringLiteral("text"));
        const QString text = Utf8ToText(bytes);
        // Loading succeeds exactly when the decoded text is not blank. So it fails for "" and
        // "\r\n\r\n\r".
        EXPECT_EQ(fromFile->LoadShapesFromFile(path), !text.trimmed().isEmpty());
        // The loaded file is compared with the decoded text read with the generic flag set.
        fromText->ReadText(TQVMapDataFile(text, true));
        EXPECT_EQ(fromFile->Markers()->Count(), fromText->Markers()->Count());
        EXPECT_EQ(fromFile->Pois()->Count(), fromText->Pois()->Count());
        EXPECT_EQ(ShapeListToText(fromFile->Markers()), ShapeListToText(fromText->Markers()));
        EXPECT_EQ(ShapeListToText(fromFile->Pois()), ShapeListToText(fromText->Pois()));
        Set->Clear();
    }
}

TEST(MapFileUtf8Road, FileBytesAreTheBytesOfTheTextReadWhole)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    // The cases cover plain text, valid text after one or two byte-order marks, a byte-order mark
    // alone, empty content and a broken last byte.
    const QByteArray cases[] = { "a=1;",
        "\xEF\xBB\xBF"
        "a=\xC3\xA9;",
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a=1;",
        "\xEF\xBB\xBF", "", "a=\xC3", "a\0b" };
    for (const QByteArray& content : cases) {
        SCOPED_TRACE(content.toHex(' ').toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        // Both outputs start as "untouched", so a failed read can be seen to leave them as they
        // were.
        QString text = QStringLiteral("untouched");
        QByteArray bytes("untouched");
        QByteArrayView view;
        const bool read = ReadTextFile(path, text);
        // The byte reader and the text reader must succeed or fail together on each content.
        EXPECT_EQ(ReadTextFileBytes(path, bytes, view), read);
        if (read)
            EXPECT_EQ(Utf8ToText(view), text);
        else
            EXPECT_EQ(bytes, QByteArray("untouched"));
    }
    QByteArray bytes;
    QByteArrayView view;
    // A file that does not exist makes the byte reader fail.
    EXPECT_FALSE(ReadTextFileBytes(dir.filePath(QStringLiteral("missing.txt")), bytes, view));
}

} // namespace
