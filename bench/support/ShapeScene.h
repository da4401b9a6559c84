// A drawing surface, a world and a set of shape groups for the shape
// benchmarks, with one small marker picture already in the picture cache.
#pragma once

#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeShape.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <memory>

// A side x side PNG (blue with a white diagonal) as a data URI.
inline QString BenchIconUri(int side)
{
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(30, 90, 200));
    for (int i = 0; i < side; ++i)
        icon.setPixelColor(i, i, Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

struct TShapeScene {
    TObject Control;
    TQVWorldInfo World;
    TQVCanvas Canvas;
    std::unique_ptr<TQVShapesGroup> Set;
    QString Icon;
    QImage IconPicture;

    // A w x h view at zoom 14 centred on Paris.
    TShapeScene(int w, int h, int iconSide)
        : Icon(BenchIconUri(iconSide))
    {
        World.setTileSize(256);
        World.setZoom(14);
        World.setWidth(w);
        World.setHeight(h);
        World.setScale(1);
        int64_t wx, wy;
        World.LatLngToWorldXY(48.85, 2.35, wx, wy);
        World.setleft(wx - w / 2);
        World.settop(wy - h / 2);
        Canvas.setWidth(w);
        Canvas.setHeight(h);
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &Control, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        // The picture arrives through the image thread.
        QElapsedTimer waited;
        waited.start();
        Set->PreLoadGraphic(Icon);
        while (Set->getGraphic(Icon).isNull() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        IconPicture = Set->getGraphic(Icon);
    }
    // Whether the surface, after frame(), holds the very picture that
    // bare(image) paints on a bitmap of the view's size.
    template <class Frame, class Bare> bool FrameIsBare(Frame&& frame, Bare&& bare)
    {
        frame();
        QImage image(Canvas.Width(), Canvas.Height(), QImage::Format_ARGB32_Premultiplied);
        bare(image);
        return Canvas.Bitmap().convertToFormat(QImage::Format_ARGB32_Premultiplied) == image;
    }
    // Gives the world the corners of the view in degrees.
    void SetViewCorners()
    {
        double lat, lng;
        World.XYToLatLng(World.Width(), 0, lat, lng);
        World.setNorthEastLatitude(lat);
        World.setNorthEastLongitude(lng);
        World.XYToLatLng(0, World.Height(), lat, lng);
        World.setSouthWestLatitude(lat);
        World.setSouthWestLongitude(lng);
    }
};
