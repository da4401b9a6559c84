// The string list every unit builds on (its own file, so the class and its
// tests can move together).
#include "TestSupport.h"
#include "qvStringList.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// CommaText quotes any item that is empty or holds a blank, comma, quote or tab, and it doubles
// inner quotes. An empty list gives empty text. Reading the text back gives the same items, except
// for the single-empty-item row, which is skipped.
TEST(StringList, DelimitedTextQuotesWhatNeedsIt)
{
    const struct {
        QStringList Items;
        QString Comma;
    } cases[] = {
        { { "a", "b c", "d,e", "f\"g", "" }, "a,\"b c\",\"d,e\",\"f\"\"g\"," },
        { { "" }, "\"\"" },
        { {}, "" },
        { { "x\ty" }, "\"x\ty\"" },
    };
    for (const auto& c : cases) {
        TStringList l;
        for (const auto& s : c.Items)
            l.Add(s);
        EXPECT_EQ(l.CommaText(), c.Comma) << c.Comma.toStdString();
        TStringList back;
        back.setCommaText(c.Comma);
        if (c.Items.size() == 1 && c.Items[0].isEmpty())
            continue; // "" reads back as one empty item
        ASSERT_EQ(back.Count(), c.Items.size()) << c.Comma.toStdString();
        for (int i = 0; i < back.Count(); ++i)
            EXPECT_EQ(back[i], c.Items[i]);
    }
}

// The line break '|' makes each item show as 'item|'. Without StrictDelimiter, blanks also split
// and surrounding blanks are dropped. A quoted item may hold delimiters and doubled quotes, text
// after a closing quote starts a new item, and a NUL ends the input. With StrictDelimiter only ';'
// splits and blanks are kept.
TEST(StringList, CommaTextReading)
{
    const struct {
        QString In;
        QString Lines;
    } cases[] = {
        { "a b,c", "a|b|c|" }, // blanks separate when not strict
        { "  a ,  b  ", "a|b|" },
        { "a,", "a||" }, // a final delimiter adds an empty item
        { "\"a,b\",\"c\"\"d\"", "a,b|c\"d|" },
        { "\"open", "open|" }, // an unterminated quote ends at the end
        { "\"a\"b", "a|b|" },
        { "", "" },
        { QString("a") + QChar(0) + "b", "a|" },
    };
    for (const auto& c : cases) {
        TStringList l;
        l.setLineBreak("|");
        l.setCommaText(c.In);
        EXPECT_EQ(l.Text(), c.Lines) << c.In.toStdString();
    }
    TStringList strict;
    strict.setStrictDelimiter(true);
    strict.setDelimiter(u';');
    strict.setDelimitedText(" a b;c ");
    ASSERT_EQ(strict.Count(), 2);
    EXPECT_EQ(strict[0], " a b");
    EXPECT_EQ(strict[1], "c ");
}

// setText splits at CRLF, a lone CR or a lone LF, so the input gives five lines, the last one
// empty. Text ends every line, the last included, with CRLF.
TEST(StringList, TextSplitsAtEveryLineEnd)
{
    TStringList l;
    l.setText("a\r\nb\rc\nd\r\n\r\n");
    EXPECT_EQ(l.Count(), 5);
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n\r\n");
    l.setText("");
    EXPECT_EQ(l.Count(), 0);
    l.setText("last");
    EXPECT_EQ(l.Text(), "last\r\n");
}

// Values matches names regardless of case and returns everything after the first '='. A line
// without '=' has an empty name and value. setValues replaces or appends a line, and an empty
// value removes it.
TEST(StringList, NamesAndValues)
{
    TStringList l;
    l.setText("name=Bob\nEmpty=\nnoseparator\nurl=a=b");
    EXPECT_EQ(l.Values("NAME"), "Bob"); // names ignore case
    EXPECT_EQ(l.Values("url"), "a=b");
    EXPECT_EQ(l.Values("noseparator"), "");
    EXPECT_EQ(l.Names(2), "");
    EXPECT_EQ(l.ValueFromIndex(2), "");
    EXPECT_EQ(l.IndexOfName("empty"), 1);
    l.setValues("name", "Ann");
    l.setValues("new", "1");
    l.setValues("url", ""); // an empty value deletes
    EXPECT_EQ(l.CommaText(), "name=Ann,Empty=,noseparator,new=1");

    // In a sorted list a changed line keeps its object and its sorted place.
    TStringList sorted;
    TObject tagA;
    sorted.setSorted(true);
    sorted.AddObject("a=1", &tagA);
    sorted.Add("b=2");
    sorted.setValues("a", "9");
    sorted.setValueFromIndex(1, "0");
    EXPECT_EQ(sorted.CommaText(), "a=9,b=0");
    EXPECT_EQ(sorted.Objects(0), &tagA);
}

