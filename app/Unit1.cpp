/*
 * Builds and runs the main window. The constructor first creates the map control, a label panel in
 * the top-right corner and a check box in the bottom-left corner, and stores the map's settings.
 * It then runs the map's Loaded step, then FormCreate. Each resize moves the two corner controls
 * back to their fixed margins. Every shapes paint rewrites the label from the map's drawn and
 * requested tile counts and logs two info messages, each at most once per window.
 */
#include "Unit1.h"

#include "qvLog.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTemporaryFile>

// The vector-tile service's fixed key prefix followed by the application's
// seven characters.
constinit TSharedText AppVectorMapZenKey("mapzen-Tz_4kPn", "QV_VECTORMAPZEN_KEY");

// The application's own messages. At info level (rule "qv.app.info=true") it
// tells when the first frame was drawn and when the label first reached
// 100 %: the start benchmark and the end-to-end run read them.
Q_LOGGING_CATEGORY(lcApp, "qv.app", QtWarningMsg)

namespace {
// Stored layout of the window.
constexpr int32_t ClientWidth = 640;
constexpr int32_t ClientHeight = 480;
// Panel1: anchored top and right, at (560, 8), 72 x 33.
constexpr int32_t PanelRightMargin = ClientWidth - 560 - 72;
// The right margin above works out to 640 - 560 - 72 = 8 pixels, and ApplyAnchors keeps it when
// the map changes width.
constexpr int32_t PanelTop = 8;
constexpr int32_t PanelWidth = 72;
constexpr int32_t PanelHeight = 33;
// CheckBox1: anchored left and bottom, at (8, 456), 265 x 19.
constexpr int32_t CheckLeft = 8;
// 480 - 456 - 19 = 5 pixels between the check box's bottom edge and the window's bottom edge.
constexpr int32_t CheckBottomMargin = ClientHeight - 456 - 19;
constexpr int32_t CheckWidth = 265;
constexpr int32_t CheckHeight = 19;
// Start view of the application.
constexpr double StartLatitude = 48.8534081540005;
constexpr double StartLongitude = 2.34879851100044;
constexpr int32_t StartMinZoom = 16;
constexpr int32_t StartZoom = 18;
constexpr int32_t DefaultGroupZIndex = 100;
// Budget for drawing shapes on a map at rest (the component starts at 800).
constexpr int32_t AppDrawShapesTime = 750;

// The window's look: a dark, translucent box behind the white label text.
const char* const StyleSheet = "QFrame#Panel1 { background-color: rgba(32, 32, 32, 170); border-radius: 4px; }\n"
                               "QCheckBox#CheckBox1 { color: black; }\n";

// A folder we can create and write a file into.
bool UsableFolder(const QString& path)
{
    // mkpath also succeeds when the folder already exists, so only the probe shows that it can be
    // written: opening a QTemporaryFile creates a file there, and the file is removed when the
    // probe goes out of scope.
    if (path.isEmpty() || !QDir().mkpath(path))
        return false;
    QTemporaryFile probe(path + QStringLiteral("/.write-test-XXXXXX"));
    return probe.open();
}
} // namespace

QString AppCacheFolder()
{
    // Tried first, next to the executable; the user's cache location is used only when this folder
    // fails the probe.
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("cache"));
    if (UsableFolder(beside))
        return beside;
    const QString user = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (UsableFolder(user)) {
        WarnLimited(
            lcApp(), QStringLiteral("cache folder not writable, the user's cache folder used instead"), beside, user);
        return user;
    }
    WarnLimited(lcApp(), QStringLiteral("no writable cache folder, tiles are not kept on disk"), beside, user);
    return QString();
}

