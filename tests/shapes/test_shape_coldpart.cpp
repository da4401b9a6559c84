// A shape's rarely set state lives apart, made at its first write: reading
// a shape and drawing it never make it, and every field kept there reads
// back what was written. Event slots read and write like the std::function
// they hold.
#include "ShapesFixture.h"

#include <functional>

using namespace shapetest;

class ShapeColdPart : public ShapesTest {
protected:
    // The first getGraphic call starts loading the picture. Pumping for up to 5 s until it is no
    // longer null lets the draws below find it already loaded.
    void WaitForColdPartPicture(const QString& name)
    {
        Set->getGraphic(name);
        ASSERT_TRUE(PumpUntil([&] { return !Set->getGraphic(name).isNull(); }, 5000));
    }
    // Reads every getter whose field may live in the cold part, and the
    // exports that read them.
    static void ReadColdPartFields(TQVShape* s)
    {
        // Each read expects the default a shape has with no cold part: empty text, QV_NO_ALTITUDE,
        // zeros, nulls, and cosine 1 with sine 0 for angle 0.
        EXPECT_TRUE(s->Name().isEmpty());
        EXPECT_TRUE(s->Description().isEmpty());
        EXPECT_TRUE(s->Hint().isEmpty());
        EXPECT_TRUE(s->StoredAddress().isEmpty());
        EXPECT_EQ(s->StoredAltitude(), QV_NO_ALTITUDE);
        EXPECT_EQ(s->Tag(), 0);
        EXPECT_EQ(s->DelayHint(), 0u);
        EXPECT_EQ(s->MaxShowHint(), 0);
        EXPECT_EQ(s->Item(), nullptr);
        EXPECT_EQ(s->SavedLook(), nullptr);
        EXPECT_EQ(s->Animation(), nullptr);
        EXPECT_EQ(s->CosAngle(), 1.0);
        EXPECT_EQ(s->SinAngle(), 0.0);
        EXPECT_FALSE(s->OnShapeClick);
        EXPECT_FALSE(s->OnAfterDraw);
        // The hit test and the four exports also read these fields, and none of them may create
        // the cold part.
        s->isHit(s->X(), s->Y());
        s->ToGpx();
        s->ToKml();
        s->ToGeoJSon();
        s->ToTxt();
    }
};

struct TColdPartShape {
    const char* what;
    // make builds one shape in the fixture's group, set up as the case describes.
    std::function<TQVShape*()> make;
};

