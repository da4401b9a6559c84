// The KML importer: styles, tag and text callbacks, passes and the shared
// importer. The writing step is in uqvMapKMLParser_write.cpp.
#include "uqvMapKMLParser.h"
#include "uqvMapKMLParser_records.h"

#include "qvMemory.h"
#include "qvtImport.h"

#include <QFileInfo>
#include <mutex>
#include <vector>

namespace {

bool Is(const QString& tag, QLatin1StringView name)
{
    return tag.size() == name.size() && tag.compare(name, Qt::CaseInsensitive) == 0;
}

const QString IdKey = QStringLiteral("id");
const QString AnonymousStyleId = QStringLiteral(" own style");

} // namespace

void TQVKmlStyle::Reset()
{
    Clear();
    NormalStyle.clear();
    HoverStyle.clear();
}

TQVKmlStyles::TQVKmlStyles()
    : TStringList(true)
{
    setSorted(true);
    setDuplicates(dupIgnore);
}

TQVKmlStyle* TQVKmlStyles::Style(const QString& id)
{
    int32_t index = 0;
    if (Find(id, index))
        return static_cast<TQVKmlStyle*>(Objects(index));
    auto* style = new TQVKmlStyle();
    AddObject(id, style);
    return style;
}

TQVMapKMLParser::TQVMapKMLParser()
    : FStyles(std::make_unique<TQVKmlStyles>())
{
}

TQVMapKMLParser::~TQVMapKMLParser() = default;

void TQVMapKMLParser::ResetDocument()
{
    FHoles.clear();
    FDefGroundOverlay = false;
    FDefStyle = false;
    FMultiGeometry = false;
    FFLagStyleMap.clear();
    FLastStyleUrl.clear();
    FStyleUrl.clear();
    FKey.clear();
    FStyle = nullptr;
    KType = ktNone;
    _KType = ktNone;
    KOverlay = koNone;
    FName.clear();
    FDescription.clear();
    FMarkers.clear();
    FLabels.clear();
    FLines.clear();
    FPolygones.clear();
    FLatLng.clear();
    _FLatLng.clear();
    FNorth.clear();
    FSouth.clear();
    FEast.clear();
    FWest.clear();
    FIconGroundOverlay.clear();
}

QString TQVMapKMLParser::Parse(const QString& text)
{
    ResetDocument();
    // The writing pass of a large document puts its records into buffers
    // reserved up front (address space only until written): they grow
    // without being moved and fill huge pages instead of faulting in one
    // small page at a time.
    // Its records of lines and polygons are made meanwhile on a thread of
    // their own, from the coordinate texts the pass hands over.
    const bool large = !FIgnoreRendu && size_t(text.size()) * sizeof(QChar) >= LargeBufferBytes;
    if (large) {
        for (QString* records : { &FMarkers, &FLabels, &FLines, &FPolygones })
            ReserveLargeText(*records, text.size());
    }
    // Stopped and joined however the pass ends, after the pass forgot it.
    const std::unique_ptr<TKmlRecordWriter> writer
        = large ? std::make_unique<TKmlRecordWriter>(FLines, FPolygones) : nullptr;
    struct TForget {
        TKmlRecordWriter*& Writer;
        ~TForget() { Writer = nullptr; }
    } forget { FRecordWriter };
    FRecordWriter = writer.get();
    setXml(text);
    // A document cut inside a geometry keeps what was read of it.
    if (KOverlay == koPolygonHole) {
        WriteShape();
        KOverlay = koPolygon;
        FLatLng = _FLatLng;
    }
    if (KOverlay != koNone)
        WriteShape();
    if (writer)
        writer->Finish();
    QString result = Result();
    // The shared importer keeps its styles, not a document's records.
    for (QString* records : { &FMarkers, &FLabels, &FLines, &FPolygones })
        *records = QString();
    return result;
}

QString TQVMapKMLParser::StrToQVMap(const QString& kmlValue)
{
    if (kmlValue.isEmpty())
        return QString();
    return Parse(kmlValue);
}

