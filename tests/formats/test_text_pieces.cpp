// Joining the importers' sections: the same text as plain concatenation
// whichever piece lends its buffer, and the largest piece's buffer reused
// when it has the room.
#include "qvtImport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QString TextPiecesPlain(const std::vector<TTextPiece>& pieces)
{
    QString plain;
    for (const TTextPiece& piece : pieces)
        plain += piece.Text ? QStringView(*piece.Text) : piece.Literal;
    return plain;
}

} // namespace

TEST(TextPieces, JoinIsTheConcatenationWhereverTheRoomIs)
{
    struct Case {
        const char* What;
        qsizetype FirstRoom; // capacity reserved for the first text (0: none)
        qsizetype SecondRoom;
        bool Reused; // the longer text's buffer holds the result
    };
    const Case cases[] = {
        { "no room anywhere", 0, 0, false },
        { "the longer text has room", 0, 4096, true },
        { "only the shorter text has room", 4096, 0, false },
        { "both have room", 4096, 4096, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QString first = QStringLiteral("a=1;b=2\r\nc=3;");
        QString second = QStringLiteral("latlng=45.1,6.2,45.2,6.3;name=é東😀\r\nlatlng=1,2;\r\n");
        if (c.FirstRoom)
            first.reserve(c.FirstRoom);
        if (c.SecondRoom)
            second.reserve(c.SecondRoom);
        const QChar* secondBuffer = second.constData();
        const std::vector<TTextPiece> pieces = { { u"[markers]" }, { QVLineBreak }, { {}, &first }, { QVLineBreak },
            { u"[polylines]" }, { QVLineBreak }, { {}, &second }, { u"tail" } };
        const QString expected = TextPiecesPlain(pieces);
        const QString joined = JoinTextPieces(pieces);
        EXPECT_EQ(joined, expected);
        EXPECT_EQ(joined.constData() == secondBuffer, c.Reused);
    }
}

TEST(TextPieces, SharedEmptyAndLiteralOnlyPiecesAreCopied)
{
    QString held = QStringLiteral("records\r\n");
    held.reserve(1024);
    const QString other = held; // shared: its buffer must not change
    std::vector<TTextPiece> pieces = { { u"[h]" }, { {}, &held } };
    EXPECT_EQ(JoinTextPieces(pieces), QStringLiteral("[h]records\r\n"));
    EXPECT_EQ(other, QStringLiteral("records\r\n"));
    QString empty;
    pieces = { { u"x" }, { {}, &empty }, { u"y" } };
    EXPECT_EQ(JoinTextPieces(pieces), QStringLiteral("xy"));
    pieces.clear();
    const QString none = JoinTextPieces(pieces);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.isNull());
}
