// A file's bytes read whole into one buffer, on one thread or, from a size
// on, in two halves at once: the same bytes in the same order either way,
// from the file's start or from a position already reached, as the device
// reads them when it is opened as text, and the file left at its end.
#include "qvtImport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

namespace {

// Bytes that tell every position apart from its neighbours, and a half
// from the other (a half read into the wrong place would not match).
QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    uint32_t state = 7;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

TEST(ReadFileBytes, GivesTheFileWholeOnEitherRoad)
{
    constexpr qsizetype MB = qsizetype(1) << 20;
    struct TCase {
        const char* Name;
        qsizetype Size;
        qint64 From;
        bool Text = false;
    };
    const TCase cases[] = {
        { "empty", 0, 0 },
        { "small", 100, 0 },
        { "just under two halves", 8 * MB - 1, 0 },
        { "two even halves", 8 * MB, 0 },
        { "two halves, one byte longer", 8 * MB + 3, 0 },
        { "large, from a position reached", 8 * MB + 3, 1000 },
        { "large, opened as text", 8 * MB + 3, 0, true },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray written = Pattern(c.Size);
        const QString path = dir.filePath(QStringLiteral("bytes.bin"));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(out.write(written), c.Size);
        }
        const QIODevice::OpenMode mode = c.Text ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly;
        // As text, what the device's own reads give (its line ends turned).
        QByteArray expected = written.sliced(c.From);
        if (c.Text) {
            QFile plain(path);
            ASSERT_TRUE(plain.open(mode));
            ASSERT_TRUE(plain.seek(c.From));
            expected = plain.readAll();
            ASSERT_LT(expected.size(), written.size());
        }
        QFile in(path);
        ASSERT_TRUE(in.open(mode));
        ASSERT_TRUE(in.seek(c.From));
        QByteArray read("left over");
        ASSERT_TRUE(ReadFileBytes(in, read));
        EXPECT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected);
        EXPECT_TRUE(in.atEnd());
        EXPECT_TRUE(c.Text || in.pos() == c.Size);
    }
}

} // namespace