QString TQVMapKMLParser::LoadFileToQVMap(const QString& kmlFile)
{
    QString text;
    if (!ReadUtf8File(kmlFile, text))
        return QString();
    FBaseDirectory = QFileInfo(kmlFile).absolutePath() + QLatin1Char('/');
    return Parse(text);
}

QString TQVMapKMLParser::ConvertStr(const QString& kmlValue, const QString& baseFolder)
{
    FBaseDirectory = baseFolder;
    FIgnoreRendu = true;
    StrToQVMap(kmlValue);
    FIgnoreRendu = false;
    return StrToQVMap(kmlValue);
}

QString TQVMapKMLParser::ConvertFile(const QString& kmlFile)
{
    QString text;
    if (!ReadUtf8File(kmlFile, text))
        return QString();
    return ConvertStr(text, QFileInfo(kmlFile).absolutePath() + QLatin1Char('/'));
}

QString TQVMapKMLParser::Result()
{
    std::vector<TTextPiece> pieces;
    if (!FMarkers.isEmpty())
        pieces.insert(pieces.end(), { { u"[markers]" }, { QVLineBreak }, { {}, &FMarkers }, { QVLineBreak } });
    const struct {
        QString& Part;
        QStringView Header;
    } parts[] = { { FLines, u"[polylines]" }, { FPolygones, u"[polygones]" }, { FLabels, u"[labels]" } };
    for (const auto& p : parts) {
        if (!p.Part.isEmpty())
            pieces.insert(pieces.end(), { { QVLineBreak }, { p.Header }, { QVLineBreak }, { {}, &p.Part } });
    }
    // The records are not kept: the largest part lends its buffer.
    return JoinTextPieces(pieces);
}

