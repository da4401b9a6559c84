// The application end to end: the built program in a real X session (run
// under xvfb-run by tools/e2e_app.sh) against the loopback tile host, driven
// with xdotool like a person would, each step screenshot into the output
// folder and checked by pixel probes.
//
//   vostrel_e2e <Vostrel> <output folder>
//
// Steps: the start view of vector tiles; a click on a building opens an info
// window; a long click adds the red car; a right click on the car pans the map
// to it; the car drives off; after a drag, a right click on the map centres it
// on the car again; 20 s of the car driving (CPU under a tenth of a core,
// every screenshot a whole frame); the check box on (raster base, vector
// overlay), off, and on again with the raster tiles from the disk cache.
// Every wait watches for what the step should show, with a watchdog. Exit 0
// when every step passed; the list of steps is also in e2e.txt.
#include "e2e_tiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTextStream>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <unistd.h>

namespace {

constexpr double StartLat = 48.8534081540005;
constexpr double StartLng = 2.34879851100044;
constexpr int StartZoom = 18;
constexpr int WindowW = 640;
constexpr int WindowH = 480;
// Where probes and clicks go: clear of the label (top right) and of the
// check box (bottom left), with room for the car to drive.
const QRect SafeArea(90, 100, 460, 300);
// The check box's box, in the window.
const QPoint CheckBoxPoint(17, 465);
constexpr int StepWatchdogMs = 10000;
// A switch of base layer reads a new server's tiles from disk and builds the
// overlay's vector groups on a worker: on a loaded machine that takes longer.
constexpr int SwitchWatchdogMs = 30000;
// How long the car is watched driving.
constexpr int DriveMs = 20000;

using Probe = std::function<bool(const QImage&)>;

double Distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

bool Near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The car's body colour: a strong red that neither the style sheet's default
// colours nor the tiles use.
bool CarRed(QColor c) { return c.red() > 170 && c.green() < 70 && c.blue() < 70; }

int Count(const QImage& image, const std::function<bool(QColor)>& match, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += match(image.pixelColor(x, y));
    return n;
}

// The middle of the pixels that match, when at least minimum do.
std::optional<QPointF> Centroid(const QImage& image, const std::function<bool(QColor)>& match, int minimum)
{
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (match(image.pixelColor(x, y))) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n < minimum)
        return std::nullopt;
    return QPointF(sx / n, sy / n);
}

// A point of the safe area whose 17 x 17 neighbourhood is all of colour,
// at least minDistance from every point of away.
std::optional<QPoint> PlainSpot(const QImage& image, QColor colour, const QList<QPointF>& away, double minDistance)
{
    for (int y = SafeArea.top(); y <= SafeArea.bottom(); y += 6)
        for (int x = SafeArea.left(); x <= SafeArea.right(); x += 6) {
            bool far = true;
            for (const QPointF& p : away)
                far = far && Distance(p, QPointF(x, y)) >= minDistance;
            if (!far)
                continue;
            if (Count(
                    image, [&](QColor c) { return Near(c, colour, 6); }, QRect(x - 8, y - 8, 17, 17))
                == 17 * 17)
                return QPoint(x, y);
        }
    return std::nullopt;
}

class E2eRun {
public:
    E2eRun(QString program, QString outDir)
        : FProgram(std::move(program))
        , FOutDir(std::move(outDir))
    {
    }
    ~E2eRun()
    {
        if (FApp.state() != QProcess::NotRunning) {
            FApp.terminate();
            if (!FApp.waitForFinished(5000)) {
                FApp.kill();
                FApp.waitForFinished(5000);
            }
        }
    }
    E2eRun(const E2eRun&) = delete;
    E2eRun& operator=(const E2eRun&) = delete;

    int Run();

private:
    bool Start();
    bool Steps();
    // Records a step's outcome; false when it failed.
    bool Check(bool ok, const QString& what);
    // Runs xdotool with args; its standard output in out.
    bool Xdotool(const QStringList& args, QByteArray* out = nullptr);
    QImage Shot();
    // Screenshots until probe holds or the watchdog ends; the last one in shot.
    bool WaitFor(const Probe& probe, QImage& shot, int limitMs = StepWatchdogMs);
    bool WaitForOutput(const QByteArray& text, int limitMs);
    void Save(const QImage& shot, const QString& name);
    void Pause(int ms);
    // CPU time (user + system) the application used so far, seconds.
    double CpuSeconds() const;
    // Moves the pointer to p of the window and waits until the X server has
    // it there, then long enough for the map to take the move (it takes one
    // move per 20 ms), so that a press that follows lands at p on what is
    // under p. (xdotool's own "--sync" waits for ever when the pointer is
    // there already.)
    bool PointTo(QPointF p);

