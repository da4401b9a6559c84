// The main window: a single window filled by the map control, with the label
// of the drawn share of tiles in the top-right corner and the base-layer check
// box in the bottom-left corner.
//
// Creating the window builds its stored layout (the controls and the map's
// settings), then runs the map's Loaded step, then FormCreate, which applies
// the application's settings (cache folder, vector-tile service and key,
// start view, zoom range, z-order of the default group, no coasting, shape
// budget).
#pragma once

#include "qvTypes.h"
#include "uqvMapUtil_http.h"

#include <QLoggingCategory>
#include <QString>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class RAVEvezorOvo;
class TQVCanvas;
class TQVShape;

// The application's messages ("qv.app").
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// Key of the vector-tile service (environment: QV_VECTORMAPZEN_KEY).
extern TSharedText AppVectorMapZenKey;

// The disk-cache folder of the application: "cache" beside the executable,
// or, when that folder cannot be created or written, the user's cache folder.
// Empty only when neither can be used.
QString AppCacheFolder();

class TForm1 : public QWidget, public TObject {
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The window's controls, in the order of the stored layout.
    RAVEvezorOvo* map = nullptr;
    QLabel* TilesLoading = nullptr;
    QFrame* Panel1 = nullptr;
    // The style resource of the window (a Qt style sheet).
    QString StyleBook1;
    // Not visible; nothing reads it.
    QPlainTextEdit* styles = nullptr;
    QCheckBox* CheckBox1 = nullptr;

    // The window's creation handler: the application's settings.
    void FormCreate(TObject* Sender);
    // The map's shapes-paint event: the label shows the drawn share of the
    // requested tile slots and the zoom ("100%-18"; "0%-18" when no slot was
    // requested).
    void mapMapPaint(TObject* Sender, TQVCanvas* Canvas);
    // The check box: the vector-tile base layer (unchecked), or the raster
    // OpenStreetMap base with the vector tiles as an overlay (checked). Every
    // overlay goes first, so any number of toggles leaves one base layer and
    // at most one overlay.
    void CheckBox1Change(TObject* Sender);
    // The map's long click: a car marker at the position that drives off at
    // 50 km/h in a random direction from 90 to 359 degrees, turned to where
    // it drives.
    void mapMapClick(TObject* Sender, double Lat, double Lng);
    // The map's shape click: info window 0 of the default group shows the
    // shape's property lines at the shape, and the default group goes above
    // every other group.
    void mapShapeClick(TObject* Sender, TQVShape* Shape);
    // The map's right click: the map centres on the first marker of the
    // default group, when there is one.
    void mapMapRightClick(TObject* Sender, double Lat, double Lng);
    // The map's shape right click: a marker that is not a vector-tile feature
    // asks the map to pan to it.
    void mapShapeRightClick(TObject* Sender, TQVShape* Shape);
    // The map's shape long click: a car (a marker of the default group) is
    // removed, as a long click elsewhere adds one; other shapes are left
    // alone (a long click on a vector-tile feature still adds a car).
    void mapShapeLongClick(TObject* Sender, TQVShape* Shape);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Builds the controls and sets the stored settings.
    void CreateLayout();
    // Keeps the anchored controls at their distance from the edges.
    void ApplyAnchors();

    // Told once each (see lcApp).
    bool FFirstFrameReported = false;
    bool FViewCompleteReported = false;
};

// The car marker's picture: a 48 x 48 PNG of a red car seen from above, its
// front to the north, as a "data:image/png;base64," name. Drawn once.
const QString& CarPictureName();

// The label text for drawn / requested tile slots at a zoom.
QString TilesLoadingText(int32_t DrawTiles, int32_t RequestTiles, int32_t Zoom);