void TQVMapKMLParser::DoTag()
{
    const QString& tag = NodeTag();
    if (tag.isEmpty())
        return;
    // The first matching row applies.
    if (Is(tag, QLatin1StringView("Style"))) {
        // A style with an id is defined (again: the old entry is emptied in
        // place, so the current style of a placemark read earlier stays
        // valid). Styles without an id are kept under ids no document can
        // name (ids hold no blank), emptied at each definition: a pair's own
        // style under its style map and key, so the pair refers to it; a
        // placemark's own style, without a style reference before it, under
        // one id of its own. After a reference, a style without an id adds
        // to the referred style.
        QString id = ParamValue(IdKey);
        bool fresh = !id.isEmpty();
        if (id.isEmpty() && !FFLagStyleMap.isEmpty()) {
            id = FFLagStyleMap + QLatin1Char(' ') + FKey;
            FStyleUrl = id;
            fresh = true;
        } else if (id.isEmpty() && FLastStyleUrl.isEmpty()) {
            id = AnonymousStyleId;
            fresh = true;
        } else if (id.isEmpty()) {
            id = FLastStyleUrl;
        }
        FStyle = FStyles->Style(id);
        if (fresh)
            FStyle->Reset();
        KType = ktStyle;
        FDefStyle = true;
    } else if (Is(tag, QLatin1StringView("Icon")) && KType == ktStyle) {
        KType = ktIcon;
    } else if (Is(tag, QLatin1StringView("href")) && (KType == ktIcon || FDefGroundOverlay)) {
        KType = ktHRefIcon;
    } else if (Is(tag, QLatin1StringView("MultiGeometry"))) {
        FMultiGeometry = true;
    } else if (Is(tag, QLatin1StringView("/MultiGeometry"))) {
        FMultiGeometry = false;
        FName.clear();
        FDescription.clear();
    } else if (Is(tag, QLatin1StringView("/href")) && KType == ktHRefIcon) {
        KType = ktIcon;
    } else if (Is(tag, QLatin1StringView("/icon"))) {
        if (!FDefGroundOverlay)
            KType = ktStyle;
    } else if (Is(tag, QLatin1StringView("GroundOverlay"))) {
        FDefGroundOverlay = true;
        FName.clear();
        FDescription.clear();
        FIconGroundOverlay.clear();
        FNorth.clear();
        FSouth.clear();
        FEast.clear();
        FWest.clear();
        KOverlay = koGroundOverlay;
    } else if (Is(tag, QLatin1StringView("color"))) {
        KType = KType == ktPoly ? ktFColor : ktColor;
    } else if (Is(tag, QLatin1StringView("/color"))) {
        KType = KType == ktFColor ? ktPoly : ktStyle;
    } else if (Is(tag, QLatin1StringView("scale"))) {
        KType = ktScale;
    } else if (Is(tag, QLatin1StringView("/scale"))) {
        KType = ktStyle;
    } else if (Is(tag, QLatin1StringView("north"))) {
        KType = ktNorth;
    } else if (Is(tag, QLatin1StringView("south"))) {
        KType = ktSouth;
    } else if (Is(tag, QLatin1StringView("east"))) {
        KType = ktEast;
    } else if (Is(tag, QLatin1StringView("west"))) {
        KType = ktWest;
    } else if (Is(tag, QLatin1StringView("/north")) || Is(tag, QLatin1StringView("/south"))
        || Is(tag, QLatin1StringView("/east")) || Is(tag, QLatin1StringView("/west"))) {
        // The box's texts end with their elements: the "rotation" that
        // follows "west" would otherwise become the west edge.
        KType = ktNone;
    } else if (Is(tag, QLatin1StringView("PolyStyle"))) {
        KType = ktPoly;
    } else if (Is(tag, QLatin1StringView("/PolyStyle"))) {
        KType = ktStyle;
    } else if (Is(tag, QLatin1StringView("width"))) {
        KType = ktWidth;
    } else if (Is(tag, QLatin1StringView("/width"))) {
        KType = ktStyle;
    } else if (Is(tag, QLatin1StringView("coordinates"))) {
        _KType = KType;
        KType = ktCoord;
    } else if (Is(tag, QLatin1StringView("/coordinates"))) {
        KType = _KType;
    } else if (Is(tag, QLatin1StringView("key"))) {
        _KType = KType;
        KType = ktKey;
    } else if (Is(tag, QLatin1StringView("styleUrl"))) {
        _KType = KType;
        KType = ktStyleUrl;
    } else if (Is(tag, QLatin1StringView("/style"))) {
        FDefStyle = false;
    } else if (Is(tag, QLatin1StringView("/styleUrl"))) {
        KType = _KType;
    } else if (Is(tag, QLatin1StringView("StyleMap"))) {
        FFLagStyleMap = ParamValue(IdKey);
        if (!FFLagStyleMap.isEmpty())
            FStyles->Style(FFLagStyleMap)->Reset();
    } else if (Is(tag, QLatin1StringView("/StyleMap"))) {
        FFLagStyleMap.clear();
    } else if (Is(tag, QLatin1StringView("/Pair"))) {
        if (!FStyleUrl.isEmpty() && !FFLagStyleMap.isEmpty()) {
            TQVKmlStyle* map = FStyles->Style(FFLagStyleMap);
            if (FKey == QLatin1String("normal"))
                map->NormalStyle = FStyleUrl;
            else
                map->HoverStyle = FStyleUrl;
        }
        FKey.clear();
        FStyleUrl.clear();
    } else if (Is(tag, QLatin1StringView("LineString"))) {
        KOverlay = koLine;
        FLatLng.clear();
    } else if (Is(tag, QLatin1StringView("outerBoundaryIs"))) {
        KOverlay = koPolygon;
        FLatLng.clear();
    } else if (Is(tag, QLatin1StringView("innerBoundaryIs"))) {
        KOverlay = koPolygonHole;
        _FLatLng = FLatLng;
        FLatLng.clear();
    } else if (Is(tag, QLatin1StringView("Point"))) {
        KOverlay = koMarker;
        FLatLng.clear();
    } else if (Is(tag, QLatin1StringView("/Placemark")) || Is(tag, QLatin1StringView("/Polygon"))
        || Is(tag, QLatin1StringView("/innerBoundaryIs")) || Is(tag, QLatin1StringView("/LineString"))
        || Is(tag, QLatin1StringView("/GroundOverlay")) || (FMultiGeometry && Is(tag, QLatin1StringView("/Point")))) {
        // Each point of a MultiGeometry is written at its end, not only the last one.
        WriteShape();
        if (KOverlay == koPolygonHole) {
            KOverlay = koPolygon;
            FLatLng = _FLatLng;
        } else {
            FHoles.clear();
            KOverlay = koNone;
        }
    } else if (Is(tag, QLatin1StringView("Name"))) {
        _KType = KType;
        KType = ktName;
        FName.clear();
    } else if (Is(tag, QLatin1StringView("/Name")) || Is(tag, QLatin1StringView("/description"))) {
        KType = _KType;
    } else if (Is(tag, QLatin1StringView("description"))) {
        _KType = KType;
        KType = ktDesc;
        FDescription.clear();
    } else if (Is(tag, QLatin1StringView("Placemark"))) {
        // A placemark starts without the name of the folder or document
        // around it, and without the style of the placemark before it: one
        // without a style of its own takes the default look.
        FName.clear();
        FDescription.clear();
        FStyle = nullptr;
        FLastStyleUrl.clear();
    }
}

