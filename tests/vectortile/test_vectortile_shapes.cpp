// The parser's shapes: what each feature of the layered fixture becomes in a
// group, with kinds, tags, hints, items and holes.
#include "../shapes/ShapesFixture.h"
#include "VectorTileSupport.h"
#include "uqvNativeShape_geojson.h"

#include <atomic>
#include <thread>

using namespace shapetest;
using namespace vectortiletest;

class VectorTileShapes : public ShapesTest {
protected:
    // Binds the parser to the fixture's group before any test body runs, so every later
    // LoadFromStream, LoadFromFile or setJSON call in these tests fills Group.
    VectorTileShapes() { Parser.setGroup(Group); }
    // With no OnHandOver callback set, the stream is parsed into Group straight away; the tests
    // read Group's lists right after this call returns.
    void LoadFixture() { Parser.LoadFromStream(FixtureBytes("tile_layers.json")); }
    TGeoJSONGeometryParser Parser;
};

namespace {

// Gives the qvshape tag expected on a POI the parser made itself: the class name, a dot and the
// name of the text shape. Every POI in the fixture is a text label.
QString PoiTextKind() { return QStringLiteral("TQVShapePOI.") + POIShapeToString(poiText); }

} // namespace

TEST_F(VectorTileShapes, EachFeatureGivesItsShapes)
{
    LoadFixture();
    // Lines: path, train, three parts of the river; polygons: building and
    // hole, two parts of the park; markers: cafe, two benches, the escaped
    // cafe; POIs: village, house number, labelled cafe, town.
    EXPECT_EQ(Group->Lines()->Count(), 5);
    // The four lists hold 5 + 4 + 4 + 4 = 17 shapes, the total that
    // AWorkerThreadFillsTheLoadingGroup expects from Group->Count().
    EXPECT_EQ(Group->Polygones()->Count(), 4);
    EXPECT_EQ(Group->Markers()->Count(), 4);
    EXPECT_EQ(Group->Pois()->Count(), 4);
    // The load must leave no update open on the group, so the update count is back to zero.
    EXPECT_EQ(Group->UpdateCount(), 0);
    // After a stream load, LengthJSON has to agree with the length of the JSON text the parser
    // keeps.
    EXPECT_EQ(Parser.LengthJSON(), Parser.JSON().size());
}

TEST_F(VectorTileShapes, EveryShapeCarriesItsTagsKindAndItself)
{
    LoadFixture();
    // Gathers all four lists into one vector so each shape gets the same checks whatever its kind.
    std::vector<TQVShape*> shapes;
    for (TQVShape* s : *Group->Lines())
        shapes.push_back(s);
    for (TQVShape* s : *Group->Polygones())
        shapes.push_back(s);
    for (TQVShape* s : *Group->Markers())
        shapes.push_back(s);
    for (TQVShape* s : *Group->Pois())
        shapes.push_back(s);
    for (TQVShape* shape : shapes) {
        SCOPED_TRACE(shape->ClassName().toStdString());
        EXPECT_EQ(shape->Item(), shape);
        EXPECT_FALSE(shape->getProperty(QStringLiteral("kind")).isEmpty());
        // POIs are tagged with PoiTextKind(); every other shape carries its bare class name.
        const QString kind = dynamic_cast<TQVShapePOI*>(shape) ? PoiTextKind() : shape->ClassName();
        EXPECT_EQ(shape->getProperty(QStringLiteral("qvshape")), kind);
        EXPECT_TRUE(shape->Ready());
    }
}

TEST_F(VectorTileShapes, LinesTakeTheirHintAndEveryPartTheTags)
{
    LoadFixture();
    TQVShapeLineList* lines = Group->Lines();
    EXPECT_EQ(lines->getLine(0)->Hint(), QStringLiteral("Chemin Vert"));
    EXPECT_EQ(lines->getLine(0)->Count(), 3);
    EXPECT_EQ(lines->getLine(0)->getProperty(QStringLiteral("id")), QStringLiteral("2718281828"));
    EXPECT_EQ(lines->getLine(1)->Hint(), QStringLiteral("RER B"));
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(lines->getLine(i)->Hint(), QStringLiteral("Seine"));
        EXPECT_EQ(lines->getLine(i)->getProperty(QStringLiteral("kind")), QStringLiteral("river"));
    }
    EXPECT_EQ(lines->getLine(4)->Count(), 3);
    // Pins the parsed latitude and longitude of the third point of the last river part.
    EXPECT_DOUBLE_EQ(lines->getLine(4)->getPoints(2)->Lat(), 48.32);
    EXPECT_DOUBLE_EQ(lines->getLine(4)->getPoints(2)->Lng(), 2.32);
}