namespace {

TEST_F(ShapeColdPart, ReadingAndDrawingLeaveItUnmade)
{
    // The 16 px picture is loaded before the marker that uses it is drawn.
    const QString uri = PngDataUri(16, QColor(10, 120, 200));
    WaitForColdPartPicture(uri);
    const TColdPartShape cases[] = {
        { "marker with a picture",
            [this, &uri] {
                TQVShapeMarker* m = AddMarkerAt(100, 100);
                m->setfilename(uri);
                return m;
            } },
        { "marker, default point", [this] { return AddMarkerAt(60, 60); } },
        { "point of interest",
            [this] {
                TQVShapePOI* p = AddPoiAt(140, 140);
                p->setWidth(12);
                p->setHeight(12);
                p->setColor(0xFFCC3344);
                return p;
            } },
    };
    for (const TColdPartShape& c : cases) {
        SCOPED_TRACE(c.what);
        TQVShape* s = c.make();
        ASSERT_FALSE(s->HasColdPart());
        // The shape is drawn before and after the reads, so neither drawing with defaults nor
        // reading between draws may create the cold part.
        DrawShape(s);
        ReadColdPartFields(s);
        DrawShape(s);
        EXPECT_FALSE(s->HasColdPart());
    }
}

struct TColdPartField {
    const char* what;
    // Writes a value that is not the field's default.
    std::function<void(TQVShapeMarker*)> write;
    // Whether the marker reads it back.
    std::function<bool(TQVShapeMarker*)> readsBack;
};

TEST_F(ShapeColdPart, EveryFieldKeptApartReadsBackWhatWasWritten)
{
    TObject* item = new TObject();
    const TColdPartField fields[] = {
        { "name", [](TQVShapeMarker* m) { m->setName(QStringLiteral("n1")); },
            [](TQVShapeMarker* m) { return m->Name() == QStringLiteral("n1"); } },
        { "description", [](TQVShapeMarker* m) { m->setDescription(QStringLiteral("d")); },
            [](TQVShapeMarker* m) { return m->Description() == QStringLiteral("d"); } },
        { "hint", [](TQVShapeMarker* m) { m->setHint(QStringLiteral("h")); },
            [](TQVShapeMarker* m) { return m->Hint() == QStringLiteral("h"); } },
        { "address", [](TQVShapeMarker* m) { m->setAddress(QStringLiteral("a")); },
            [](TQVShapeMarker* m) {
                return m->StoredAddress() == QStringLiteral("a") && m->getAddress() == QStringLiteral("a");
            } },
        { "altitude", [](TQVShapeMarker* m) { m->setAltitude(123.25); },
            [](TQVShapeMarker* m) { return m->StoredAltitude() == 123.25 && m->getAlt() == 123.25; } },
        { "tag", [](TQVShapeMarker* m) { m->setTag(-7); }, [](TQVShapeMarker* m) { return m->Tag() == -7; } },
        { "hint delay", [](TQVShapeMarker* m) { m->setDelayHint(900); },
            [](TQVShapeMarker* m) { return m->DelayHint() == 900u; } },
        { "hint showings", [](TQVShapeMarker* m) { m->setMaxShowHint(3); },
            [](TQVShapeMarker* m) { return m->MaxShowHint() == 3 && m->EnabledHint(); } },
        { "item", [item](TQVShapeMarker* m) { m->setItem(item); },
            [item](TQVShapeMarker* m) { return m->Item() == item; } },
        { "animation", [](TQVShapeMarker* m) { m->setAnimation(std::make_unique<TQVAnimationAutoHide>(0)); },
            [](TQVShapeMarker* m) { return dynamic_cast<TQVAnimationAutoHide*>(m->Animation()) != nullptr; } },
        { "saved look",
            [](TQVShapeMarker* m) {
                // SaveStyle captures z-index 4 before it changes to 9. The read-back checks that
                // the saved copy holds 4 and that RestoreStyle brings the marker back to 4.
                m->setZIndex(4);
                m->SaveStyle();
                m->setZIndex(9);
            },
            [](TQVShapeMarker* m) {
                if (!m->SavedLook() || m->SavedLook()->ZIndex != 4)
                    return false;
                m->RestoreStyle();
                return m->ZIndex() == 4;
            } },
    };
    for (const TColdPartField& f : fields) {
        SCOPED_TRACE(f.what);
        // Each field gets a new marker, so every write starts from a shape with no cold part.
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        ASSERT_FALSE(m->HasColdPart());
        f.write(m);
        EXPECT_TRUE(m->HasColdPart());
        EXPECT_TRUE(f.readsBack(m));
        // Another field written afterwards leaves this one as it was.
        m->setTag(m->Tag() + 1);
        m->setDescription(m->Description() + QStringLiteral("+"));
        // Tag and description were just changed on purpose, so only the other fields are checked
        // again.
        if (std::string(f.what) != "tag" && std::string(f.what) != "description") {
            EXPECT_TRUE(f.readsBack(m));
        }
        m->setItem(nullptr);
    }
    delete item;
}

TEST_F(ShapeColdPart, TurnedShapesKeepTheirAngleAndHoverBox)
{
    TQVShapePOI* p = AddPoiAt(100, 100);
    p->setWidth(20);
    p->setHeight(10);
    p->setAngle(90);
    // At 90 degrees the cosine is 0 and the sine is -1, as on the base shape.
    EXPECT_NEAR(p->CosAngle(), 0.0, 1e-12);
    EXPECT_NEAR(p->SinAngle(), -1.0, 1e-12);
    DrawShape(p);
    // Turned a quarter, the 20 x 10 box stands 10 wide and 20 high.
    EXPECT_TRUE(p->HasColdPart());
    EXPECT_TRUE(p->IsHover(p->X(), p->Y()));
    // Turning back to 0 gives exactly 1 and 0, not near values.
    p->setAngle(0);
    EXPECT_EQ(p->CosAngle(), 1.0);
    EXPECT_EQ(p->SinAngle(), 0.0);
}

TEST_F(ShapeColdPart, EventSlotsActAsTheFunctionTheyHold)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    // Read into a std::function, an empty slot gives an empty function.
    TOnShapeMouseEvent none = m->OnShapeClick;
    EXPECT_FALSE(none);
    int clicks = 0;
    m->OnShapeClick = [&clicks](TObject*, TQVShape*) { ++clicks; };
    ASSERT_TRUE(m->OnShapeClick);
    m->OnShapeClick(nullptr, m);
    TOnShapeMouseEvent held = m->OnShapeClick;
    auto copy = m->OnShapeClick;
    // Clearing the slot leaves the copies working.
    m->OnShapeClick = nullptr;
    EXPECT_FALSE(m->OnShapeClick);
    held(nullptr, m);
    copy(nullptr, m);
    EXPECT_EQ(clicks, 3);
    // An empty std::function given to a slot leaves it empty.
    m->OnShapeClick = TOnShapeMouseEvent();
    EXPECT_FALSE(m->OnShapeClick);
    // Calling an empty slot throws std::bad_function_call, as calling an empty std::function does.
    EXPECT_THROW(m->OnShapeClick(nullptr, m), std::bad_function_call);
    // After the slot has been filled and emptied again, the marker reports no cold part.
    EXPECT_FALSE(m->HasColdPart());
}

} // namespace
