// The record line of an info window: the common record, then its colour,
// content, frame and close box.
#include "uqvMapFile_records_fields.h"

using namespace qvrecords;

// Writes and reads an info window's record line. AppendInfoWindowRecord adds the common record,
// then colour, opacity, content, frame style, close box and centring; its final "center" pair has
// no trailing ';'. ReadInfoWindowRecord reads these back the same way: the common record first,
// then the colour (made opaque by AlphaFix if it has no alpha) and the opacity clamped to 0..100.
// Update runs only after every field is set.
template <class TRecord> void qvrecords::AppendInfoWindowRecord(TRecord& r, TQVShapeInfoWindow* window)
{
    AppendCommonRecord(r, window);
    PutColor(r, QLatin1String("color"), window->Color());
    PutInt(r, QLatin1String("opacity"), window->Opacity());
    PutText(r, QLatin1String("content"), window->Content());
    // A style outside these three cases writes no "iws" pair, which the reader takes as a
    // rectangle.
    switch (window->Style()) {
    case iwsRectangle:
        r += QLatin1String("iws=rect;");
        break;
    case iwsRoundRect:
        r += QLatin1String("iws=rrect;");
        break;
    case iwsTransparent:
        r += QLatin1String("iws=no;");
        break;
    }
    // The last pair has no ';'.
    r += QLatin1String("btn=");
    r += window->CloseButton() ? QLatin1String("true") : QLatin1String("false");
    r += QLatin1String(";center=");
    r += window->ContentCenter() ? QLatin1String("true") : QLatin1String("false");
}

// The template is defined only here, so the shape kind table's QString and byte writers need these
// two instantiations.
template void qvrecords::AppendInfoWindowRecord(QString&, TQVShapeInfoWindow*);
template void qvrecords::AppendInfoWindowRecord(TQVRecordBytes&, TQVShapeInfoWindow*);

QString InfoWindowRecord(TQVShapeInfoWindow* window)
{
    QString r;
    AppendInfoWindowRecord(r, window);
    return r;
}

void ReadInfoWindowRecord(TQVShapeInfoWindow* window, TQVParamParser& p)
{
    ReadCommonRecord(window, p);
    window->applyColor(AlphaFix(p.ToColor("color"_key, window->Color())));
    // The common record's "opacity" comes first and holds the same value.
    window->applyOpacity(uint8_t(std::clamp(p.ToInt("opacity"_key, 100), 0, 100)));
    window->setContent(p.ToStr("content"_key));
    window->setCloseButton(p.ToBool("btn"_key, false));
    // Only "rrect" and "no" are recognised, so "rect", a missing pair or an unknown word all give
    // a rectangle.
    const QString style = p.getParam("iws"_key);
    if (style == QLatin1String("rrect"))
        window->setStyle(iwsRoundRect);
    else if (style == QLatin1String("no"))
        window->setStyle(iwsTransparent);
    else
        window->setStyle(iwsRectangle);
    window->setContentCenter(p.ToBool("center"_key, false));
    window->Update();
}
