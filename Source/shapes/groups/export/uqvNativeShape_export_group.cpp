// A group written as GPX, KML and GeoJSON: its lists in the order points of
// interest, markers, lines, polygons (info windows are not written).
#include "uqvNativeShape_export.h"
#include "uqvNativeShape_group.h"

namespace {

// Appends each non-empty feature of the list, separated by ','.
void AppendFeatures(QString& out, TQVShapeList* list)
{
    for (int32_t i = 0; i < list->Count(); ++i) {
        const QString feature = list->getShape(i)->ToGeoJSon();
        if (feature.isEmpty())
            continue;
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += feature;
    }
}

} // namespace

// A group filled by its worker is left alone: its lists change meanwhile on
// the worker's thread.
QString TQVShapes::ToGpx() const
{
    if (!FSerialize || FisLoading)
        return {};
    return FPois->ToGpx() + ExportLineEnd + FMarkers->ToGpx() + ExportLineEnd + FLines->ToGpx() + ExportLineEnd
        + FPolys->ToGpx();
}

QString TQVShapes::ToKml() const
{
    if (!FSerialize || FisLoading)
        return {};
    return FPois->ToKml() + ExportLineEnd + FMarkers->ToKml() + ExportLineEnd + FLines->ToKml() + ExportLineEnd
        + FPolys->ToKml();
}

// The features joined by ','; the group's Serialize flag is not read here
// (the set leaves such groups out of its own text).
QString TQVShapes::ToGeoJSon() const
{
    if (FisLoading)
        return {};
    QString out;
    AppendFeatures(out, FPois.get());
    AppendFeatures(out, FMarkers.get());
    AppendFeatures(out, FLines.get());
    AppendFeatures(out, FPolys.get());
    return out;
}