TEST_F(VectorTileShapes, RingsAndFurtherPolygonsBecomeHolesOfThePreviousOne)
{
    LoadFixture();
    TQVShapePolygoneList* polygons = Group->Polygones();
    // Poly 1 is the building's inner ring. It names poly 0 as its HoleParent, and poly 0 has none.
    EXPECT_EQ(polygons->getPoly(0)->HoleParent(), nullptr);
    EXPECT_EQ(polygons->getPoly(1)->HoleParent(), polygons->getPoly(0));
    EXPECT_EQ(polygons->getPoly(0)->Count(), 5);
    EXPECT_EQ(polygons->getPoly(1)->Count(), 4);
    // The park's second polygon is made a hole of its first one and still takes the park's hint.
    EXPECT_EQ(polygons->getPoly(2)->HoleParent(), nullptr);
    EXPECT_EQ(polygons->getPoly(3)->HoleParent(), polygons->getPoly(2));
    EXPECT_EQ(polygons->getPoly(3)->Hint(), QStringLiteral("Deux Bois"));
    // The hole is left out of its parent.
    EXPECT_TRUE(polygons->getPoly(0)->ContainsLatLng(48.008, 2.008));
    // 48.008, 2.008 lies in the building outside its hole. 48.0025, 2.0035 falls inside the hole,
    // so the parent reports it as outside.
    EXPECT_FALSE(polygons->getPoly(0)->ContainsLatLng(48.0025, 2.0035));
}

TEST_F(VectorTileShapes, PointsBecomeFlatMarkersOrTextLabels)
{
    LoadFixture();
    TQVShapeMarker* cafe = Group->Markers()->getMarker(0);
    // A Point feature becomes a flat marker, and its name becomes the hint.
    EXPECT_TRUE(cafe->Flat());
    EXPECT_EQ(cafe->Hint(), QString::fromUtf8("Caf\xC3\xA9 de Flore"));
    EXPECT_DOUBLE_EQ(cafe->Latitude(), 48.8566);
    EXPECT_DOUBLE_EQ(cafe->Longitude(), 2.3522);
    // Each point of a MultiPoint carries the tags.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(Group->Markers()->getMarker(i)->Hint(), QStringLiteral("Bancs"));
        EXPECT_EQ(Group->Markers()->getMarker(i)->getProperty(QStringLiteral("kind")), QStringLiteral("bench"));
    }
    // The name tag must come through with its quotes, braces, backslash and non-ASCII UTF-8 text
    // intact.
    EXPECT_EQ(Group->Markers()->getMarker(3)->getProperty(QStringLiteral("name")),
        QStringLiteral("Chez \"Jo\", {au} coin\\bis ") + QString::fromUtf8("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"));

    struct TCase {
        const char* Description;
        const char* Kind;
    };
    // Village, house number 12 (the address without one gives nothing), the
    // cafe with label_placement, the town.
    const TCase cases[] = { { "Bourg", "village" }, { "12", "address" }, { "Le Label", "cafe" }, { "Nice", "town" } };
    // The ASSERT ends the test if the count differs, so the loop below never reads past the end of
    // cases.
    ASSERT_EQ(Group->Pois()->Count(), int32_t(std::size(cases)));
    for (int i = 0; i < Group->Pois()->Count(); ++i) {
        TQVShapePOI* poi = Group->Pois()->getPoi(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(poi->Description(), QString::fromUtf8(cases[i].Description));
        EXPECT_EQ(poi->getProperty(QStringLiteral("kind")), QString::fromLatin1(cases[i].Kind));
        // Every POI here is a text label of zero width and height.
        EXPECT_EQ(poi->POIShape(), poiText);
        EXPECT_EQ(poi->Width(), 0);
        EXPECT_EQ(poi->Height(), 0);
    }
    // Localised name tags are kept next to the plain name tag.
    EXPECT_EQ(Group->Pois()->getPoi(3)->getProperty(QStringLiteral("name_fr")), QStringLiteral("Nice"));
    EXPECT_EQ(Group->Pois()->getPoi(3)->getProperty(QStringLiteral("name_it")), QStringLiteral("Nizza"));
}

