// Reads arbitrary text as a style sheet and styles one shape of each kind
// with it. The first byte chooses the zoom and the shapes' states; the text
// after the first NUL byte gives the shapes' property lines. Every input must
// end, without a fault.
#include "uqvNativeShape_styles.h"

#include <cstddef>
#include <cstdint>

namespace {

class Owner : public TQVStyleOwner {
public:
    int32_t StyleZoom() const override { return Zoom; }
    void StyleRepaint() override { ++Repaints; }
    int32_t Zoom = 0;
    int32_t Repaints = 0;
};

// A shape that keeps whatever the sheet writes.
class Target : public TQVStyleTarget {
public:
    QString StyleClassName() const override { return Class; }
    TQVStyleKind StyleKind() const override { return Kind; }
    QString StyleGroupName() const override { return Group; }
    QString StyleName() const override { return Name; }
    QString StyleProperties() const override { return Props; }
    TPOIShape StyleFigure() const override { return Figure; }
    bool StyleHover() const override { return Hover; }
    bool StyleSelected() const override { return Selected; }
    bool StyleHasHoleParent() const override { return Hole; }
    void setStyleTime(uint32_t v) override { Time = v; }
    void applyVisible(bool v) override { Visible = v; }
    void applyColor(TAlphaColor v) override { Colour ^= v; }
    void applyHoverColor(TAlphaColor v) override { Colour ^= v; }
    void applyHoverBorderColor(TAlphaColor v) override { Colour ^= v; }
    void applyBorderColor(TAlphaColor v) override { Colour ^= v; }
    void applyBorderSize(int32_t v) override { Number ^= v; }
    void applyXAnchor(int32_t v) override { Number ^= v; }
    void applyYAnchor(int32_t v) override { Number ^= v; }
    void applyOpacity(uint8_t v) override { Number ^= v; }
    void applyRotate(bool v) override { Visible = Visible != v; }
    void applyZIndex(int32_t v) override { Number ^= v; }
    void applyWidth(int32_t v) override { Number ^= v; }
    void applyHeight(int32_t v) override { Number ^= v; }
    void applyFillColor(TAlphaColor v) override { Colour ^= v; }
    void applyBrushFilename(const QString& v) override { Text = v; }
    void applyLevel(int32_t v) override { Number ^= v; }
    void applyFilename(const QString& v) override { Text = v; }
    void applyFontFamily(const QString& v) override { Text = v; }

    TQVStyleKind Kind = skShape;
    QString Class;
    QString Group;
    QString Name;
    QString Props;
    TPOIShape Figure = poiEllipse;
    bool Hover = false;
    bool Selected = false;
    bool Hole = false;
    uint32_t Time = 0;
    bool Visible = true;
    TAlphaColor Colour = 0;
    int32_t Number = 0;
    QString Text;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype nul = bytes.indexOf('\0');
    const QString sheetText = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    const QString props = nul < 0 ? QStringLiteral("kind:building\r\nname:x") : QString::fromUtf8(bytes.mid(nul + 1));

    Owner owner;
    owner.Zoom = flags % 24;
    TQVCartoStyles sheet(&owner);
    sheet.setRules(sheetText);
    sheet.addRule(sheetText.left(256), true);
    sheet.UpdateStyles();

    static const struct {
        TQVStyleKind Kind;
        const char* Class;
    } kinds[] = { { skMarker, "TQVShapeMarker" }, { skPOI, "TQVShapePOI" }, { skPolygon, "TQVShapePolygone" },
        { skLine, "TQVShapeLine" }, { skInfoWindow, "TQVShapeInfoWindow" }, { skShape, "TQV" } };
    for (const auto& k : kinds) {
        Target t;
        t.Kind = k.Kind;
        t.Class = QString::fromLatin1(k.Class);
        t.Group = (flags & 0x10) ? QString() : QStringLiteral("grp");
        t.Name = (flags & 0x08) ? QStringLiteral("n") : QString();
        t.Props = props;
        t.Figure = static_cast<TPOIShape>((flags >> 5) & 7);
        t.Hover = (flags & 0x02) != 0;
        t.Selected = (flags & 0x04) != 0;
        t.Hole = (flags & 0x01) != 0;
        sheet.SetStyle(&t);
    }
    sheet.UpdateStylesZoom();
    return 0;
}
