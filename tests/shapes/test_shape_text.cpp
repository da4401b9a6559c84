// The properties text a shape keeps in one word: shapes of a kind read one
// shared kind line until they write their own, and writing never shows in
// another shape.
#include "ShapesFixture.h"

#include "uqvNativeShape_text.h"

#include <functional>

using namespace shapetest;

// Checks the properties text a shape keeps. TQVShapeText either reads a long-lived string handed
// to Share in place or holds a text of its own. Text returns whichever is current, and Edit or Set
// give the shape its own copy, so the shared string keeps its value. In the fixture, markers of
// one kind start out returning the very same kind-line object, as the address comparisons show. A
// write through setProperty or setProperties gives only the written marker its own text.
class ShapeTextTest : public ShapesTest { };

TEST(ShapeText, SharedTextIsReadInPlaceAndCopiedBeforeItIsChanged)
{
    // Static so the string outlives every TQVShapeText that shares it; the address checks rely on
    // Text returning this very object.
    static const QString lasting = QStringLiteral("qvshape:test");
    TQVShapeText empty;
    EXPECT_TRUE(empty.Text().isEmpty());

    TQVShapeText shared;
    shared.Share(lasting);
    EXPECT_EQ(&shared.Text(), &lasting);

    // Edit on a shared text must copy first: the shared string keeps its value and Text stops
    // pointing at it, as the next three checks show.
    shared.Edit() += QStringLiteral("\r\nname:a");
    EXPECT_EQ(shared.Text(), QStringLiteral("qvshape:test\r\nname:a"));
    EXPECT_EQ(lasting, QStringLiteral("qvshape:test"));
    EXPECT_NE(&shared.Text(), &lasting);

    // Writing an empty text frees the shape's own; sharing again drops it.
    shared.Set(QString());
    EXPECT_TRUE(shared.Text().isEmpty());
    // Setting twice checks that an existing own text is replaced, not appended to.
    shared.Set(QStringLiteral("own"));
    shared.Set(QStringLiteral("own again"));
    EXPECT_EQ(shared.Text(), QStringLiteral("own again"));
    shared.Share(lasting);
    EXPECT_EQ(&shared.Text(), &lasting);
}

TEST_F(ShapeTextTest, ShapesOfAKindShareTheirKindLineUntilOneWritesItsOwn)
{
    TQVShapeMarker* first = AddMarkerAt(10, 10);
    TQVShapeMarker* second = AddMarkerAt(20, 20);
    TQVShapePOI* poi = AddPoiAt(30, 30);
    const QString kindLine = first->properties();
    EXPECT_EQ(kindLine, QStringLiteral("qvshape:TQVShapeMarker"));
    // Same address: two markers of one kind read a single string, with no copy per shape.
    EXPECT_EQ(&first->properties(), &second->properties());
    EXPECT_EQ(first->getProperty(QStringLiteral("qvshape")), QStringLiteral("TQVShapeMarker"));

    struct TCase {
        const char* what;
        std::function<void(TQVShape*)> write;
        QString expected;
    };
    // setProperty appends an unknown key after "\r\n" but rewrites an existing key's value in
    // place; setProperties replaces the whole text.
    const TCase cases[] = {
        { "a property added", [](TQVShape* s) { s->setProperty(QStringLiteral("name"), QStringLiteral("a")); },
            QStringLiteral("qvshape:TQVShapeMarker\r\nname:a") },
        { "the kind line replaced in place",
            [](TQVShape* s) { s->setProperty(QStringLiteral("qvshape"), QStringLiteral("other")); },
            QStringLiteral("qvshape:other") },
        { "the whole text written", [](TQVShape* s) { s->setProperties(QStringLiteral("x:1\r\ny:2")); },
            QStringLiteral("x:1\r\ny:2") },
        { "the text cleared", [](TQVShape* s) { s->setProperties(QString()); }, QString() },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh marker per case, so every write starts from the shared kind line.
        TQVShapeMarker* m = AddMarkerAt(40, 40);
        c.write(m);
        EXPECT_EQ(m->properties(), c.expected);
        // The length must follow the text, e.g. 22 for "qvshape:TQVShapeMarker" and 30 once
        // "\r\nname:a" (8 characters) is added.
        EXPECT_EQ(m->LenProperties(), int32_t(c.expected.size()));
        // The other shapes still read the kind line.
        EXPECT_EQ(second->properties(), kindLine);
        // Still one object after the write, so the written marker received its own copy.
        EXPECT_EQ(&first->properties(), &second->properties());
    }
    // The POI is of another kind, so only the key prefix of its kind line is checked.
    EXPECT_TRUE(poi->properties().startsWith(QStringLiteral("qvshape:")));
}
