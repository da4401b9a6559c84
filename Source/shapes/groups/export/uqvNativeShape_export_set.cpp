// The set of groups written as one GPX, KML or GeoJSON document. Groups that
// are not serialised (hints, vertex handles, vector tiles, walls) are left
// out, as from the native text; so is a group still being filled by its
// worker, whose lists change on the worker's thread meanwhile.
#include "uqvNativeShape_export.h"
#include "uqvNativeShape_set.h"

namespace {

bool Exported(const TQVShapes* group) { return group && group->Serialize() && !group->isLoading(); }

} // namespace

QString TQVShapesGroup::ToGpx() const
{
    QString body;
    for (TQVShapes* group : GroupList())
        if (Exported(group))
            body += group->ToGpx() + ExportLineEnd;
    return GPXDocument(body);
}

QString TQVShapesGroup::ToKml() const
{
    QString body;
    for (TQVShapes* group : GroupList())
        if (Exported(group))
            body += ExportTrim(group->ToKml()) + ExportLineEnd;
    return KMLDocument(ExportTrim(body));
}

QString TQVShapesGroup::ToGeoJSon() const
{
    QString features;
    for (TQVShapes* group : GroupList()) {
        if (!Exported(group))
            continue;
        const QString part = group->ToGeoJSon();
        if (part.isEmpty())
            continue;
        if (!features.isEmpty())
            features += QLatin1Char(',');
        features += part;
    }
    // The view's corners, west, south, east, north (longitude first).
    double west = 0, south = 0, east = 0, north = 0;
    if (FWorld) {
        west = FWorld->SouthWestLongitude();
        south = FWorld->SouthWestLatitude();
        east = FWorld->NorthEastLongitude();
        north = FWorld->NorthEastLatitude();
    }
    return QLatin1String("{\"type\":\"FeatureCollection\",\"bbox\":[") + JSONNumber(west) + QLatin1Char(',')
        + JSONNumber(south) + QLatin1Char(',') + JSONNumber(east) + QLatin1Char(',') + JSONNumber(north)
        + QLatin1String("],\"features\":[") + features + QLatin1String("]}");
}
