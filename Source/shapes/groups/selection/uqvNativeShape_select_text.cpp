// The selection as the component's text, as KML and as a file.
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_select.h"
#include "uqvNativeShape_set.h"

#include "uqvMapUtil.h"

namespace {

const QString SelectCrLf = QStringLiteral("\r\n");

// The group the KML of a selection is made in: filled from the selection's
// text, written, and emptied again.
const QString SelectKmlGroupName = QStringLiteral("_SelectedShapesList_");

} // namespace

QString TQVSelectedShapesList::ToTxt() const
{
    if (Count() == 0)
        return {};
    // Records by kind, in the order of TNativeShape: points of interest,
    // markers, polygons, lines, info windows.
    QString records[5];
    for (TQVShape* shape : *this) {
        TNativeShape kind;
        if (!shape->NativeKind(kind))
            continue;
        const QString record = ShapeToRecord(shape);
        if (record.isEmpty())
            continue; // not serialised
        records[kind] += record;
        records[kind] += SelectCrLf;
    }
    QString text;
    if (!records[nsPoi].isEmpty())
        text = SectionHeader(QString(), QV_SECTION_POIS) + SelectCrLf + records[nsPoi];
    const std::pair<TNativeShape, const QString*> others[] = { { nsMarker, &QV_SECTION_MARKERS },
        { nsLine, &QV_SECTION_LINES }, { nsPolygon, &QV_SECTION_POLYGONS }, { nsInfoWindow, &QV_SECTION_INFOWINDOWS } };
    for (const auto& [kind, section] : others)
        if (!records[kind].isEmpty())
            text += SelectCrLf + SectionHeader(QString(), *section) + SelectCrLf + records[kind];
    return text;
}

QString TQVSelectedShapesList::ToKml()
{
    if (Count() == 0)
        return {};
    const QString text = ToTxt();
    // The copies are read and written inside the group's update: no paint
    // shows them, even when the reader pumps events. Between two calls the
    // empty group stays out of the map's own text and exports.
    TQVShapes* group = FQVShapesGroup->getShapes(SelectKmlGroupName);
    TQVShapesUpdate hold(group, false);
    group->setSerialize(true);
    group->Clear();
    // Its reader serves events: the set, this selection with it, may go.
    const TQVGroupReadWatch watch(group);
    group->setToTxt(text);
    if (watch.Gone()) {
        hold.Forget();
        return {};
    }
    const QString kml = KMLDocument(group->ToKml().trimmed());
    group->Clear();
    group->setSerialize(false);
    return kml;
}

bool TQVSelectedShapesList::SaveToFile(const QString& fileName)
{
    if (Count() == 0)
        return false;
    const bool kml = fileName.contains(QLatin1String(".kml"), Qt::CaseInsensitive);
    return SaveTextToFile(fileName, kml ? ToKml() : ToTxt());
}
