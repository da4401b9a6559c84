// The photo layer: the photos of the geotagged photo search shown as small
// picture markers in a group of their own ("_panoramio_").
//
// Lifecycle: the map control creates the layer on first use of one of its
// photo properties and frees it in its destructor (freeing the search client
// waits for a running search). While the group is visible, every end of a
// move searches the view's box; each answer adds a marker for every photo
// not shown yet (same picture name); markers go only through the base
// layer's limit, a change of display resolution or Clear.
#pragma once

#include "uqvNativeMapControl.h"
#include "uqvNativeMapControl_layers.h"
#include "uqvNativePanoramio.h"

#include <QString>
#include <memory>

// The data a photo marker owns (its Item).
class TQVPanoramioItem : public TObject {
public:
    QString OwnerId;
    QString OwnerName;
    QString PhotoDate;
    QString PhotoId;
    double Longitude = 0;
    double Latitude = 0;
    QString PhotoTitle;
    QString PhotoUrl;
    QString HtmlCopyright;
};

class TQVNativePanoramioLayer : public TQVNativeLayer {
public:
    // Markers of a photo: the picture's edge and anchor on a display of
    // scale above 1, and on the others.
    static constexpr int32_t HiResAnchor = 30;
    static constexpr int32_t LowResAnchor = 16;
    static constexpr TAlphaColor MarkerColor = 0xFF9F4000;

    TQVNativePanoramioLayer(TNativeMapControl* map, const QString& name);
    ~TQVNativePanoramioLayer() override;

    TQVNativePanoramio* Panoramio() const { return FPanoramio.get(); }
    // Tick of the last search started by an end of move.
    uint32_t LastPanoramioSearch() const { return FLastPanoramioSearch; }
    // Photo markers added from now on turn with the map.
    bool Rotation() const { return FRotation; }
    void setRotation(bool value) { FRotation = value; }

    // Showing the layer searches at once.
    void setVisible(bool value) override;

    // After new photos were added, while the layer is visible.
    TNotifyEvent OnPanoramio;
    // A photo marker was clicked (the sender is the map).
    TOnPanoramioClick OnPanoramioClick;

protected:
    void doMapEndMove(TObject* Sender) override;
    void doShapeClick(TObject* Sender) override;
    void doHiResChange(TObject* Sender) override;

private:
    // The client's completion: a marker for each new photo with a position.
    void AddPhotos(TObject* Sender);

    std::unique_ptr<TQVNativePanoramio> FPanoramio;
    uint32_t FLastPanoramioSearch = 0;
    bool FRotation = false;
};
