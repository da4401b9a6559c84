// Lists written to a file record by record, each record made as the file's
// UTF-8 bytes: the very bytes of the list's text saved whole, for every
// kind of text a field can hold (escaped characters, every UTF-8 length,
// surrogate pairs, lone surrogates, values longer than the writer's chunk).
#include "../shapes/ShapesFixture.h"
#include "TestSupport.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvMapFile_records_fields.h"
#include "uqvNativeShape.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

namespace {

// A value for the texts of one shape.
QString RecordBytesValue(int i)
{
    const QChar high(char16_t(0xD83D));
    const QChar low(char16_t(0xDE00));
    const QString values[] = {
        QStringLiteral("semi;colon=equals#hash#59#\r\nbreak\rcr\nlf"),
        QStringLiteral("\u00e9\u0159 \u6771\u4eac \u07ff\u0800\uffff"),
        QString(high) + low + QStringLiteral("pair"),
        QStringLiteral("lone high at the end ") + high,
        QString(low) + QStringLiteral(" lone low first"),
        QString(high) + high + low + QStringLiteral(" high, then a pair"),
        QString(low) + high + QStringLiteral(" low before high"),
        QString(),
    };
    return values[i % int(std::size(values))];
}

} // namespace

class MapFileRecordBytesTest : public shapetest::ShapesTest {
protected:
    // The list written by WriteShapeListLines, and its text saved whole,
    // give the same file.
    void ExpectSameFile(TQVShapeList* list, int32_t records)
    {
        const QString dir = MakeTempDir();
        const QString header = QStringLiteral("[section]");
        const QString lines = dir + QStringLiteral("/lines.txt");
        {
            TQVMapFileWriter out(lines);
            EXPECT_EQ(WriteShapeListLines(out, list, header), records);
            EXPECT_EQ(out.LineCount(), records + 1);
            ASSERT_TRUE(out.Commit());
        }
        const QString whole = dir + QStringLiteral("/whole.txt");
        ASSERT_TRUE(SaveTextToFile(whole, header + QStringLiteral("\r\n") + ShapeListToText(list)));
        const QByteArray bytes = ReadFileBytes(lines);
        EXPECT_EQ(bytes, ReadFileBytes(whole));
        EXPECT_GT(bytes.size(), 3 + header.size());
    }
};

TEST_F(MapFileRecordBytesTest, RecordsWrittenAsBytesAreTheBytesOfTheText)
{
    // Every field of every text-bearing kind with each value.
    for (int i = 0; i < 8; ++i) {
        const QString value = RecordBytesValue(i);
        for (TQVShape* shape : std::initializer_list<TQVShape*> { AddMarkerAt(10 + i, 20), AddPoiAt(30, 40 + i),
                 Group->InfoWindows()->at(Group->InfoWindows()->Add(48.5 + i, 2.5, value)) }) {
            shape->setName(QStringLiteral("n%1").arg(i) + value);
            shape->setDescription(value);
            shape->setProperties(value);
            shape->setAddress(value);
            shape->setHint(value);
            shape->setAltitude(i % 2 ? 123.456789012345678 : QV_NO_ALTITUDE);
        }
        Group->Pois()->getPoi(i)->setFontFamily(value);
    }
    // One value longer than the writer's chunk, with a pair at every place
    // a chunk could end.
    QString longValue;
    for (int i = 0; i < 100000; ++i)
        longValue += QStringLiteral("a\u017e;") + QChar(char16_t(0xD83D)) + QChar(char16_t(0xDE00));
    Group->Markers()->getMarker(3)->setDescription(longValue);
    // A shape that is not serialised writes no line.
    Group->Markers()->getMarker(5)->setSerialize(false);

    {
        SCOPED_TRACE("markers");
        ExpectSameFile(Group->Markers(), 7);
    }
    {
        SCOPED_TRACE("points of interest");
        ExpectSameFile(Group->Pois(), 8);
    }
    {
        SCOPED_TRACE("info windows");
        ExpectSameFile(Group->InfoWindows(), 8);
    }
}

// Numbers of 16 and 17 shortest digits, rounded to 15 from those digits,
// give what the general routine gives: values on both sides of every
// half-way point, the half-way points themselves (a tie rounds as the
// value does, to even), and carries into the next power of ten.
TEST(MapFileRecordBytesNumbers, LongNumbersRoundAsTheGeneralRoutine)
{
    std::vector<double> values = { 12345678901234.5, 12345678901235.5, -98765432109876.5, 1234567890123.125,
        1234567890123.375, 0.99999999999999995, 9.9999999999999995, 99999999999999.95, 0.000012345678901234567,
        1.0000000000000007, 2.0000000000000004, 48.85660000000000025 };
    std::mt19937_64 rng(23);
    for (int i = 0; i < 200000; ++i) {
        const double magnitude = std::pow(10.0, std::uniform_int_distribution<int>(-5, 14)(rng));
        const double v = std::uniform_real_distribution<double>(-1, 1)(rng) * magnitude;
        values.push_back(v);
        // Its neighbours, whose last digits differ the least.
        values.push_back(std::nextafter(v, 1e300));
        values.push_back(std::nextafter(v, -1e300));
    }
    // Half-way points of 15 digits that a double holds exactly.
    for (int i = 0; i < 2000; ++i) {
        const double whole = double(std::uniform_int_distribution<int64_t>(10000000000000, 99999999999999)(rng));
        values.push_back(whole + 0.5);
        values.push_back(whole / 8 + 0.0625);
    }
    for (const double v : values) {
        QString fast;
        qvrecords::AppendFloat(fast, v);
        ASSERT_EQ(fast, FloatToStrDot(v)) << v;
    }
}

// Every binary exponent the record writer rounds in whole numbers, and
// the values at the edges of each power of ten (where the count of digits
// before the point changes) and of that range, give what the general
// routine gives.
TEST(MapFileRecordBytesNumbers, NumbersAtEveryScaleRoundAsTheGeneralRoutine)
{
    std::vector<double> values = { 1e-5, 0.0000099999999999999995, 999999999999999.9, 999999999999999.4, 1e15 - 0.5,
        0.5, 0.25, 0.1, 0.3, 2.5e-5, 48.8566, 2.3522, -0.000012345, 0.0, -0.0 };
    for (int k = -6; k <= 15; ++k) {
        const double p = std::pow(10.0, k);
        for (double v : { p, std::nextafter(p, 0.0), std::nextafter(p, 1e300), p * (1 - 1e-15), p * (1 + 1e-15),
                 p * 0.99999999999999951, p * 9.9999999999999951 }) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    std::mt19937_64 rng(29);
    for (int e = -18; e <= 51; ++e)
        for (int i = 0; i < 3000; ++i)
            values.push_back(std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(rng), e));
    for (const double v : values) {
        QString fast;
        qvrecords::AppendFloat(fast, v);
        ASSERT_EQ(fast, FloatToStrDot(v)) << v;
    }
}
