// The kinds of shape: point of interest and marker. Lines and polygons have
// their own headers (uqvNativeShape_line.h, uqvNativeShape_polygon.h).
#pragma once

#include "uqvNativeShape_base.h"
#include "uqvNativeShape_picture.h"
#include "uqvNativeShape_pool.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Point of interest

class TQVShapePOI : public TQVShape {
public:
    explicit TQVShapePOI(TQVShapeList* owner = nullptr);
    // Points of interest come from their kind's pool.
    static void* operator new(size_t size) { return Pool().Allocate(size); }
    static void operator delete(void* object, size_t size) { Pool().Free(object, size); }
    static TQVShapePool& Pool();
    QString ClassName() const override { return QStringLiteral("TQVShapePOI"); }
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsPoi;
        return true;
    }
    // What the style sheet reads and writes (uqvNativeShape_kinds_style.cpp).
    TPOIShape StyleFigure() const override { return FPoiShape; }
    void applyFontFamily(const QString& value) override;
    void applyFontSize(int32_t value) override;
    void applyFontBold(bool value) override;
    void applyFontItalic(bool value) override;
    void applyUnit(TPOIUnit value) override;
    void reapplySize() override;

    void SaveStyle() override;
    void RestoreStyle() override;
    void setEditable(bool value) override;
    void setWidth(int32_t value) override;
    void setHeight(int32_t value) override;
    void Draw() override;
    void setPressed(bool value) override;
    void SetPosition(double dLat, double dLng) override;
    bool IsHover(int32_t iX, int32_t iY) override;
    bool ShowOnMap(bool isMoving) override;
    void getBounds() override;

    bool Editable() const { return FEditable; }
    TPOIUnit POIUnit() const { return FUnit; }
    void setPOIUnit(TPOIUnit value);
    TPOIShape POIShape() const { return FPoiShape; }
    void setPOIShape(TPOIShape value);
    // The figure's size in pixels: Width x Height, or a metre point's size
    // at the zoom it was last computed for.
    int32_t PixelWidth() const { return FRare ? FRare->PixelWidth : FW; }
    int32_t PixelHeight() const { return FRare ? FRare->PixelHeight : FH; }
    // The pixel size in metres at the current zoom (two decimals).
    double MeterWidth() const;
    double MeterHeight() const;
    void setBorderColor(TAlphaColor value);
    void setBorderSize(int32_t value);
    void setHoverBorderColor(TAlphaColor value);
    // The text figure's font; empty family: the surface's own.
    const QString& FontFamily() const { return FRare ? FRare->FontFamily : EmptyText(); }
    void setFontFamily(const QString& value);
    int32_t FontSize() const { return FRare ? FRare->FontSize : DefaultFontSize; }
    void setFontSize(int32_t value);
    bool FontBold() const { return FRare ? FRare->FontBold : DefaultFontBold; }
    void setFontBold(bool value);
    bool FontItalic() const { return FRare ? FRare->FontItalic : false; }
    void setFontItalic(bool value);
    void setClusterable(bool value) { FClusterable = value; }
    // Right and bottom edge of the drawn figure.
    int32_t Right2() const { return _left2; }
    int32_t Bottom2() const { return _top2; }
    // Whether the point's rarely set state (font, a metre point's pixel
    // size, a scaled anchor, a very large figure's size) was made: for
    // tests of what reading and drawing leave alone.
    bool HasRarePart() const { return FRare != nullptr; }

    TQVShapeEvent<TOnShapeFont> OnShapeFont;

protected:
    TPoint AnchorOffset() const override;