// A sorted list compares without case, so 'apple' duplicates 'Apple' and is ignored by default.
// Insert at an index is refused on a sorted list. With dupAccept an equal string is added and Find
// returns the first one, while dupError makes an equal Add throw.
TEST(StringList, SortedListFindsAndIgnoresDuplicates)
{
    TStringList l;
    l.setSorted(true);
    for (const char* s : { "pear", "Apple", "fig", "apple", "banana" })
        l.Add(s);
    EXPECT_EQ(l.CommaText(), "Apple,banana,fig,pear");
    int32_t index = -1;
    EXPECT_TRUE(l.Find("FIG", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(l.Find("cherry", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(l.IndexOf("PEAR"), 3);
    EXPECT_THROW(l.Insert(0, "x"), EStringListError);
    l.setDuplicates(dupAccept);
    l.Add("fig");
    EXPECT_TRUE(l.Find("fig", index));
    EXPECT_EQ(index, 2); // the first of the equal strings
    l.setDuplicates(dupError);
    EXPECT_THROW(l.Add("fig"), EStringListError);
}

// A list constructed with true owns its objects, so Delete and destruction free them, as the
// counter shows. Indexes outside 0..Count-1 raise EStringListError.
TEST(StringList, IndexFaultsRaiseAndOwnedObjectsAreFreed)
{
    struct TCounted : TObject {
        int& Alive;
        explicit TCounted(int& a)
            : Alive(a)
        {
            ++Alive;
        }
        ~TCounted() override { --Alive; }
    };
    int alive = 0;
    {
        TStringList l(true);
        l.AddObject("a", new TCounted(alive));
        l.AddObject("b", new TCounted(alive));
        l.AddObject("c", new TCounted(alive));
        EXPECT_THROW(l.Delete(3), EStringListError);
        EXPECT_THROW(l.Strings(-1), EStringListError);
        l.Delete(0);
        EXPECT_EQ(alive, 2);
    }
    EXPECT_EQ(alive, 0);
}

// Each encoding is checked by its first bytes. The default writes no mark, so the file starts with
// the text; UTF-8 starts with its byte order mark, and Unicode starts with the little-endian
// UTF-16 mark. LoadFromFile, given no encoding, restores the same text, accents and euro sign
// included.
TEST(StringList, FilesKeepTextThroughEveryEncoding)
{
    const QString dir = MakeTempDir();
    TStringList l;
    l.setText(QString::fromUtf8("héllo €\nsecond"));
    const struct {
        TTextEncoding Encoding;
        QByteArray Start;
    } cases[] = { { teDefault, "h" }, { teUTF8, "\xEF\xBB\xBF" }, { teUnicode, "\xFF\xFE" } };
    for (const auto& c : cases) {
        const QString path = QDir(dir).filePath(QString("f%1.txt").arg(int(c.Encoding)));
        ASSERT_TRUE(l.SaveToFile(path, c.Encoding));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().startsWith(c.Start));
        TStringList back;
        ASSERT_TRUE(back.LoadFromFile(path));
        EXPECT_EQ(back.Text(), l.Text());
    }
    // A failed load returns false and keeps the old lines. Saving into a missing folder also
    // returns false.
    TStringList missing;
    missing.Add("kept");
    EXPECT_FALSE(missing.LoadFromFile(QDir(dir).filePath("none.txt")));
    EXPECT_EQ(missing.Count(), 1);
    EXPECT_FALSE(l.SaveToFile(QDir(dir).filePath("no/such/folder/x.txt")));
}
