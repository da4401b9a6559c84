// Files of a set and of its groups written record by record hold the very
// bytes of their text saved whole, for every kind of shape, hostile values,
// empty and unserialised groups and shapes.
#include "MapIoFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Every kind of record, escaped values, vertex altitudes and texts.
const char* const MapIoStreamRecords = "[pois]\r\n"
                                       "name=p#59#1;title=a#13##10#b;shape=poiStar;ff=Sans;\r\n"
                                       "name=p2;desc=d#61#;\r\n"
                                       "[markers]\r\n"
                                       "name=m#35#1;icon=pin.png;scale=1.5;title=<b>x</b>;\r\n"
                                       "[polylines]\r\n"
                                       "color=#FF0000;latlng=48,2,48.1,2.1,48.2,2.2;alt=1,2,3;txt=a^b^c;name=l1;\r\n"
                                       "[polygones]\r\n"
                                       "latlng=48,2,48.1,2.1,48.2,2.0;fillcolor=#00FF00;style=2;name=poly;\r\n"
                                       "[infowindows]\r\n"
                                       "name=iw;content=<i>hi</i>#59#;iws=rrect;btn=true;center=false\r\n";

} // namespace

class MapIoStream : public mapiotest::MapIoTest {
protected:
    void Fill(TQVShapes* group)
    {
        group->setToTxt(QString::fromUtf8(MapIoStreamRecords));
        // Non-ASCII and a lone surrogate, which the file holds as '?'.
        MarkerIn(group, QStringLiteral("P\u0159\u00edli\u0161 ") + QChar(char16_t(0xD800)));
        // A shape that is not serialised writes no line.
        MarkerIn(group, QStringLiteral("hidden"))->setSerialize(false);
    }
    // The file written whole from the text, or none for an empty text.
    QByteArray Whole(const QString& text)
    {
        if (text.trimmed().isEmpty())
            return {};
        const QString path = Dir + QStringLiteral("/whole.txt");
        EXPECT_TRUE(SaveTextToFile(path, text));
        return ReadFileBytes(path);
    }
    QString Dir = MakeTempDir();
};

TEST_F(MapIoStream, FilesWrittenRecordByRecordHoldTheBytesOfTheWholeText)
{
    Fill(Set->getShapes(QString()));
    Fill(Set->getShapes(QStringLiteral("Ways;=")));
    Set->getShapes(QStringLiteral("empty"));
    Fill(Set->getShapes(QStringLiteral("unsaved")));
    Set->getShapes(QStringLiteral("unsaved"))->setSerialize(false);
    ASSERT_GT(Set->getShapes(QStringLiteral("Ways;="))->Lines()->Count(), 0);

    const QString path = Dir + QStringLiteral("/map.txt");
    ASSERT_TRUE(Set->SaveToFile(path));
    EXPECT_EQ(ReadFileBytes(path), Whole(Set->ToTxt()));

    for (const char* name : { "", "Ways;=", "empty", "unsaved" }) {
        SCOPED_TRACE(name);
        TQVShapes* group = Set->getShapes(QString::fromUtf8(name));
        const QString groupPath = Dir + QStringLiteral("/group.txt");
        QFile::remove(groupPath);
        const QByteArray expected = Whole(group->ToTxt());
        EXPECT_EQ(group->SaveToFile(groupPath), !expected.isEmpty());
        EXPECT_EQ(QFile::exists(groupPath), !expected.isEmpty());
        EXPECT_EQ(ReadFileBytes(groupPath), expected);
    }

    // Read back, the file gives the same text again.
    ASSERT_TRUE(Copy->LoadFromFile(path));
    EXPECT_EQ(Copy->ToTxt(), Set->ToTxt().replace(QChar(char16_t(0xD800)), QLatin1Char('?')));
}
