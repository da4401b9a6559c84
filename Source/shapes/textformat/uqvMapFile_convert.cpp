// The real importers as the default converters of the file kinds, and the
// abort flag a loader worker lends to the conversion on its thread.
#include "uqvMapFile.h"

#include "uqvMapGPXParser.h"
#include "uqvMapGeoJSonParser.h"
#include "uqvMapKMLParser.h"

namespace {

// The abort flag of the worker converting on this thread.
thread_local const std::atomic<bool>* CurrentAbort = nullptr;

bool AbortRaised() { return CurrentAbort && CurrentAbort->load(); }

} // namespace

TShapesConversionAbortScope::TShapesConversionAbortScope(const std::atomic<bool>* flag) { CurrentAbort = flag; }

TShapesConversionAbortScope::~TShapesConversionAbortScope() { CurrentAbort = nullptr; }

const std::atomic<bool>* ShapesConversionAbortFlag() { return CurrentAbort; }

// The real importers. Each GPX conversion uses an importer of its own; KML
// conversions share the process's importer one after the other (its styles
// carry over), each document starting from a clean reading state.
bool DefaultShapesConverter(TQVMapFileKind kind, const QString& text, const QString& baseDir, QString& shapesText)
{
    QString result;
    switch (kind) {
    case mfkGpx:
        result = GPXStrToQVMap(text, CurrentAbort);
        break;
    case mfkKml:
        result = KMLStrToQVMap(text, baseDir, CurrentAbort);
        break;
    case mfkGeoJSON:
        result = GeoJSONStrToQVMap(text, CurrentAbort);
        break;
    default:
        return false;
    }
    if (AbortRaised())
        return false;
    shapesText = result;
    return true;
}