TEST_F(VectorTileShapes, ACreatedPointReplacesTheMarker)
{
    QString seen;
    // The callback sees each point before the parser makes a marker. Setting shape to a new POI
    // makes the parser use that POI in place of a marker.
    Set->setOnCreateJSONPoint(
        [&](TObject* sender, TQVShapes* group, TQVShape*& shape, double lat, double lng, const QString& properties) {
            EXPECT_EQ(sender, &Parser);
            EXPECT_EQ(group, Group);
            // seen is overwritten on each call, so after both features it holds the bench's
            // properties.
            seen = properties;
            if (properties.contains(QStringLiteral("kind:cafe")))
                shape = group->Pois()->getPoi(group->Pois()->Add(lat, lng));
        });
    Parser.setJSON(QStringLiteral(
        "{\"l\":{\"features\":["
        "{\"properties\":{\"kind\":\"cafe\",\"name\":\"C\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[2,48]}},"
        "{\"properties\":{\"kind\":\"bench\"},\"geometry\":{\"type\":\"Point\",\"coordinates\":[3,49]}}]}}"));
    // Properties reach the callback as key:value text; the bench has only its kind.
    EXPECT_EQ(seen, QStringLiteral("kind:bench"));
    // The cafe became the callback's POI and the bench stayed a marker, so each list holds exactly
    // one shape.
    ASSERT_EQ(Group->Pois()->Count(), 1);
    ASSERT_EQ(Group->Markers()->Count(), 1);
    TQVShapePOI* poi = Group->Pois()->getPoi(0);
    EXPECT_EQ(poi->Item(), poi);
    // The replacing POI still gets the feature's tags. Its qvshape is the plain class name, unlike
    // the text labels the parser makes itself.
    EXPECT_EQ(poi->getProperty(QStringLiteral("name")), QStringLiteral("C"));
    EXPECT_EQ(poi->getProperty(QStringLiteral("qvshape")), QStringLiteral("TQVShapePOI"));
    EXPECT_EQ(Group->Markers()->getMarker(0)->getProperty(QStringLiteral("kind")), QStringLiteral("bench"));
}

TEST_F(VectorTileShapes, AGroupWithShapesLoadsNoSecondTile)
{
    LoadFixture();
    const int32_t count = Group->Count();
    ASSERT_GT(count, 0);
    // A second load from the stream and a third from a file must both leave the count unchanged.
    LoadFixture();
    Parser.LoadFromFile(FixturePath("tile_layers.json"));
    EXPECT_EQ(Group->Count(), count);
}

TEST_F(VectorTileShapes, StreamsAndFilesAreHandedOverAsText)
{
    std::vector<TGeoJSONEntry> entries;
    // With OnHandOver set, each load passes its text to the callback and does not parse it.
    Parser.OnHandOver = [&](const TGeoJSONEntry& entry) { entries.push_back(entry); };
    TMemoryStream stream(QByteArray("!not/a/path"));
    // The position is moved to 5, yet the entry below holds the whole text, so the stream is read
    // from its start. The text is not taken as a file path.
    stream.setPosition(5);
    Parser.LoadFromStream(stream);
    Parser.LoadFromFile(FixturePath("tile_layers.json"));
    // The missing file produces no entry, so only two entries arrive.
    Parser.LoadFromFile(FixturePath("absent.json"));
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].Kind, TGeoJSONEntry::Text);
    EXPECT_EQ(entries[0].Value, QStringLiteral("!not/a/path"));
    EXPECT_EQ(entries[1].Kind, TGeoJSONEntry::Text);
    EXPECT_EQ(entries[1].Value, FixtureText("tile_layers.json"));
    // Strings() holds the text of the most recent hand-over.
    EXPECT_EQ(Parser.Strings(), entries[1].Value);
    // Handed over, not parsed here.
    EXPECT_EQ(Group->Count(), 0);
}

TEST_F(VectorTileShapes, ATruncatedTileShowsWhatItHolds)
{
    const QString text = FixtureText("tile_layers.json");
    // Cut inside the park's second polygon: the roads and the building come.
    const qsizetype cut = text.indexOf(QStringLiteral("[4.1,50.1]"));
    ASSERT_GT(cut, 0);
    Parser.setJSON(text.left(cut));
    EXPECT_EQ(Group->Lines()->Count(), 5);
    EXPECT_EQ(Group->Polygones()->Count(), 4);
    // The cut polygon keeps the two points that were read before the text ends. Markers and POIs
    // come later in the text, so none are made.
    EXPECT_EQ(Group->Polygones()->getPoly(3)->Count(), 2);
    EXPECT_EQ(Group->Markers()->Count() + Group->Pois()->Count(), 0);
    // Even when the text ends early, no update is left open.
    EXPECT_EQ(Group->UpdateCount(), 0);
}