    QString FProgram;
    QString FOutDir;
    E2eTileHost FHost;
    QProcess FApp;
    QByteArray FAppOutput;
    QRect FWindow;
    QStringList FReport;
    bool FOk = true;
};

bool E2eRun::Check(bool ok, const QString& what)
{
    const QString line = (ok ? QStringLiteral("ok      ") : QStringLiteral("FAILED  ")) + what;
    FReport << line;
    std::fprintf(stderr, "%s\n", qPrintable(line));
    FOk = FOk && ok;
    return ok;
}

bool E2eRun::Xdotool(const QStringList& args, QByteArray* out)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForFinished(StepWatchdogMs)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    if (out)
        *out = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool E2eRun::PointTo(QPointF p)
{
    const QPoint to(FWindow.x() + qRound(p.x()), FWindow.y() + qRound(p.y()));
    if (!Xdotool({ QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()) }))
        return false;
    QElapsedTimer watchdog;
    watchdog.start();
    for (;;) {
        QByteArray where;
        Xdotool({ QStringLiteral("getmouselocation"), QStringLiteral("--shell") }, &where);
        if (where.contains("X=" + QByteArray::number(to.x()) + '\n')
            && where.contains("Y=" + QByteArray::number(to.y()) + '\n'))
            break;
        if (watchdog.elapsed() > StepWatchdogMs)
            return false;
    }
    Pause(60);
    return true;
}

QImage E2eRun::Shot()
{
    const QPixmap root = QGuiApplication::primaryScreen()->grabWindow(0);
    return root.copy(FWindow).toImage().convertToFormat(QImage::Format_RGB32);
}

double E2eRun::CpuSeconds() const
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(FApp.processId()));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's closing parenthesis; utime and stime
    // are the 14th and 15th of the whole line.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

void E2eRun::Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool E2eRun::WaitFor(const Probe& probe, QImage& shot, int limitMs)
{
    QElapsedTimer watchdog;
    watchdog.start();
    for (;;) {
        shot = Shot();
        if (probe(shot))
            return true;
        if (watchdog.elapsed() > limitMs || FApp.state() == QProcess::NotRunning)
            return false;
        Pause(40); // the next frame; the app's output is read meanwhile
    }
}

bool E2eRun::WaitForOutput(const QByteArray& text, int limitMs)
{
    QElapsedTimer watchdog;
    watchdog.start();
    while (!FAppOutput.contains(text)) {
        if (watchdog.elapsed() > limitMs || FApp.state() == QProcess::NotRunning)
            return false;
        FApp.waitForReadyRead(200);
        FAppOutput += FApp.readAll();
    }
    return true;
}

void E2eRun::Save(const QImage& shot, const QString& name)
{
    const QString file = QDir(FOutDir).filePath(name);
    Check(shot.save(file), QStringLiteral("screenshot ") + file);
}

