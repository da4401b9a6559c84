// TMemoryStream, Base64ToStream, StreamToWideString and WaitMs.
#include "TestSupport.h"
#include "uqvMapUtil_http.h"

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

TEST(TMemoryStream, PositionDrivesReadsAndWrites)
{
    TMemoryStream s;
    EXPECT_EQ(s.Write(QByteArray("abcdef")), 6);
    EXPECT_EQ(s.Position(), 6);
    s.setPosition(2);
    EXPECT_EQ(s.Write(QByteArray("XY")), 2);
    EXPECT_EQ(s.Bytes(), "abXYef");
    // The stream here is 6 bytes long. Writing "!" at position 8 grows it to 9 bytes, with bytes 6
    // and 7 set to zero.
    s.setPosition(8); // past the end: the gap fills with zero bytes
    s.Write(QByteArray("!"));
    EXPECT_EQ(s.Bytes(), QByteArray("abXYef\0\0!", 9));
    // Seeking -3 from the end lands on 6. The first Read returns the three bytes left even though
    // 10 were asked for, and the second returns nothing.
    s.Seek(-3, TSeekOrigin::soEnd);
    EXPECT_EQ(s.Read(10), QByteArray("\0\0!", 3));
    EXPECT_EQ(s.Read(10), QByteArray());
    s.setPosition(-5);
    EXPECT_EQ(s.Position(), 0);
    s.setSize(2);
    EXPECT_EQ(s.Bytes(), "ab");
    // Shrinking the size below the position pulls the position back to the new end, from 2 to 1.
    // Growing it again pads with zero bytes, and a negative size is ignored.
    s.setPosition(2);
    s.setSize(1);
    EXPECT_EQ(s.Position(), 1);
    s.setSize(4);
    EXPECT_EQ(s.Bytes(), QByteArray("a\0\0\0", 4));
    s.setSize(-1);
    EXPECT_EQ(s.Size(), 4);
    s.setPosition(int64_t(1) << 62); // absurd position: the write is refused, nothing overflows
    EXPECT_EQ(s.Write(QByteArray("x")), 0);
    EXPECT_EQ(s.Size(), 4);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(TMemoryStream, FilesAreSavedWholeAndLoadedBack)
{
    const QString dir = MakeTempDir();
    const QString file = QDir(dir).filePath("t.bin");
    // The explicit length 9 is needed because the content holds a zero byte, and the bytes after
    // it would otherwise be lost.
    TMemoryStream out(QByteArray("\x89PNG\0data", 9));
    ASSERT_TRUE(out.SaveToFile(file));
    TMemoryStream in;
    // "old" is written first to show that loading replaces the content rather than appending to
    // it. A failed load later leaves the content unchanged.
    in.Write(QByteArray("old"));
    ASSERT_TRUE(in.LoadFromFile(file));
    EXPECT_EQ(in.Bytes(), out.Bytes());
    EXPECT_EQ(in.Position(), 0);
    EXPECT_FALSE(in.LoadFromFile(QDir(dir).filePath("absent")));
    EXPECT_EQ(in.Bytes(), out.Bytes());
    EXPECT_FALSE(out.SaveToFile(QDir(dir).filePath("no/such/folder/x")));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList { "t.bin" }); // no temporary left behind
}

TEST(Base64ToStream, DecodesFromTheStartAndRewinds)
{
    struct Case {
        const char* Text;
        bool Ok;
        QByteArray Want; // stream contents afterwards (it starts as "0123456789")
    };
    // Line breaks are skipped and the empty text is valid. A blank, another sign, a non-ASCII
    // character or anything after padding makes the whole text invalid.
    const Case cases[] = {
        { "QUJD", true, "ABC3456789" },
        { "QU\r\nJD\n", true, "ABC3456789" },
        { "", true, "0123456789" },
        { "QUJDRA==", true, "ABCD456789" },
        { "QU JD", false, "0123456789" },
        { "QUJD!", false, "0123456789" },
        { "\xC3\xA9QUJD", false, "0123456789" },
        { "QUJDRA=x", false, "0123456789" },
    };
    for (const auto& c : cases) {
        // Every case starts at position 7, yet decoding always writes from byte 0. For example,
        // "QUJD" gives 3 bytes, so "012" is replaced and "3456789" stays. A failed decode changes
        // nothing.
        TMemoryStream s(QByteArray("0123456789"));
        s.setPosition(7);
        EXPECT_EQ(Base64ToStream(QString::fromUtf8(c.Text), s), c.Ok) << c.Text;
        EXPECT_EQ(s.Bytes(), c.Want) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(s.Position(), 0) << c.Text;
        }
    }
}

TEST(StreamToWideString, OneCharacterPerByteUpToTheFirstZero)
{
    // Each byte becomes the character with the same code, so bytes above 127 are not read as
    // UTF-8. The first zero byte ends the text even at the start.
    const std::pair<QByteArray, QString> cases[] = {
        { QByteArray("AB\0C", 4), QStringLiteral("AB") },
        { QByteArray("\0AB", 3), QString() },
        { QByteArray(), QString() },
        { QByteArray("x\xE9\xFF"), QString::fromUtf8("x\xC3\xA9\xC3\xBF") },
    };
    for (const auto& [bytes, want] : cases) {
        TMemoryStream s(bytes);
        s.setPosition(bytes.size()); // read from the start, whatever the position
        EXPECT_EQ(StreamToWideString(s), want);
        // The call leaves the stream's position where it was.
        EXPECT_EQ(s.Position(), bytes.size());
    }
}

TEST(WaitMs, ZeroReturnsAtOnceOtherwisePumpsEvents)
{
    FakeClock clock;
    bool ran = false;
    // The timer has a zero delay, so it can only run once events are processed.
    QTimer::singleShot(0, [&] { ran = true; });
    WaitMs(0);
    EXPECT_FALSE(ran); // no pumping at all
    WaitMs(5);
    EXPECT_TRUE(ran);
}
