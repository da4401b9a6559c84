// Splitting texts into words and tags, attributes and colours.
#include "zkHTMLGraphics.h"

#include <QLocale>
#include <gtest/gtest.h>

// Makes gtest print QString values in quotes in failure messages. It sits at namespace scope,
// where lookup on a QString argument finds it.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
// Builds a run from the text and returns its entry strings; rtl makes it a right-to-left run.
QStringList Split(const QString& html, bool rtl = false)
{
    TzkHTMLText run(html, rtl);
    return run.WordTagTexts();
}
} // namespace

// Each case pairs a text with the exact list of entries the run must hold, in order, so any change
// to tokenizing shows as a case that fails.
TEST(HtmlTokenize, TextsBecomeWordsAndTags)
{
    struct Case {
        QString In;
        QStringList Out;
        // Only the right-to-left cases set Rtl.
        bool Rtl = false;
    };
    const Case cases[] = {
        {"a <b>bold</b> c", {"a ", "<b>", "bold", "</b>", " ", "c"}},
        {"x<b>word</b>y", {"x", "<b>", "word", "</b>", "y"}},
        {"two words", {"two ", "words"}},
        {"a   b", {"a ", " ", " ", "b"}},
        {" lead", {" ", "lead"}},
        {"a < b and c", {"a ", "< ", "b ", "and ", "c"}},
        {"<b", {"<b"}},
        {"x <notag", {"x ", "<notag"}},
        {"line1\r\nline2", {"line1", "<br>", "line2"}},
        {"<a href=x>go\non</a>", {"<a href=x>", "go", "</a>", "<br>", "<a href=x>", "on", "</a>"}},
        {"<a href=x>go<br>on</a>", {"<a href=x>", "go", "</a>", "<br>", "<a href=x>", "on", "</a>"}},
        {"<A HREF=X>go<BR>on</A>", {"<A HREF=X>", "go", "<BR>", "on", "</A>"}},
        {"<a href=x>go</a><br>on", {"<a href=x>", "go", "</a>", "<br>", "on"}},
        {"end   ", {"end "}},
        {"end\n\n", {"end"}},
        {"end<br>", {"end", "<br>"}},
        {"   ", {" "}},
        {"one two three", {"three", "two ", "one "}, true},
        {"a <b>c</b>", {"c", "a ", "<b>", "</b>"}, true},
        {"<p>para</p>", {"<p>", "para", "</p>"}},
        {"a\n", {"a"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.In, c.Rtl), c.Out) << c.In.toStdString();
}
