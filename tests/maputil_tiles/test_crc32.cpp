/*
 * Pins the checksum routines to the standard CRC-32 check values. CRC32 takes a running value and
 * a text and returns the number, which chains when fed back as the seed. CRC32Str gives eight
 * upper-case hex digits, and only the low byte of each character is summed.
 */
#include "uqvMapUtil_tiles.h"

#include <gtest/gtest.h>

TEST(CRC32, StandardCheckValues)
{
    const struct {
        QString Text;
        const char* Hex;
    } cases[] = {
        { "123456789", "CBF43926" },
        { "", "00000000" },
        { "a", "E8B7BE43" },
        { "The quick brown fox jumps over the lazy dog", "414FA339" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRC32Str(c.Text), c.Hex) << c.Text.toStdString();
    EXPECT_EQ(CRC32(0, "123456789"), 0xCBF43926u);
}

TEST(CRC32, EmptyTextGivesTheSeedAndSeedsChain)
{
    EXPECT_EQ(CRC32(0, ""), 0u);
    EXPECT_EQ(CRC32(0xDEADBEEF, ""), 0xDEADBEEFu);
    EXPECT_EQ(CRC32(CRC32(0, "1234"), "56789"), CRC32(0, "123456789"));
}

TEST(CRC32, OnlyTheLowByteOfACharacterCounts)
{
    // 0x0100 and 0 share the low byte 0, and the euro sign 0x20AC sums as 0xAC.
    EXPECT_EQ(CRC32Str(QString(QChar(0x0100))), CRC32Str(QString(QChar(0))));
    EXPECT_EQ(CRC32Str(QString::fromUtf8("\u20AC")), CRC32Str(QString(QChar(0xAC))));
    EXPECT_NE(CRC32Str(QString(QChar(0))), CRC32Str(""));
}

TEST(CRC32, TableEntries)
{
    constexpr auto table = InitCRC32Table();
    static_assert(table[0] == 0);
    EXPECT_EQ(table[1], 0x77073096u);
    EXPECT_EQ(table[128], 0xEDB88320u);
    EXPECT_EQ(table[255], 0x2D02EF8Du);
}