private:
    static constexpr int32_t DefaultFontSize = 11;
    static constexpr bool DefaultFontBold = true;
    static constexpr int16_t FarSize = INT16_MIN;

    // What few points of interest hold, made at the first write of a value
    // other than the one a point without it reads (a getter never makes it):
    // a text figure's font, the pixel size of a metre point (else Width x
    // Height), the anchor times the screen scale when it is not 0, the
    // scaled size when it passes 16 bits. Each field starts at what the
    // point read before the part was made.
    struct TQVPOIRare {
        QString FontFamily;
        int32_t FontSize = DefaultFontSize;
        int32_t PixelWidth = 0;
        int32_t PixelHeight = 0;
        int32_t XAnchor = 0;
        int32_t YAnchor = 0;
        // The scaled size when a side does not fit in 16 bits (a metre
        // point at a high zoom).
        int32_t ScaledWidth = 0;
        int32_t ScaledHeight = 0;
        bool FontBold = DefaultFontBold;
        bool FontItalic = false;
    };
    TQVPOIRare& Rare();
    // Keeps the pixel size and the scaled anchor, in the rare part only
    // when they differ from what a point without it reads.
    void StorePixelSize(int32_t width, int32_t height);
    void StoreScaledAnchor(int32_t x, int32_t y);
    void StoreScaledSize(int32_t width, int32_t height);
    int32_t ScaledWidth() const { return _FPixelWidth != FarSize ? _FPixelWidth : FRare->ScaledWidth; }
    int32_t ScaledHeight() const { return _FPIxelHeight != FarSize ? _FPIxelHeight : FRare->ScaledHeight; }
    int32_t ScaledXAnchor() const { return FRare ? FRare->XAnchor : 0; }
    int32_t ScaledYAnchor() const { return FRare ? FRare->YAnchor : 0; }
    // Writes the font, making the rare part only for a value that differs.
    void StoreFont(const QString& family, int32_t size, bool bold, bool italic);

    void UpdatePixelSize();
    void DrawFigure(TQVCanvas* canvas);
    void DrawTextFigure(TQVCanvas* canvas);
    void TurnedHoverBox();

    // What drawing and hit testing read, first after the base's fields (see
    // TQVShape::PrefetchHot), the bytes after OnShapeFont's first.
    TPOIShape FPoiShape = poiEllipse;
    TPOIUnit FUnit = puPixel;
    bool FEditable = false;
    // The pixel size times the screen scale at the last ShowOnMap, while
    // each side fits in 16 bits; FarSize: both kept in the rare part.
    int16_t _FPixelWidth = 32;
    int16_t _FPIxelHeight = 32;
    // Right and bottom edge of the last drawn figure (the hover box).
    int32_t _left2 = 0;
    int32_t _top2 = 0;
    // _scale: the screen scale at the last ShowOnMap.
    float _scale = 1;
    std::unique_ptr<TQVPOIRare> FRare;
};

// ---------------------------------------------------------------------------
// Marker

/* Picture state: no name (the default point is drawn) -> name with the
   picture pending (the waiting bar when enabled; asked again at each draw)
   -> picture held (sized by Scale unless an origin is set). The turned copy
   (TQVMarkerTurn) is kept for the angle it was made for. */
