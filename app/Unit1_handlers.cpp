// The main window's answers to the map and to the check box: the car marker
// of a long click (and its removal by a long click on it), the info window of
// a shape click, the right clicks, and the switch of the base layer.
#include "Unit1.h"

#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <memory>

namespace {
// The car drives at 50 km/h in a direction from 90 to 359 degrees (never
// northwards, so it leaves the top of the window last).
constexpr int32_t CarSpeedKmH = 50;
constexpr int32_t CarFirstDirection = 90;
constexpr int32_t CarDirections = 270;
// Both base layers go one step past the vector service's own zoom range.
constexpr int32_t BaseMaxZoom = 19;
constexpr int32_t BaseMinZoom = 16;
// The first info window of the default group stands above the group's shapes.
constexpr int32_t InfoWindowZIndex = 100;
constexpr int32_t CarSide = 48;

// A red car seen from above, its front up: body, windows, wheels, lights.
QImage DrawCar()
{
    QImage image(CarSide, CarSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Wheels first, half hidden under the body.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(25, 25, 25));
    for (const QRectF wheel :
        { QRectF(10, 9, 6, 10), QRectF(32, 9, 6, 10), QRectF(10, 31, 6, 10), QRectF(32, 31, 6, 10) })
        p.drawRoundedRect(wheel, 2, 2);
    // Body.
    p.setPen(QPen(QColor(120, 10, 10), 1.5));
    p.setBrush(QColor(215, 25, 30));
    p.drawRoundedRect(QRectF(13, 3, 22, 42), 8, 8);
    // Windscreen, roof and rear window.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 50, 70));
    QPainterPath windscreen;
    windscreen.moveTo(16, 17);
    windscreen.lineTo(32, 17);
    windscreen.lineTo(30, 12);
    windscreen.lineTo(18, 12);
    windscreen.closeSubpath();
    p.drawPath(windscreen);
    p.drawRect(QRectF(17.5, 35, 13, 4));
    p.setBrush(QColor(185, 15, 20));
    p.drawRoundedRect(QRectF(17, 19, 14, 14), 3, 3);
    // Headlights and rear lights.
    p.setBrush(QColor(255, 230, 120));
    p.drawEllipse(QRectF(15.5, 4.5, 4, 3));
    p.drawEllipse(QRectF(28.5, 4.5, 4, 3));
    p.setBrush(QColor(120, 0, 0));
    p.drawRect(QRectF(16, 42, 4, 2));
    p.drawRect(QRectF(28, 42, 4, 2));
    p.end();
    return image;
}

QString CarPictureText()
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!DrawCar().save(&buffer, "PNG")) {
        // A marker without a picture shows its default point: the car still drives.
        qCWarning(lcApp) << "the car picture could not be encoded as PNG";
        return QString();
    }
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
} // namespace

const QString& CarPictureName()
{
    static const QString name = CarPictureText();
    return name;
}

void TForm1::CheckBox1Change(TObject*)
{
    map->RemoveAllOverlayTiles();
    if (CheckBox1->isChecked()) {
        map->setTileServer(tsOSM);
        map->setMaxZoom(BaseMaxZoom);
        map->AddOverlayTileServer(tsVectorMapZen);
    } else {
        map->setTileServer(tsVectorMapZen);
        map->setMaxZoom(BaseMaxZoom);
    }
    map->setMinZoom(BaseMinZoom);
    // Copied by the map into every server, the new overlay's among them.
    map->setVectorMapZenKey(AppVectorMapZenKey.get());
}

void TForm1::mapMapClick(TObject*, double Lat, double Lng)
{
    auto* car = dynamic_cast<TQVShapeMarker*>(map->AddMarker(Lat, Lng));
    if (!car) {
        qCWarning(lcApp) << "no car marker could be added at" << Lat << Lng;
        return;
    }
    car->setfilename(CarPictureName());
    car->setDraggable(true);
    const int32_t direction = CarFirstDirection + int32_t(QRandomGenerator::global()->bounded(CarDirections));
    auto owned = std::make_unique<TQVAnimationMoveToDirection>(CarSpeedKmH, direction);
    TQVAnimationMoveToDirection* drive = owned.get();
    drive->setHeading(true);
    car->setAnimation(std::move(owned));
    drive->Start();
    drive->setHeading(true);
    car->setClusterable(true);
    if (TQVShapeInfoWindow* hint = map->HintInfoWindow())
        hint->setBDRightToLeft(true);
}

void TForm1::mapShapeClick(TObject*, TQVShape* Shape)
{
    TQVShapes* shapes = map->Shapes();
    if (!Shape || !shapes)
        return;
    // The window shown for a shape is not a shape to describe: a click on its
    // body (its close box and links are its own) leaves it showing its shape.
    if (Shape->Group() == shapes && dynamic_cast<TQVShapeInfoWindow*>(Shape))
        return;
    const QString text = Shape->properties().trimmed();
    if (text.isEmpty())
        return;
    TQVShapeInfoWindowList* windows = shapes->InfoWindows();
    if (windows->Count() == 0) {
        windows->getInfoWindow(windows->Add(Shape->Latitude(), Shape->Longitude(), text))->setZIndex(InfoWindowZIndex);
    } else {
        TQVShapeInfoWindow* window = windows->getInfoWindow(0);
        window->setContent(text);
        window->SetPosition(Shape->Latitude(), Shape->Longitude());
    }
    TQVShapeInfoWindow* window = windows->getInfoWindow(0);
    window->setCloseButton(true);
    window->setVisible(true);
    shapes->setZIndex(map->TopGroupZIndex());
}

void TForm1::mapMapRightClick(TObject*, double, double)
{
    TQVShapes* shapes = map->Shapes();
    if (!shapes || shapes->Markers()->Count() == 0)
        return;
    const TQVShapeMarker* first = shapes->Markers()->getMarker(0);
    map->setCenter(first->Latitude(), first->Longitude());
}

void TForm1::mapShapeRightClick(TObject*, TQVShape* Shape)
{
    // Vector-tile features belong to groups removed on zooming out: the map's
    // background is not a place to pan to.
    auto* marker = dynamic_cast<TQVShapeMarker*>(Shape);
    if (!marker || !marker->Group() || marker->Group()->RemoveIfZoomOut)
        return;
    marker->PanTo();
}

void TForm1::mapShapeLongClick(TObject*, TQVShape* Shape)
{
    // Cars are the markers of the default group; the release's handlers may
    // free shapes, and the map forgets a removed one.
    auto* car = dynamic_cast<TQVShapeMarker*>(Shape);
    if (!car || car->Group() != map->Shapes())
        return;
    map->Remove(car);
}