bool TQVMapKMLParser::WantsText() const
{
    if (!FIgnoreRendu)
        return true;
    switch (KType) {
    case ktCoord:
    case ktName:
    case ktDesc:
    case ktNorth:
    case ktSouth:
    case ktEast:
    case ktWest:
        return false;
    default:
        return true;
    }
}

void TQVMapKMLParser::DoText()
{
    const QString text = NodeText();
    // Inside a style map only the pairs' keys and references count, and the
    // values of a pair's own style.
    if (!FFLagStyleMap.isEmpty() && !FDefStyle) {
        if (KType == ktStyleUrl) {
            FStyleUrl = text.startsWith(QLatin1Char('#')) ? text.mid(1) : text;
            FLastStyleUrl = FStyleUrl;
        } else if (KType == ktKey) {
            FKey = text;
        }
        return;
    }
    const bool recordStyle = FStyle && FDefStyle;
    switch (KType) {
    case ktStyleUrl:
        FLastStyleUrl = text.mid(1);
        FStyle = FStyles->Style(FLastStyleUrl);
        break;
    case ktHRefIcon:
        if (FDefGroundOverlay)
            FIconGroundOverlay = text;
        else if (recordStyle)
            FStyle->setIcon(text);
        break;
    case ktColor:
        if (recordStyle)
            FStyle->setColor(text);
        break;
    case ktFColor:
        if (recordStyle)
            FStyle->setFColor(text);
        break;
    case ktWidth:
        if (recordStyle)
            FStyle->setwidth(text);
        break;
    case ktScale:
        if (recordStyle)
            FStyle->setScale(text);
        break;
    case ktCoord:
        if (FLatLng.isEmpty())
            FLatLng = text;
        else
            FLatLng += QLatin1Char(' ') + text;
        break;
    case ktName:
        FName = text;
        break;
    case ktDesc:
        FDescription = text;
        break;
    case ktNorth:
        FNorth = text;
        break;
    case ktSouth:
        FSouth = text;
        break;
    case ktEast:
        FEast = text;
        break;
    case ktWest:
        FWest = text;
        break;
    default:
        break;
    }
}

namespace {

std::mutex& SharedKmlLock()
{
    static std::mutex lock;
    return lock;
}

TQVMapKMLParser& SharedKmlParser()
{
    static TQVMapKMLParser parser;
    return parser;
}

} // namespace

QString KMLStrToQVMap(const QString& text, const QString& baseFolder, const std::atomic<bool>* abort)
{
    const std::scoped_lock lock(SharedKmlLock());
    TQVMapKMLParser& parser = SharedKmlParser();
    parser.setAbortFlag(abort);
    QString result = parser.ConvertStr(text, baseFolder);
    parser.setAbortFlag(nullptr);
    if (abort && abort->load())
        result.clear();
    return result;
}

QString KMLFileToQVMap(const QString& fileName, const std::atomic<bool>* abort)
{
    const std::scoped_lock lock(SharedKmlLock());
    TQVMapKMLParser& parser = SharedKmlParser();
    parser.setAbortFlag(abort);
    QString result = parser.ConvertFile(fileName);
    parser.setAbortFlag(nullptr);
    if (abort && abort->load())
        result.clear();
    return result;
}