class TQVShapeMarker : public TQVShape {
public:
    explicit TQVShapeMarker(TQVShapeList* owner = nullptr);
    ~TQVShapeMarker() override;
    // Markers come from their kind's pool.
    static void* operator new(size_t size) { return Pool().Allocate(size); }
    static void operator delete(void* object, size_t size) { Pool().Free(object, size); }
    static TQVShapePool& Pool();
    QString ClassName() const override { return QStringLiteral("TQVShapeMarker"); }
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsMarker;
        return true;
    }
    // What the style sheet writes: "hide" goes through the Visible setter,
    // any other graphic through the filename setter.
    void applyMarkerVisible(bool value) override { setVisible(value); }
    void applyFilename(const QString& value) override { setfilename(value); }

    void SaveStyle() override;
    void RestoreStyle() override;
    void Draw() override;
    bool IsHover(int32_t iX, int32_t iY) override;
    bool isRepaintHover() const override { return FPicture.Picture().isNull(); }
    bool ShowOnMap(bool isMoving) override;
    // Written whether visible or not (model/export/uqvNativeShape_export_*.cpp).
    QString ToKml() override;
    QString ToGeoJSon() override;

    const QString& filename() const { return FPicture.Name(); }
    // A name given by the application or read from a file the user loaded:
    // a file path, an http/https address or a "data:image/png;base64," text.
    void setfilename(const QString& value);
    // A name that came in a remote answer: taken only when it is an http or
    // https address, else the marker keeps no picture.
    void setRemoteFilename(const QString& value);
    double Scale() const { return FRare ? FRare->Scale : 1.0; }
    void setScale(double value);
    void setHitBox(int32_t ValueHitX, int32_t ValueHitY, int32_t ValueHitW, int32_t ValueHitH);
    void setBounds(
        double NorthEastLatitude, double NorthEastLongitude, double SouthWestLatitude, double SouthWestLongitude);
    bool fitBounds() const { return FFitBounds; }
    void setfitBounds(bool value);
    int32_t OriginX() const { return FRare ? FRare->OriginX : 0; }
    void setOriginX(int32_t value);
    int32_t OriginY() const { return FRare ? FRare->OriginY : 0; }
    void setOriginY(int32_t value);
    void setClusterable(bool value);
    int32_t Icon() const { return FRare ? FRare->Icon : -1; }
    void setIcon(int32_t value);
    // PictureMaxSide: 0: the picture is fitted into a square of this side
    // when it is fetched (0: its own size), for a caller that shows it no
    // larger (the photo layer's thumbnails); set before the name.
    int32_t PictureMaxSide() const { return FRare ? FRare->PictureMaxSide : 0; }
    void setPictureMaxSide(int32_t value);
    const QImage& Graphic() const { return FPicture.Picture(); }
    void setGraphic(const QImage& value) { FPicture = TQVMarkerPicture(FPicture.Name(), value); }
    // The entry of the name and picture, shared with the markers that show
    // the same picture (for tests of the sharing).
    const TQVMarkerPicture& PictureEntry() const { return FPicture; }
    bool WaitAnimation() const { return FWaitAnimation; }
    // Whether the marker's rarely set state (origin, icon, scale, turned
    // copy) was made: for tests of what reading and drawing leave alone.
    bool HasRarePart() const { return FRare != nullptr; }
    void setWaitAnimation(bool value) { FWaitAnimation = value; }
    // Drops the turned copy and the picture (the picture stays in the image
    // thread's cache), so both are made again.
    void FreeTempCache();
    // Times the turned copy was made (for tests of the cache).
    int32_t RotateCount() const { return FRare ? FRare->RotateCount : 0; }
    const QImage& RotateBitmap() const;

private:
    void TakePicture();
    void DrawPicture(TQVCanvas* canvas);

    // What few markers set, made at the first write of one of its fields
    // (a getter of a marker without it gives the default): a sprite sheet's
    // origin, an icon number, a scale, and the turned copy of the picture,
    // made when the marker is first drawn turned.
    struct TQVMarkerRare {
        QImage Bitmap;
        // BufAngle: the angle Bitmap was made for; -600: none yet.
        double BufAngle = -600;
        double Scale = 1.0;
        int32_t RotateCount = 0;
        int32_t OriginX = 0;
        int32_t OriginY = 0;
        int32_t Icon = -1;
        int32_t PictureMaxSide = 0;
    };
    TQVMarkerRare& Rare();

    // What drawing and hit testing read, first after the base's fields (see
    // TQVShape::PrefetchHot; FFitBounds and the waiting bar's flag are the
    // base's).
    // The set's picture-removal count when the picture was last known valid.
    uint32_t FCheckedRemovals = 0;
    int32_t FHitX = -1;
    int32_t FHitY = 0;
    int32_t FHitW = 0;
    int32_t FHitH = 0;
    // The picture name and the picture.
    TQVMarkerPicture FPicture;
    std::unique_ptr<TQVMarkerRare> FRare;
};

// A picture name from a remote answer is usable: an http or https address.
bool IsRemotePictureName(const QString& name);