QString TilesLoadingText(int32_t DrawTiles, int32_t RequestTiles, int32_t Zoom)
{
    // The percentage is rounded, for example 7 drawn of 9 requested gives 77.8, shown as "78%-18"
    // at zoom 18. With no request the share is 0, which avoids dividing by zero; more drawn than
    // requested shows over 100.
    int32_t share = RequestTiles > 0 ? Round(double(DrawTiles) / RequestTiles * 100.0) : 0;
    return QString::number(share) + QStringLiteral("%-") + QString::number(Zoom);
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
{
    // CreateLayout must run first because it creates map; the application's settings in FormCreate
    // come after the map's Loaded step.
    CreateLayout();
    map->Loaded();
    FormCreate(this);
}

TForm1::~TForm1()
{
    // The map goes first, while the window's other controls still exist: its
    // last paint may still write the label.
    delete map;
    // Cleared so that the map checks in ApplyAnchors see it as gone, if they run during the rest
    // of the teardown.
    map = nullptr;
}

void TForm1::CreateLayout()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    resize(ClientWidth, ClientHeight);
    StyleBook1 = QString::fromLatin1(StyleSheet);
    setStyleSheet(StyleBook1);

    // The window is the map's parent, but the destructor deletes the map itself before Qt deletes
    // the remaining children.
    map = new RAVEvezorOvo(this);
    map->setObjectName(QStringLiteral("map"));
    map->SetTouchGestures(igZoom | igRotate | igDoubleTap);
    map->setHideShapesWhenZoom(false);
    map->setHideShapesWhenWaitingTile(false);
    map->setDblClickZoom(true);
    map->setMouseWheelZoom(true);
    map->setLatitude(43.232951);
    map->setLongitude(0.0780819999999949);
    map->setZoomScaleFactor(0);
    map->setDragRect(drNone);
    map->setDraggable(true);
    map->setLowTileServer(tsNone); // no low-resolution background
    map->setActive(true);
    map->OnMapLongClick = [this](TObject* Sender, double Lat, double Lng) { mapMapClick(Sender, Lat, Lng); };
    map->OnShapesPaint = [this](TObject* Sender, TQVCanvas* Canvas) { mapMapPaint(Sender, Canvas); };
    map->OnShapeClick = [this](TObject* Sender, TQVShape* Shape) { mapShapeClick(Sender, Shape); };
    map->OnMapRightClick = [this](TObject* Sender, double Lat, double Lng) { mapMapRightClick(Sender, Lat, Lng); };
    map->OnShapeRightClick = [this](TObject* Sender, TQVShape* Shape) { mapShapeRightClick(Sender, Shape); };
    map->OnShapLongeClick = [this](TObject* Sender, TQVShape* Shape) { mapShapeLongClick(Sender, Shape); };
    map->setAlign(alClient);
    map->SetSize(ClientWidth, ClientHeight);

    // Panel1 is a child of the map so that it sits over the tiles; its x is 640 - 8 - 72 = 560, in
    // the map's coordinates.
    Panel1 = new QFrame(map);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(ClientWidth - PanelRightMargin - PanelWidth, PanelTop, PanelWidth, PanelHeight);

    TilesLoading = new QLabel(Panel1);
    TilesLoading->setObjectName(QStringLiteral("TilesLoading"));
    TilesLoading->setGeometry(0, 0, PanelWidth, PanelHeight);
    TilesLoading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QPalette pal = TilesLoading->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    TilesLoading->setPalette(pal);
    TilesLoading->setStyleSheet(QStringLiteral("color: white;"));

    styles = new QPlainTextEdit(this);
    styles->setObjectName(QStringLiteral("styles"));
    styles->setVisible(false);

    // The check box is a child of the window rather than the map, so raise is needed to keep it
    // above its sibling, the map; its y is 480 - 5 - 19 = 456.
    CheckBox1 = new QCheckBox(QStringLiteral("OSM Base Layer"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(CheckLeft, ClientHeight - CheckBottomMargin - CheckHeight, CheckWidth, CheckHeight);
    CheckBox1->raise();
    // The toggled state is ignored here, so CheckBox1Change must read the check box itself.
    QObject::connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Change(this); });

    Panel1->show();
    TilesLoading->show();
    CheckBox1->show();
}

void TForm1::ApplyAnchors()
{
    // The panel's x comes from the map's width because the panel lives in the map; for a map 800
    // wide the panel moves to 800 - 8 - 72 = 720. The check box follows the window's height
    // instead.
    if (Panel1 && map)
        Panel1->move(map->width() - PanelRightMargin - PanelWidth, PanelTop);
    if (CheckBox1)
        CheckBox1->move(CheckLeft, height() - CheckBottomMargin - CheckHeight);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyAnchors();
}

void TForm1::FormCreate(TObject*)
{
    // An empty string is passed on when AppCacheFolder found no usable folder.
    map->setLocalCache(AppCacheFolder());
    map->setVectorMapZenKey(AppVectorMapZenKey.get());
    map->setTileServer(tsVectorMapZen);
    // The centre is set before the zoom range and the zoom; the start zoom 18 lies inside the
    // minimum of 16.
    map->setCenter(StartLatitude, StartLongitude);
    map->setMinZoom(StartMinZoom);
    map->setZoom(StartZoom);
    // The z-index is set only when the map returns a default group.
    if (TQVShapes* shapes = map->Shapes())
        shapes->setZIndex(DefaultGroupZIndex);
    map->setInertiaScroll(false);
    DrawShapesTime = AppDrawShapesTime;
}

void TForm1::mapMapPaint(TObject*, TQVCanvas*)
{
    // Both counts are read once, so the label and the completion test below use the same pair.
    const int32_t drawn = map->DrawTiles();
    const int32_t requested = map->RequestTiles();
    TilesLoading->setText(TilesLoadingText(drawn, requested, map->Zoom()));
    if (!FFirstFrameReported) {
        FFirstFrameReported = true;
        qCInfo(lcApp) << "first frame";
    }
    // Requiring a positive request keeps 0 drawn of 0 requested from counting as a complete view.
    if (!FViewCompleteReported && requested > 0 && drawn >= requested) {
        FViewCompleteReported = true;
        qCInfo(lcApp) << "view complete:" << drawn << "tiles";
    }
}
