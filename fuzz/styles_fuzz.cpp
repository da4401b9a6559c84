// Reads arbitrary text as a style sheet and styles one shape of each kind
// with it. The first byte chooses the zoom and the shapes' states; the text
// after the first NUL byte gives the shapes' property lines. Every input must
// end, without a fault.
#include "StyleTestSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t flags = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const qsizetype nul = bytes.indexOf('\0');
    const QString sheetText = QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
    const QString props = nul < 0 ? QStringLiteral("kind:building\r\nname:x") : QString::fromUtf8(bytes.mid(nul + 1));

    FakeStyleOwner owner;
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
        FakeStyleTarget t(
            k.Kind, QString::fromLatin1(k.Class), props, (flags & 0x10) ? QString() : QStringLiteral("grp"));
        t.Name = (flags & 0x08) ? QStringLiteral("n") : QString();
        t.Figure = static_cast<TPOIShape>((flags >> 5) & 7);
        t.Hover = (flags & 0x02) != 0;
        t.Selected = (flags & 0x04) != 0;
        t.HoleParent = (flags & 0x01) != 0;
        sheet.SetStyle(&t);
    }
    sheet.UpdateStylesZoom();
    return 0;
}
