// What the style sheet reads from the shapes and writes into them, where a
// kind needs more than a field.
#include "uqvNativeShape_kinds.h"

TQVStyleKind TQVShape::StyleKind() const
{
    // The kind's share of the drawing order names the kind; a bare base
    // shape shares the info window's 0 but gets only the common fields.
    switch (FZindexOrderClass) {
    case qvOrderPolygon:
        return skPolygon;
    case qvOrderLine:
        return skLine;
    case qvOrderMarker:
        return skMarker;
    case qvOrderPOI:
        return skPOI;
    default:
        return ClassName() == QLatin1String("TQVShape") ? skShape : skInfoWindow;
    }
}

void TQVShape::applyZIndex(int32_t value)
{
    FZindex = value;
    RecomputeOrder();
}

void TQVShapePOI::applyUnit(TPOIUnit value)
{
    FUnit = value;
    UpdatePixelSize();
}

void TQVShapePOI::reapplySize()
{
    setWidth(FW);
    setHeight(FH);
}
