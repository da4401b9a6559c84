// Map control: the map as text (the "[map]" view section before the set of
// groups' whole-map text), the GPX, KML and GeoJSON forms, and files.
#include "uqvNativeMapControl.h"

#include "qvLog.h"
#include "qvThreads.h"
#include "uqvMapFile.h"
#include "uqvMapUtil_threads.h"

#include <QPointer>

QString TNativeMapControl::toTxt() const
{
    if (!FShapesGroup)
        return {};
    TQVMapView view;
    view.Draggable = Draggable();
    view.Latitude = FView.Latitude;
    view.Longitude = FView.Longitude;
    view.Zoom = Zoom();
    view.ZoomScale = ZoomScaleFactor();
    view.TileServer = TileServer();
    // The whole-map text begins with its own CR LF.
    return MapSectionText(view) + FShapesGroup->ToTxt();
}

void TNativeMapControl::settoTxt(const QString& value)
{
    QV_ASSERT_MAIN_THREAD();
    if (!FShapesGroup)
        return;
    ReadMapFile(TQVMapDataFile(value));
}

bool TNativeMapControl::ReadMapFile(const TQVMapDataFile& file)
{
    // Asked from a handler of a read under way: refused whole, view
    // included.
    if (FShapesGroup->ReadingText()) {
        qCWarning(lcMap) << "a map text given while another is read was refused";
        return false;
    }
    // A text of shapes alone leaves the view as it is; a "[map]" section
    // sets every value of the view, its missing ones at their defaults.
    if (file.HasSection(QV_SECTION_MAP)) {
        const TQVMapView view = ReadMapSection(file);
        setTileServer(view.TileServer);
        SetCenterLatLng(TLatLng { view.Longitude, view.Latitude });
        setZoom(view.Zoom);
        setZoomScaleFactor(view.ZoomScale);
        setDraggable(view.Draggable);
    }
    // Last: the map may be gone when it returns.
    return FShapesGroup->ReadMapFile(file);
}

QString TNativeMapControl::toGpx() const { return FShapesGroup ? FShapesGroup->ToGpx() : QString(); }

void TNativeMapControl::settoGpx(const QString& value)
{
    QV_ASSERT_MAIN_THREAD();
    if (FShapesGroup)
        FShapesGroup->setToGpx(value);
}

QString TNativeMapControl::toKml() const { return FShapesGroup ? FShapesGroup->ToKml() : QString(); }

void TNativeMapControl::settoKml(const QString& value)
{
    QV_ASSERT_MAIN_THREAD();
    if (!FShapesGroup)
        return;
    FShapesGroup->setBaseDir(FServices.BaseDir);
    FShapesGroup->setToKml(value);
}

QString TNativeMapControl::toGeoJSon() const { return FShapesGroup ? FShapesGroup->ToGeoJSon() : QString(); }

void TNativeMapControl::settoGeoJSon(const QString& value)
{
    QV_ASSERT_MAIN_THREAD();
    if (FShapesGroup)
        FShapesGroup->setToGeoJSon(value);
}

// GPX, KML and GeoJSON take the set's roads into the default group; the
// component's own text is read here, "[map]" section included.
bool TNativeMapControl::LoadFromFile(const QString& Filename)
{
    QV_ASSERT_MAIN_THREAD();
    if (!FShapesGroup)
        return false;
    // Asked from a handler of a read under way.
    if (FShapesGroup->ReadingText()) {
        qCWarning(lcMap) << "loading" << NameForLog(Filename) << "was refused while another text is read";
        return false;
    }
    // The map may be deleted while its file is read or its records are
    // read (both serve events): nothing of it is touched then.
    const QPointer<TNativeMapControl> alive(this);
    if (MapFileKind(Filename) != mfkNative) {
        const bool loaded = FShapesGroup->LoadFromFile(Filename);
        if (!alive)
            return false;
        if (loaded)
            FServices.BaseDir = FShapesGroup->BaseDir();
        return loaded;
    }
    // Read and indexed on a thread of its own: the map keeps painting
    // meanwhile.
    QString baseDir;
    TQVMapDataFile file;
    bool read = false;
    qsizetype size = 0;
    RunOffMainThread([&] {
        QString text;
        read = LoadMapFileText(Filename, text, baseDir) && !QStringView(text).trimmed().isEmpty();
        size = text.size();
        if (read)
            file.setText(text);
    });
    if (!alive || !read)
        return false;
    FServices.BaseDir = baseDir;
    FShapesGroup->setBaseDir(baseDir);
    const bool loaded = ReadMapFile(file);
    // A big text is given back off the main thread: unmapping its pages
    // takes a while.
    constexpr qsizetype BigText = 16 << 20;
    if (size > BigText)
        RunOffMainThread([&file] { file.setText(QString()); });
    return loaded && alive;
}

// Each kind is written in the form its load reads back; a form that yields
// nothing writes no file.
bool TNativeMapControl::SaveToFile(const QString& Filename)
{
    // Asked from a handler of a read under way: the file would hold half
    // of what is being read.
    if (FShapesGroup && FShapesGroup->ReadingText()) {
        qCWarning(lcMap) << "saving" << Filename << "was refused while a text is read";
        return false;
    }
    QString text;
    switch (MapFileKind(Filename)) {
    case mfkGpx:
        text = toGpx();
        break;
    case mfkKml:
        text = toKml();
        break;
    case mfkGeoJSON:
        text = toGeoJSon();
        break;
    case mfkNative:
        text = toTxt();
        break;
    }
    if (QStringView(text).trimmed().isEmpty())
        return false;
    return SaveTextToFile(Filename, text);
}