bool E2eRun::Start()
{
    if (!Check(!FHost.BaseUrl().isEmpty(), QStringLiteral("loopback tile host at ") + FHost.BaseUrl()))
        return false;
    // A copy of the program in a fresh folder: its disk cache ("cache"
    // beside it) starts empty every run.
    const QString bin = QDir(FOutDir).filePath(QStringLiteral("bin"));
    QDir(bin).removeRecursively();
    QDir().mkpath(bin);
    const QString program = QDir(bin).filePath(QStringLiteral("Vostrel"));
    if (!Check(QFile::copy(FProgram, program), QStringLiteral("copy of ") + FProgram))
        return false;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
        qEnvironmentVariable("QV_E2E_LOGGING_RULES", QStringLiteral("qv.app.info=true")));
    // Every host the application may ask is the loopback host.
    for (const char* name : { "QV_OSM_HOST", "QV_MAPQUEST_HOST", "QV_CLOUDMADE_HOST", "QV_OPENCYCLEMAP_HOST",
             "QV_OPNV_HOST", "QV_ARCGIS_HOST", "QV_HERE_HOST", "QV_VECTORMAPZEN_HOST", "QV_BING_REST_HOST",
             "QV_MAPQUEST_SERVICES_HOST", "QV_XAPI_HOST", "QV_XAPI_MAPQUEST_HOST", "QV_TRAFFIC_ICON_HOST",
             "QV_ARCGIS_GEOCODE_HOST", "QV_PHOTOS_HOST" })
        env.insert(QString::fromLatin1(name), FHost.BaseUrl());
    FApp.setProcessEnvironment(env);
    FApp.setProcessChannelMode(QProcess::MergedChannels);
    FApp.start(program, {});
    if (!Check(FApp.waitForStarted(StepWatchdogMs), QStringLiteral("application started")))
        return false;

    QByteArray found;
    if (!Check(Xdotool({ QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("^Form1$") },
                   &found),
            QStringLiteral("window \"Form1\" shown")))
        return false;
    const QString id = QString::fromLatin1(found).split(QLatin1Char('\n')).first().trimmed();
    QByteArray geometry;
    Xdotool({ QStringLiteral("windowmove"), id, QStringLiteral("0"), QStringLiteral("0") });
    Xdotool({ QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id }, &geometry);
    int x = 0, y = 0, w = 0, h = 0;
    for (const QByteArray& line : geometry.split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() != 2)
            continue;
        (kv[0] == "X" ? x : kv[0] == "Y" ? y : kv[0] == "WIDTH" ? w : kv[0] == "HEIGHT" ? h : x) = kv[1].toInt();
    }
    FWindow = QRect(x, y, w, h);
    return Check(
        w == WindowW && h == WindowH, QStringLiteral("window at %1,%2 of %3 x %4").arg(x).arg(y).arg(w).arg(h));
}