TEST_F(VectorTileShapes, AWorkerThreadFillsTheLoadingGroup)
{
    const QString text = FixtureText("tile_layers.json");
    // The group is marked as loading while a second thread parses into it.
    Group->setLoading(true);
    // The flag is atomic because the worker writes it while the main thread polls it.
    std::atomic<bool> done { false };
    std::thread worker([&] {
        Parser.setJSON(text);
        done = true;
    });
    // Pumps until the worker sets done, with 10000 as the limit passed to PumpUntil. The join then
    // cannot block.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 10000));
    worker.join();
    Group->setLoading(false);
    // The same 17 shapes as a load on the main thread.
    EXPECT_EQ(Group->Count(), 17);
    // The setters' messages wait for the main thread.
    ASSERT_TRUE(PumpUntil([&] { return !Messages.empty(); }, 5000));
}

// A line or polygon whose coordinates hold no position is still one shape,
// empty, with its tags and text; a point without a position is none.
TEST_F(VectorTileShapes, AGeometryWithoutPositionsGivesItsEmptyShapeWithTags)
{
    Parser.setJSON(QStringLiteral(
        R"({"type":"FeatureCollection","features":[)"
        R"({"type":"Feature","properties":{"kind":"path","name":"Sentier"},"geometry":{"type":"LineString","coordinates":[]}},)"
        R"({"type":"Feature","properties":{"kind":"river","name":"Ru"},"geometry":{"type":"MultiLineString","coordinates":[[]]}},)"
        R"({"type":"Feature","properties":{"kind":"park","name":"Parc"},"geometry":{"type":"Polygon","coordinates":[[]]}},)"
        R"({"type":"Feature","properties":{"kind":"lake"},"geometry":{"type":"MultiPolygon","coordinates":[]}},)"
        R"({"type":"Feature","properties":{"kind":"cafe","name":"Bar"},"geometry":{"type":"Point","coordinates":[]}},)"
        R"({"type":"Feature","properties":{"kind":"road"},"geometry":{"type":"LineString","coordinates":[["x",1]]}}]})"));
    struct TCase {
        TQVShape* Shape;
        const char* Kind;
        const char* Hint;
    };
    // The three lines are the empty LineString, the MultiLineString with one empty part, and the
    // road whose only position is dropped. The Point without coordinates gives no shape.
    ASSERT_EQ(Group->Lines()->Count(), 3);
    // The Polygon with one empty ring and the empty MultiPolygon each still give one polygon.
    ASSERT_EQ(Group->Polygones()->Count(), 2);
    EXPECT_EQ(Group->Markers()->Count() + Group->Pois()->Count(), 0);
    const TCase cases[] = {
        { Group->Lines()->getLine(0), "path", "Sentier" },
        { Group->Lines()->getLine(1), "river", "Ru" },
        // A position that does not read is dropped; the line stays.
        { Group->Lines()->getLine(2), "road", "" },
        { Group->Polygones()->getPoly(0), "park", "Parc" },
        { Group->Polygones()->getPoly(1), "lake", "" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        // Polygons are checked through TQVShapeLine too. The ASSERT requires the cast to succeed
        // for them as well.
        auto* line = dynamic_cast<TQVShapeLine*>(c.Shape);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->Count(), 0);
        EXPECT_TRUE(line->Ready());
        EXPECT_EQ(line->Item(), line);
        EXPECT_EQ(line->Hint(), QString::fromLatin1(c.Hint));
        EXPECT_EQ(line->getProperty(QStringLiteral("kind")), QString::fromLatin1(c.Kind));
        EXPECT_EQ(line->getProperty(QStringLiteral("qvshape")), line->ClassName());
    }
    // The lake follows the park but is not made a hole of it.
    EXPECT_EQ(Group->Polygones()->getPoly(1)->HoleParent(), nullptr);
    // Empty shapes are drawn without harm.
    ClearCanvas();
    ASSERT_TRUE(Canvas.BeginUpdate());
    Set->Draw();
    Canvas.EndUpdate();
    // No pixel differs from the given background value, so the empty shapes drew nothing.
    EXPECT_TRUE(InkBounds(Picture(), 0xFFFFFFFFu).isEmpty());
}
