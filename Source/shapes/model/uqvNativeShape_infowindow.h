// The info window: a box of HTML text pointing at a position, with a frame,
// an optional close box, a pointer under it, clickable links and hover areas.
#pragma once

#include "uqvNativeShape_base.h"

#include <QImage>
#include <QString>
#include <memory>
#include <vector>

// Frame of an info window.
enum TInfoWindowStyle : uint8_t {
    iwsRectangle, // a rectangle
    iwsRoundRect, // a rectangle with corner radii 10
    iwsTransparent // no frame and no pointer
};

// One clickable (link) or hover area of the content, in screen pixels.
class TqvHotSpot : public TObject {
public:
    TqvHotSpot(int32_t left, int32_t top, int32_t width, int32_t height, int32_t id, const QString& url)
        : FLeft(left)
        , FTop(top)
        , FWidth(width)
        , FHeight(height)
        , Fid(id)
        , FUrl(url)
    {
    }
    int32_t Left() const { return FLeft; }
    void setLeft(int32_t value) { FLeft = value; }
    int32_t Top() const { return FTop; }
    void setTop(int32_t value) { FTop = value; }
    int32_t Width() const { return FWidth; }
    void setWidth(int32_t value) { FWidth = value; }
    int32_t Height() const { return FHeight; }
    void setHeight(int32_t value) { FHeight = value; }
    int32_t Id() const { return Fid; }
    const QString& Url() const { return FUrl; }
    void setUrl(const QString& value) { FUrl = value; }
    // The point lies inside, edges included.
    bool isHit(int32_t X, int32_t Y) const
    {
        return FLeft <= X && X <= FLeft + FWidth && FTop <= Y && Y <= FTop + FHeight;
    }

private:
    int32_t FLeft;
    int32_t FTop;
    int32_t FWidth;
    int32_t FHeight;
    // Fid: -1 for a link; for a hover area the HTML entry it highlights.
    int32_t Fid;
    // FUrl: the link target; empty for a hover area.
    QString FUrl;
};

/* An info window.

   Its height follows its content: every Update and Draw measures the content
   again (the measure is cached by content, width, scale, close box, flags and
   direction, and kept only when every picture of the content was there).
   The hot spots live from one Draw to the next. Pictures missing from the
   image pool are shown by placeholder markers in the private group
   "_infowindow_<id>", made in the set on first need and left there when the
   window goes. */
class TQVShapeInfoWindow : public TQVShape {
public:
    explicit TQVShapeInfoWindow(TQVShapeList* owner = nullptr);
    ~TQVShapeInfoWindow() override;
    QString ClassName() const override { return QStringLiteral("TQVShapeInfoWindow"); }
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsInfoWindow;
        return true;
    }

    void SaveStyle() override;
    void RestoreStyle() override;
    void setVisible(bool value) override;
    void setZIndex(int32_t value) override;
    void Update() override;
    void setWidth(int32_t value) override;
    // The stored width times the world's screen scale; the height is not scaled.
    int32_t getWidth() const override;
    void Draw() override;
    // True when the click hit the close box or a link (the click is consumed).
    bool HandleClick(int32_t x, int32_t y) override;
    bool IsHover(int32_t iX, int32_t iY) override;
    bool isHit(int32_t _x, int32_t _y) override;
    bool ShowOnMap(bool isMoving) override;
    void getBounds() override;

    const QString& Content() const { return FContent; }
    void setContent(const QString& value);
    TInfoWindowStyle Style() const { return FInfoWindowStyle; }
    void setStyle(TInfoWindowStyle value);
    bool CloseButton() const { return FCloseButton; }
    void setCloseButton(bool value);
    bool BDRightToLeft() const { return FBDRightToLeft; }
    void setBDRightToLeft(bool value);
    bool ContentCenter() const { return FczkFlags == 2; }
    void setContentCenter(bool value);
    // Renderer flags (2: centred).
    uint32_t Flags() const { return FczkFlags; }

    // Measures the content; the height becomes its bottom + 30 (+ 20 with
    // the close box).
    void RecalcHeight();
    // The area receiver of the renderer.
    void AddHotSpot(int32_t x, int32_t y, int32_t l, int32_t h, int32_t id, const QString& anchor);
    // The picture provider of the renderer.
    void GetDrawGraphic(const QString& Filename, QImage& gfx, int32_t x, int32_t y, int32_t& l, int32_t& h);

    int32_t HotSpotCount() const { return int32_t(FHotSpots.size()); }
    const TqvHotSpot* HotSpot(int32_t index) const { return FHotSpots.at(size_t(index)).get(); }
    // The pointer state kept by isHit.
    bool HitCloseButton() const { return FHitCloseButton; }
    int32_t HitHotSpot() const { return FHitHotSPot; }
    int32_t HitId() const { return FHitId; }
    // Screen size of the close box's side (14 at scale 1, scaled with it).
    int32_t CloseBoxSide() const;
    // The private group's name.
    QString PrivateGroupName() const { return QStringLiteral("_infowindow_") + QString::number(_id); }
    // Layouts actually run by the renderer to measure (for tests of the cache).
    int32_t MeasureCount() const { return FMeasureCount; }

protected:
    TPoint AnchorOffset() const override;

private:
    // The private group; made in the set when create is set, else nil while absent.
    TQVShapeGroupHost* PrivateGroup(bool create) const;
    void PlaceBox();
    double ScreenScale() const;
    bool InCloseBox(int32_t x, int32_t y) const;
    QString OriginalTarget(const QString& anchor) const;

    // FBDRightToLeft: content in right-to-left word order.
    bool FBDRightToLeft = false;
    std::vector<std::unique_ptr<TqvHotSpot>> FHotSpots;
    // FczkFlags: renderer flags, 2 when the content is centred.
    uint32_t FczkFlags = 0;
    // FHitId: id of the hot spot under the pointer (its hover entry), -1 none.
    int32_t FHitId = -1;
    // FHitHotSPot: index of the hot spot under the pointer, -1 none.
    int32_t FHitHotSPot = -1;
    // FHitCloseButton: the pointer is over the close box.
    bool FHitCloseButton = false;
    bool FCloseButton = true;
    QString FContent;
    TInfoWindowStyle FInfoWindowStyle = iwsRoundRect;
    // The cached measure: its key and the content bottom it gave.
    QString FMeasureKey;
    int32_t FMeasureBottom = 0;
    // FMeasureMissing: a picture was missing during the last measure.
    bool FMeasureMissing = false;
    int32_t FMeasureCount = 0;
};