bool E2eRun::Steps()
{
    const E2eView view { StartLat, StartLng, StartZoom, WindowW, WindowH };
    const QPointF middle(WindowW / 2.0, WindowH / 2.0);
    // A building near the middle, and a bare spot between buildings far from
    // it and from the middle (where the car goes).
    QPointF building(-1000, -1000), bare(middle);
    for (int tx = view.CentreTileX() - 2; tx <= view.CentreTileX() + 2; ++tx)
        for (int ty = view.CentreTileY() - 2; ty <= view.CentreTileY() + 2; ++ty) {
            const QPointF b = view.TilePoint(tx, ty, 0.5, 0.5);
            if (SafeArea.contains(b.toPoint()) && Distance(b, middle) < Distance(building, middle))
                building = b;
        }
    auto bareScore = [&](QPointF p) { return std::min(Distance(p, building), Distance(p, middle)); };
    for (int tx = view.CentreTileX() - 2; tx <= view.CentreTileX() + 2; ++tx)
        for (int ty = view.CentreTileY() - 2; ty <= view.CentreTileY() + 2; ++ty) {
            const QPointF g = view.TilePoint(tx, ty, 0.1, 0.9);
            if (SafeArea.adjusted(0, 48, 0, 0).contains(g.toPoint()) && bareScore(g) > bareScore(bare))
                bare = g;
        }

    // 1. The start view: vector tiles drawn, buildings apart from the ground.
    Check(WaitForOutput("view complete", 20000), QStringLiteral("the label reached 100 % (\"view complete\")"));
    QImage shot;
    const bool start = WaitFor(
        [&](const QImage& s) { return !Near(s.pixelColor(building.toPoint()), s.pixelColor(bare.toPoint()), 12); },
        shot);
    Save(shot, QStringLiteral("01_start.png"));
    if (!Check(start,
            QStringLiteral("start view: a building at %1,%2 over the ground at %3,%4")
                .arg(building.x())
                .arg(building.y())
                .arg(bare.x())
                .arg(bare.y())))
        return false;
    const QColor ground = shot.pixelColor(bare.toPoint());
    const int startRed = Count(shot, CarRed);
    auto white = [](QColor c) { return c.red() >= 250 && c.green() >= 250 && c.blue() >= 250; };
    const QRect aboveBuilding(qRound(building.x()) - 160, qRound(building.y()) - 220, 320, 220);
    const int startWhite = Count(shot, white, aboveBuilding);

    // 2. A click on the building: an info window of its tags above it.
    PointTo(building);
    Xdotool({ QStringLiteral("click"), QStringLiteral("1") });
    const bool info
        = WaitFor([&](const QImage& s) { return Count(s, white, aboveBuilding) > startWhite + 1500; }, shot);
    Save(shot, QStringLiteral("02_shape_click_info_window.png"));
    Check(info, QStringLiteral("click on a building: the info window's white frame above it"));

    // 3. A long click on the ground: the red car appears there.
    Pause(600); // apart from the click before, so the two are no double click
    PointTo(bare);
    Xdotool({ QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"), QStringLiteral("0.7"),
        QStringLiteral("mouseup"), QStringLiteral("1") });
    const QRect carBox(qRound(bare.x()) - 60, qRound(bare.y()) - 84, 120, 120);
    const bool car = WaitFor([&](const QImage& s) { return Count(s, CarRed, carBox) > startRed + 150; }, shot);
    Save(shot, QStringLiteral("03_long_click_car.png"));
    if (!Check(car, QStringLiteral("long click: the red car at the click")))
        return false;

    // 4. At once, while it is still near the click, a right click on the
    // car: the map pans to it, so it drives on from the middle.
    shot = Shot();
    const auto carNow = Centroid(shot, CarRed, 150);
    if (!Check(carNow.has_value(), QStringLiteral("the car is still in the window")))
        return false;
    const double offBefore = Distance(*carNow, middle);
    PointTo(*carNow);
    Xdotool({ QStringLiteral("click"), QStringLiteral("3") });
    const bool panned = WaitFor(
        [&](const QImage& s) {
            const auto c = Centroid(s, CarRed, 150);
            return c && Distance(*c, middle) < 70;
        },
        shot);
    Save(shot, QStringLiteral("04_right_click_car_pans.png"));
    if (!Check(panned,
            QStringLiteral("right click on the car: the map pans to it (from %1 pixels off the middle)")
                .arg(qRound(offBefore))))
        return false;

    // 5. The car drives off.
    const QPointF carAt = *Centroid(shot, CarRed, 150);
    const bool moved = WaitFor(
        [&](const QImage& s) {
            const auto c = Centroid(s, CarRed, 150);
            return c && Distance(*c, carAt) > 25;
        },
        shot);
    Save(shot, QStringLiteral("05_car_moved.png"));
    if (!Check(moved, QStringLiteral("the car drove more than 25 pixels")))
        return false;

    // 6. The map dragged away, then a right click on the ground: the map
    // centres on the car again.
    auto carPoints = [&](const QImage& s) {
        QList<QPointF> away { middle };
        if (const auto c = Centroid(s, CarRed, 150))
            away << *c;
        return away;
    };
    const auto grip = PlainSpot(shot, ground, carPoints(shot), 90);
    if (!Check(grip.has_value(), QStringLiteral("a bare spot to drag the map by")))
        return false;
    PointTo(*grip);
    Xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") });
    // Towards the middle, so the pointer stays in the window.
    const QPointF by(grip->x() < middle.x() ? 150 : -150, grip->y() < middle.y() ? 100 : -100);
    for (int i = 1; i <= 8; ++i)
        PointTo(QPointF(*grip) + by * (i / 8.0));
    Xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    const bool away = WaitFor(
        [&](const QImage& s) {
            const auto c = Centroid(s, CarRed, 150);
            return c && Distance(*c, middle) > 120;
        },
        shot);
    if (!Check(away, QStringLiteral("drag: the car away from the middle")))
        return false;
    const auto spot = PlainSpot(shot, ground, carPoints(shot), 90);
    if (!Check(spot.has_value(), QStringLiteral("a bare spot to right-click")))
        return false;
    PointTo(*spot);
    Xdotool({ QStringLiteral("click"), QStringLiteral("3") });
    const bool centred = WaitFor(
        [&](const QImage& s) {
            const auto c = Centroid(s, CarRed, 150);
            return c && Distance(*c, middle) < 70;
        },
        shot);
    Save(shot, QStringLiteral("06_right_click_map_centres.png"));
    Check(centred, QStringLiteral("right click on the map: centred on the car"));

    // The buildings' beige, on the grey ground or blended over the green.
    auto buildings = [](QColor c) { return c.red() > c.blue() + 15 && c.green() > c.blue() + 10; };

    // 7. The car drives 20 s: the program stays under a tenth of a core,
    // and every screenshot meanwhile is a whole frame (the buildings drawn).
    {
        const double before = CpuSeconds();
        QElapsedTimer drive;
        drive.start();
        int shots = 0, whole = 0;
        while (drive.elapsed() < DriveMs) {
            const QImage s = Shot();
            ++shots;
            whole += Count(s, buildings, SafeArea) > 3000;
            if (shots == 1)
                Save(s, QStringLiteral("07_drive.png"));
            Pause(500);
        }
        const double core = (CpuSeconds() - before) / (drive.elapsed() / 1000.0);
        Check(core < 0.10, QStringLiteral("20 s of the car driving: %1 % of a core").arg(core * 100, 0, 'f', 1));
        Check(whole == shots,
            QStringLiteral("every screenshot of the drive a whole frame (%1 of %2)").arg(whole).arg(shots));
    }

    // 8. The check box on: the raster base under the vector overlay; off:
    // the vector base alone; on again: the raster tiles come from the disk
    // cache (the host is asked for none).
    auto raster = [](QColor c) { return Near(c, QColor(E2eRasterRed, E2eRasterGreen, E2eRasterBlue), 4); };
    int rasterAsked = 0;
    const int vectorAsked = FHost.VectorTiles();
    for (int toggle = 1; toggle <= 3; ++toggle) {
        const bool on = toggle != 2;
        if (toggle == 3)
            rasterAsked = FHost.RasterTiles();
        Pause(600); // apart from the click before, so the two are no double click
        PointTo(CheckBoxPoint);
        Xdotool({ QStringLiteral("click"), QStringLiteral("1") });
        const Probe shows = [&](const QImage& s) {
            const int ground = Count(s, raster, SafeArea);
            // Buildings cover 16 % of a tile; the car and the info window
            // some more.
            return (on ? ground > SafeArea.width() * SafeArea.height() * 6 / 10 : ground == 0)
                && Count(s, buildings, SafeArea) > 3000;
        };
        // The buildings first seen may be the old layer's, until its groups
        // are emptied: the switch holds when they are there again a moment
        // later.
        bool switched = WaitFor(shows, shot, SwitchWatchdogMs);
        if (switched) {
            Pause(1500);
            switched = WaitFor(shows, shot, SwitchWatchdogMs);
        }
        Save(shot,
            QStringLiteral("%1_check_box_%2.png").arg(7 + toggle, 2, 10, QLatin1Char('0')).arg(on ? "on" : "off"));
        const QString what = on ? QStringLiteral("check box on: raster ground with the vector buildings over it")
                                : QStringLiteral("check box off again: the vector base alone, no raster ground");
        Check(switched, what);
    }
    Check(FHost.RasterTiles() == rasterAsked,
        QStringLiteral("check box on again: the raster tiles read from the disk cache (%1 asked of the host)")
            .arg(FHost.RasterTiles() - rasterAsked));
    // The overlay and the vector base read each other's files.
    Check(FHost.VectorTiles() == vectorAsked,
        QStringLiteral("check box on, off and on: the vector tiles read from the disk cache (%1 asked of the host)")
            .arg(FHost.VectorTiles() - vectorAsked));
    return true;
}

int E2eRun::Run()
{
    QDir(FOutDir).removeRecursively();
    QDir().mkpath(FOutDir);
    if (Start())
        Steps();
    Check(FApp.state() == QProcess::Running, QStringLiteral("the application still runs at the end"));
    FReport << QStringLiteral("tiles served: %1 vector, %2 raster").arg(FHost.VectorTiles()).arg(FHost.RasterTiles());
    FAppOutput += FApp.readAll();
    QFile report(QDir(FOutDir).filePath(QStringLiteral("e2e.txt")));
    if (report.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream out(&report);
        out << FReport.join(QLatin1Char('\n')) << "\n\napplication output:\n" << QString::fromLocal8Bit(FAppOutput);
    }
    return FOk ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // This driver is an X client too: it reads the screen.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vostrel_e2e <Vostrel> <output folder>\n");
        return 2;
    }
    E2eRun run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    return run.Run();
}
