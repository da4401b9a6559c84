// A file's bytes read whole into one buffer, on one thread or, from a size
// on, in two halves at once: the same bytes in the same order either way,
// from the file's start or from a position already reached, and the file
// left at its end.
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
    };
    const TCase cases[] = {
        { "empty", 0, 0 },
        { "small", 100, 0 },
        { "just under two halves", 8 * MB - 1, 0 },
        { "two even halves", 8 * MB, 0 },
        { "two halves, one byte longer", 8 * MB + 3, 0 },
        { "large, from a position reached", 8 * MB + 3, 1000 },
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
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(in.seek(c.From));
        QByteArray read("left over");
        ASSERT_TRUE(ReadFileBytes(in, read));
        EXPECT_EQ(read.size(), c.Size - c.From);
        EXPECT_TRUE(read == written.sliced(c.From));
        EXPECT_EQ(in.pos(), c.Size);
        EXPECT_TRUE(in.atEnd());
    }
}

} // namespace
