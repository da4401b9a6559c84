// What keeps the layout linear in the text's length: the word-and-tag list
// that takes insertions behind the entry being measured, and a run that
// interprets each line's entries a fixed number of times.
#include "FakeHtmlCanvas.h"
#include "zkHTMLGraphics.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {
TzkWordTag Entry(int n)
{
    TzkWordTag e;
    e.Text = QString::number(n);
    return e;
}

QStringList LinearTexts(const TzkWordTagList& list)
{
    QStringList r;
    for (int32_t i = 0; i < list.size(); ++i)
        r << list[i].Text;
    return r;
}
} // namespace

TEST(HtmlWordTagList, InsertsErasesAndIndexesLikeAVector)
{
    // Random edits, mostly moving forward as the layout does, some jumping
    // back, checked against a plain vector after every step.
    std::mt19937 rng(5);
    TzkWordTagList list;
    QStringList model;
    int next = 0;
    int32_t cursor = 0;
    for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        const int32_t size = list.size();
        if (op < 2 || size == 0) {
            list.push_back(Entry(next));
            model << QString::number(next++);
        } else if (op < 6) {
            cursor = std::min<int32_t>(size, cursor + static_cast<int32_t>(rng() % 3));
            if (rng() % 8 == 0)
                cursor = static_cast<int32_t>(rng() % (size + 1));
            list.insert(cursor, Entry(next));
            model.insert(cursor, QString::number(next++));
        } else if (op < 8) {
            const int32_t at = std::min<int32_t>(cursor, size - 1);
            list.erase(at);
            model.removeAt(at);
        } else if (op < 9) {
            list.pop_back();
            model.removeLast();
        } else {
            const int32_t at = static_cast<int32_t>(rng() % size);
            list[at].Text += QLatin1Char('x');
            model[at] += QLatin1Char('x');
        }
        ASSERT_EQ(list.size(), model.size()) << step;
        ASSERT_EQ(list.empty(), model.isEmpty());
        if (!model.isEmpty()) {
            ASSERT_EQ(list.back().Text, model.last());
        }
        if (step % 50 == 0) {
            ASSERT_EQ(LinearTexts(list), model) << step;
        }
    }
    EXPECT_EQ(LinearTexts(list), model);
}

TEST(HtmlWordTagList, ANewListStartsEmptyOnTheBufferOfTheLastAndMovesWhole)
{
    // A list takes over the buffer its thread's last list left; it starts
    // empty whatever that list held, and a moved list keeps its entries.
    {
        TzkWordTagList first;
        for (int i = 0; i < 500; ++i)
            first.push_back(Entry(i));
        first.insert(10, Entry(-1));
    }
    TzkWordTagList second;
    EXPECT_TRUE(second.empty());
    QStringList model;
    for (int i = 0; i < 300; ++i) {
        second.insert(i / 2, Entry(i));
        model.insert(i / 2, QString::number(i));
    }
    EXPECT_EQ(LinearTexts(second), model);
    TzkWordTagList moved(std::move(second));
    EXPECT_EQ(LinearTexts(moved), model);
    EXPECT_TRUE(second.empty()); // NOLINT(bugprone-use-after-move): a moved list is empty
    TzkWordTagList assigned;
    assigned.push_back(Entry(7));
    assigned = std::move(moved);
    EXPECT_EQ(LinearTexts(assigned), model);
    assigned.erase(0);
    model.removeFirst();
    assigned.pop_back();
    model.removeLast();
    EXPECT_EQ(LinearTexts(assigned), model);
}

TEST(HtmlLinear, EachLinkIsReportedAFixedNumberOfTimesHoweverManyLinesFollow)
{
    // Three hundred links on one long run of text without breaks, in a box
    // a few words wide. A link's area is reported when its closing tag is
    // interpreted: once when its line is measured, once when its metrics are
    // collected, once when it is drawn; not again for every line above it.
    QString html;
    for (int i = 0; i < 300; ++i)
        html += QStringLiteral("word <a href=u%1>link</a> ").arg(i);
    TFakeHtmlCanvas canvas;
    std::vector<int> reports(300, 0);
    int32_t widest = 0;
    TGetAreaAnchor areas = [&](int32_t, int32_t, int32_t l, int32_t, int32_t, const QString& target) {
        const int n = target.mid(1).toInt();
        ASSERT_TRUE(n >= 0 && n < 300) << target.toStdString();
        ++reports[static_cast<size_t>(n)];
        widest = std::max(widest, l);
    };
    TRect box { 0, 0, 80, 0 };
    HTMLDraw(canvas, html, false, 1, -1, areas, {}, 0, 0, 1, 0, box);
    for (size_t i = 0; i < reports.size(); ++i)
        EXPECT_EQ(reports[i], 3) << "link " << i;
    EXPECT_EQ(widest, 26); // "link" at 6 pixels a character, + 2
    EXPECT_GT(box.Bottom, 300 * 6);
}

TEST(HtmlLinear, AWordLongerThanManyLinesIsCutIntoEveryLine)
{
    // A 5000-character word in a box of ten characters: every line takes ten
    // characters (the rest of the word keeps its buffer between the cuts),
    // and the pieces put back together are the word.
    QString word;
    for (int i = 0; i < 5000; ++i)
        word += QLatin1Char(static_cast<char>('a' + i % 26));
    TFakeHtmlCanvas canvas;
    TzkHTMLText run(word, false);
    run.Start(canvas, 1, -1, {}, {}, 0, 0, 1, 0, TRect { 0, 0, 62, 0 });
    run.DrawLines();
    const QStringList entries = run.WordTagTexts();
    QString joined;
    for (const QString& e : entries) {
        if (e == QLatin1String("<br>"))
            continue;
        EXPECT_EQ(e.size(), 10);
        joined += e;
    }
    EXPECT_EQ(joined, word);
    EXPECT_EQ(entries.size(), 500 * 2 - 1);
    ASSERT_EQ(canvas.Words.size(), 500u);
    EXPECT_EQ(canvas.Words[1].Rect.Top - canvas.Words[0].Rect.Top, 22);
}
