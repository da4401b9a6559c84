// The vertex labels and handles a line makes: a label for each vertex with
// a text (the ends as discs, the others as markers), a handle for every
// vertex while the line is edited, none for a line without texts.
#include "LinesFixture.h"

#include <algorithm>

using namespace linestest;

namespace {
// The tags (vertex indices) of the line's labels and handles, in order.
std::vector<int32_t> LineLabelTags(TQVShapeLine* line)
{
    std::vector<int32_t> tags;
    TQVShapes* shapes = line->Shapes();
    if (!shapes)
        return tags;
    for (TQVShapeList* list :
        { static_cast<TQVShapeList*>(shapes->Pois()), static_cast<TQVShapeList*>(shapes->Markers()) })
        for (int32_t i = 0; i < list->Count(); ++i)
            tags.push_back(list->getShape(i)->Tag());
    std::sort(tags.begin(), tags.end());
    return tags;
}
} // namespace

TEST_F(LinesTest, LabelsFollowTheTextsAndEditing)
{
    struct Case {
        const char* name;
        std::vector<int32_t> texts; // vertices given a text
        bool cleared; // the texts are taken away again
        bool editable;
        std::vector<int32_t> tags;
        int32_t discs; // labels drawn as discs (the ends)
    };
    const Case cases[] = {
        { "no text", {}, false, false, {}, 0 },
        { "texts", { 0, 3, 5 }, false, false, { 0, 3, 5 }, 2 },
        { "inner text", { 2 }, false, false, { 2 }, 0 },
        { "texts taken away", { 0, 3 }, true, false, {}, 0 },
        { "edited", {}, false, true, { 0, 1, 2, 3, 4, 5 }, 0 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TQVShapeLine* line = AddLineAt({ { 20, 20 }, { 50, 40 }, { 80, 20 }, { 110, 40 }, { 140, 20 }, { 170, 40 } });
        for (int32_t i : k.texts)
            line->getPoints(i)->setText(QStringLiteral("v%1").arg(i));
        if (k.cleared)
            for (int32_t i : k.texts)
                line->getPoints(i)->setText(QString());
        line->setShowText(true);
        line->setEditable(k.editable);
        EXPECT_EQ(LineLabelTags(line), k.tags);
        const int32_t discs = line->Shapes()->Pois()->Count();
        EXPECT_EQ(discs, k.discs);
    }
}
