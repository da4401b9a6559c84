// A small map for export tests: a 200 x 200 view at zoom 10 around
// (48, 2), a drawing surface and a set of shape groups with one group
// "test". Shapes keep their own look (no style sheet rules).
#pragma once

#include "TestSupport.h"
#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeShape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace exporttest {

class ExportTest : public ::testing::Test {
protected:
    ExportTest()
    {
        World.setTileSize(256);
        World.setZoom(10);
        World.setWidth(200);
        World.setHeight(200);
        World.setScale(1);
        World.setSouthWestLatitude(47.5);
        World.setSouthWestLongitude(1.25);
        World.setNorthEastLatitude(48.5);
        World.setNorthEastLongitude(2.75);
        Canvas.setWidth(200);
        Canvas.setHeight(200);
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        Set->Styles()->setRules(QString());
        Group = Set->getShapes(QStringLiteral("test"));
    }
    ~ExportTest() override { Set.reset(); }

    TQVShapePOI* AddPoi(double lat, double lng, TQVShapes* group = nullptr)
    {
        TQVShapePOIList* list = (group ? group : Group)->Pois();
        return list->getPoi(list->Add(lat, lng));
    }
    TQVShapeMarker* AddMarker(double lat, double lng, TQVShapes* group = nullptr)
    {
        TQVShapeMarkerList* list = (group ? group : Group)->Markers();
        return list->getMarker(list->Add(lat, lng));
    }
    TQVShapeInfoWindow* AddInfoWindow(double lat, double lng, const QString& html = QString())
    {
        return Group->InfoWindows()->getInfoWindow(Group->InfoWindows()->Add(lat, lng, html));
    }
    // Latitude, longitude pairs; the vertices have no altitude.
    TQVShapeLine* AddLine(const std::vector<double>& latLngs, TQVShapes* group = nullptr)
    {
        TQVShapeLineList* list = (group ? group : Group)->Lines();
        return list->getLine(list->Add(latLngs));
    }
    TQVShapePolygone* AddPolygon(const std::vector<double>& latLngs, TQVShapes* group = nullptr)
    {
        TQVShapePolygoneList* list = (group ? group : Group)->Polygones();
        return list->getPoly(list->Add(latLngs));
    }

    TObject MapControl;
    TQVWorldInfo World;
    TQVCanvas Canvas;
    std::unique_ptr<TQVShapesGroup> Set;
    TQVShapes* Group = nullptr;
};

// The text read whole by QXmlStreamReader; the error, empty when none.
inline QString XmlError(const QString& text)
{
    QXmlStreamReader reader(text);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

// The text parsed by QJsonDocument from its UTF-8; the error, empty when none.
inline QString JsonError(const QString& text, QJsonDocument* document = nullptr)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (document)
        *document = parsed;
    return error.error == QJsonParseError::NoError ? QString() : error.errorString();
}

} // namespace exporttest
