// A file written line by line: the same bytes as the whole text saved at
// once (UTF-8 after a byte-order mark, every line ended by CR LF, chunks
// never splitting a character), and nothing at the file's name until the
// writer commits.
#include "TestSupport.h"
#include "uqvMapFile.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A line longer than the writer's chunk, with surrogate pairs at every
// offset a chunk could end on.
QString MapFileWriterLongLine()
{
    QString line;
    for (int i = 0; i < 120000; ++i) {
        line += QChar(u'a' + i % 26);
        line += QChar(char16_t(0xD83D));
        line += QChar(char16_t(0xDE00));
        if (i % 7 == 0)
            line += QChar(char16_t(0x017E)); // two bytes in UTF-8
    }
    return line;
}

} // namespace

struct MapFileWriterCase {
    const char* name;
    QString text;
    QByteArray bytes; // after the byte-order mark
};

TEST(MapFileWriter, TextAndLinesWriteTheBytesOfTheWholeText)
{
    const QString longLine = MapFileWriterLongLine();
    const QString lone = QStringLiteral("x") + QChar(char16_t(0xD800)) + QStringLiteral("y");
    const MapFileWriterCase cases[] = {
        { "empty", QString(), QByteArray() },
        { "one line", QStringLiteral("a=1;"), QByteArray("a=1;\r\n") },
        { "every line end", QStringLiteral("a\r\nb\nc\rd\r\n"), QByteArray("a\r\nb\r\nc\r\nd\r\n") },
        { "empty lines", QStringLiteral("\r\n\r\nx"), QByteArray("\r\n\r\nx\r\n") },
        { "non-ASCII", QStringLiteral("P\u0159\u00edli\u0161"), QByteArray("P\xC5\x99\xC3\xADli\xC5\xA1\r\n") },
        { "lone surrogate", lone, QByteArray("x?y\r\n") },
        { "long line", longLine, longLine.toUtf8() + "\r\n" },
    };
    const QString dir = MakeTempDir();
    for (const MapFileWriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray expected = QByteArray("\xEF\xBB\xBF") + c.bytes;
        const QString whole = dir + QStringLiteral("/whole.txt");
        ASSERT_TRUE(SaveTextToFile(whole, c.text));
        EXPECT_EQ(ReadFileBytes(whole), expected);

        // The same text in two calls, and each of its lines on its own.
        const QString parts = dir + QStringLiteral("/parts.txt");
        {
            TQVMapFileWriter out(parts);
            const qsizetype cut = c.text.indexOf(QLatin1Char('\n')) + 1;
            out.Text(QStringView(c.text).first(cut));
            out.Text(QStringView(c.text).sliced(cut));
            ASSERT_TRUE(out.Commit());
        }
        EXPECT_EQ(ReadFileBytes(parts), expected);
        const QString lines = dir + QStringLiteral("/lines.txt");
        {
            TQVMapFileWriter out(lines);
            for (const QString& line : SplitMapFileLines(c.text))
                out.Line(line);
            EXPECT_EQ(out.LineCount(), c.bytes.count("\r\n"));
            ASSERT_TRUE(out.Commit());
        }
        EXPECT_EQ(ReadFileBytes(lines), expected);
    }
}

TEST(MapFileWriter, NothingReachesTheFileBeforeCommit)
{
    const QString dir = MakeTempDir();
    const QString path = dir + QStringLiteral("/map.txt");
    ASSERT_TRUE(SaveTextToFile(path, QStringLiteral("old")));
    {
        TQVMapFileWriter out(path);
        out.Line(QStringLiteral("new"));
        // Dropped without Commit: the earlier file stays whole.
    }
    EXPECT_EQ(ReadFileBytes(path), QByteArray("\xEF\xBB\xBFold\r\n"));
    {
        TQVMapFileWriter out(path);
        out.Line(QStringLiteral("new"));
        // A line with breaks in it ends lines there.
        out.Line(QStringLiteral("a\nb"));
        EXPECT_EQ(out.LineCount(), 3);
        ASSERT_TRUE(out.Commit());
    }
    EXPECT_EQ(ReadFileBytes(path), QByteArray("\xEF\xBB\xBFnew\r\na\r\nb\r\n"));

    // A folder that does not exist: nothing written, a false commit.
    TQVMapFileWriter nowhere(dir + QStringLiteral("/no/such/folder/map.txt"));
    nowhere.Line(QStringLiteral("x"));
    EXPECT_FALSE(nowhere.Commit());
}
