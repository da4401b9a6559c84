// Record lines of points of interest and markers, and the list readers and
// writers built on them.
#include "uqvMapFile.h"

#include <algorithm>

namespace {

/* The fields a record reads and writes directly, reached through pointers
   to members named in a class derived from the shape base: readers set the
   fields without the setters' side effects (notifications, repaints), as
   a record describes a shape that is being made. */
struct ShapeFields : TQVShape {
    static constexpr auto W = &ShapeFields::FW;
    static constexpr auto H = &ShapeFields::FH;
    static constexpr auto Description = &ShapeFields::FDescription;
    static constexpr auto Properties = &ShapeFields::FProperties;
    static constexpr auto LenProperties = &ShapeFields::FLenProperties;
    static constexpr auto Address = &ShapeFields::FAddress;
    static constexpr auto Alt = &ShapeFields::FAlt;
    static constexpr auto ZIndex = &ShapeFields::FZindex;
    static constexpr auto Draggable = &ShapeFields::FDraggable;
    static constexpr auto Visible = &ShapeFields::FVisible;
    static constexpr auto Lat = &ShapeFields::FLat;
    static constexpr auto Lng = &ShapeFields::FLng;
    static constexpr auto Hint = &ShapeFields::FHint;
    static constexpr auto Opacity = &ShapeFields::FOpacity;
    static constexpr auto Rotation = &ShapeFields::FRotation;
    static constexpr auto Clickable = &ShapeFields::FClickable;
    static constexpr auto Color = &ShapeFields::FCOlor;
    static constexpr auto HoverColor = &ShapeFields::FHoverColor;
    static constexpr auto BorderColor = &ShapeFields::FBorderColor;
    static constexpr auto HoverBorder = &ShapeFields::FHoverBorder;
    static constexpr auto BorderSize = &ShapeFields::FBorderSize;
    static constexpr auto Clusterable = &ShapeFields::FClusterable;
    static constexpr auto PZoom = &ShapeFields::FPZoom;
    static constexpr auto RecomputeOrder = &ShapeFields::RecomputeOrder;
};

// Sides beyond this are bad input: no picture or figure is drawn larger.
constexpr int32_t MaxSide = 8192;
// A marker's picture is scaled at most this much.
constexpr double MaxScale = 100;
// A zoom no map takes: the cached world position is computed again.
constexpr uint8_t NoZoom = 100;

// Appends key=value; to a record.
void Put(QString& record, QLatin1String key, const QString& value)
{
    record += key;
    record += QLatin1Char('=');
    record += value;
    record += QLatin1Char(';');
}
void PutText(QString& record, QLatin1String key, const QString& value) { Put(record, key, MapFileEscape(value)); }
void PutBool(QString& record, QLatin1String key, bool value) { Put(record, key, BoolToText(value)); }
void PutInt(QString& record, QLatin1String key, int64_t value) { Put(record, key, QString::number(value)); }
void PutFloat(QString& record, QLatin1String key, double value) { Put(record, key, FloatToStrDot(value)); }
void PutColor(QString& record, QLatin1String key, TAlphaColor value) { Put(record, key, ColorToHTML(value)); }

// A colour read without alpha (a decimal value of an importer) is opaque.
TAlphaColor AlphaFix(TAlphaColor color) { return (color >> 24) == 0 ? color | 0xFF000000u : color; }

// A title holding markup is shown as its text; a plain title stays as
// written, line breaks and all.
QString TitleText(const QString& value)
{
    if (!value.contains(QLatin1Char('<')) && !value.contains(QLatin1Char('&')))
        return value;
    QString text = HTMLToText(value);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

} // namespace

QString CommonRecord(TQVShape* shape)
{
    QString r;
    r.reserve(256);
    PutText(r, QLatin1String("name"), shape->Name());
    PutText(r, QLatin1String("desc"), shape->Description());
    PutText(r, QLatin1String("prop"), shape->properties());
    // The stored address: writing never asks a geocoding service.
    PutText(r, QLatin1String("adress"), shape->*ShapeFields::Address);
    PutBool(r, QLatin1String("clickable"), shape->*ShapeFields::Clickable);
    PutFloat(r, QLatin1String("alt"), shape->*ShapeFields::Alt);
    PutInt(r, QLatin1String("w"), shape->*ShapeFields::W);
    PutInt(r, QLatin1String("h"), shape->*ShapeFields::H);
    PutInt(r, QLatin1String("tag"), shape->Tag());
    PutInt(r, QLatin1String("zindex"), shape->ZIndex());
    PutBool(r, QLatin1String("drag"), shape->Draggable());
    // The shape's own flag, not what the current zoom makes of it.
    PutBool(r, QLatin1String("visible"), shape->*ShapeFields::Visible);
    PutFloat(r, QLatin1String("lat"), shape->Latitude());
    PutFloat(r, QLatin1String("lng"), shape->Longitude());
    PutText(r, QLatin1String("title"), shape->Hint());
    PutInt(r, QLatin1String("opacity"), shape->Opacity());
    PutBool(r, QLatin1String("rot"), shape->Rotation());
    return r;
}

void ReadCommonRecord(TQVShape* shape, TQVParamParser& p)
{
    shape->setName(p.ToStr(QStringLiteral("name")));
    shape->*ShapeFields::Description = p.ToStr(QStringLiteral("desc"));
    shape->*ShapeFields::Properties = p.ToStr(QStringLiteral("prop"));
    shape->*ShapeFields::LenProperties = int32_t((shape->*ShapeFields::Properties).size());
    shape->*ShapeFields::Address = p.ToStr(QStringLiteral("adress"));
    shape->*ShapeFields::Clickable = p.ToBool(QStringLiteral("clickable"), true);
    shape->*ShapeFields::Alt = p.ToDouble(QStringLiteral("alt"), QV_NO_ALTITUDE);
    shape->*ShapeFields::W = std::clamp(p.ToInt(QStringLiteral("w"), 32), 0, MaxSide);
    shape->*ShapeFields::H = std::clamp(p.ToInt(QStringLiteral("h"), 32), 0, MaxSide);
    shape->setTag(p.ToInt(QStringLiteral("tag"), 0));
    shape->*ShapeFields::ZIndex = std::max(p.ToInt(QStringLiteral("zindex"), 0), 0);
    shape->*ShapeFields::Draggable = p.ToBool(QStringLiteral("drag"), false);
    shape->*ShapeFields::Visible = p.ToBool(QStringLiteral("visible"), true);
    shape->*ShapeFields::Lat = p.ToDouble(QStringLiteral("lat"), -1);
    shape->*ShapeFields::Lng = p.ToDouble(QStringLiteral("lng"), -1);
    shape->*ShapeFields::Hint = TitleText(p.ToStr(QStringLiteral("title")));
    shape->*ShapeFields::Opacity = uint8_t(std::clamp(p.ToInt(QStringLiteral("opacity"), 100), 0, 100));
    shape->*ShapeFields::Rotation = p.ToBool(QStringLiteral("rot"), false);
    (shape->*ShapeFields::RecomputeOrder)();
    shape->*ShapeFields::PZoom = NoZoom;
}

QString POIRecord(TQVShapePOI* poi)
{
    QString r = CommonRecord(poi);
    PutInt(r, QLatin1String("bsize"), poi->BorderSize());
    PutColor(r, QLatin1String("color"), poi->Color());
    PutColor(r, QLatin1String("hcolor"), poi->HoverColor());
    Put(r, QLatin1String("shape"), POIShapeToString(poi->POIShape()));
    Put(r, QLatin1String("unit"), poi->POIUnit() == puMeter ? QStringLiteral("meter") : QStringLiteral("pixel"));
    PutBool(r, QLatin1String("cl"), poi->Clusterable());
    PutText(r, QLatin1String("ff"), poi->FontFamily());
    PutInt(r, QLatin1String("ffs"), poi->FontSize());
    PutBool(r, QLatin1String("ffb"), poi->FontBold());
    PutBool(r, QLatin1String("ffi"), poi->FontItalic());
    return r;
}

void ReadPOIRecord(TQVShapePOI* poi, TQVParamParser& p)
{
    ReadCommonRecord(poi, p);
    // The border size goes through the colour reader, which gives a plain
    // integer back unchanged.
    const int32_t border = int32_t(p.ToColor(QStringLiteral("bsize"), TAlphaColor(poi->BorderSize())));
    poi->*ShapeFields::BorderSize = std::clamp(border, 0, MaxSide);
    poi->*ShapeFields::Color = AlphaFix(p.ToColor(QStringLiteral("color"), poi->Color()));
    poi->*ShapeFields::HoverColor = AlphaFix(p.ToColor(QStringLiteral("hcolor"), poi->HoverColor()));
    poi->setPOIShape(StringToPOIShape(p.getParam(QStringLiteral("shape"))));
    poi->setPOIUnit(SameTextAscii(p.getParam(QStringLiteral("unit")), QStringLiteral("meter")) ? puMeter : puPixel);
    poi->setClusterable(p.ToBool(QStringLiteral("cl"), true));
    poi->setFontFamily(p.ToStr(QStringLiteral("ff")));
    poi->setFontSize(std::clamp(p.ToInt(QStringLiteral("ffs"), 10), 0, MaxSide));
    poi->setFontBold(p.ToBool(QStringLiteral("ffb"), false));
    poi->setFontItalic(p.ToBool(QStringLiteral("ffi"), false));
    poi->*ShapeFields::BorderColor = DarkenColor(poi->Color(), 32);
    poi->*ShapeFields::HoverBorder = DarkenColor(poi->HoverColor(), 32);
    // The setters turn the size into pixels for the unit.
    poi->setWidth(poi->Width());
    poi->setHeight(poi->Height());
    poi->*ShapeFields::PZoom = NoZoom;
    poi->Update();
}

QString MarkerRecord(TQVShapeMarker* marker)
{
    QString r = CommonRecord(marker);
    PutInt(r, QLatin1String("xa"), marker->XAnchor());
    PutInt(r, QLatin1String("ya"), marker->YAnchor());
    PutInt(r, QLatin1String("icon-id"), marker->Icon());
    PutText(r, QLatin1String("icon"), marker->filename());
    PutColor(r, QLatin1String("color"), marker->Color());
    PutColor(r, QLatin1String("hcolor"), marker->HoverColor());
    PutBool(r, QLatin1String("fit"), marker->fitBounds());
    PutFloat(r, QLatin1String("scale"), marker->Scale());
    PutBool(r, QLatin1String("cl"), marker->Clusterable());
    PutFloat(r, QLatin1String("no"), marker->NorthEastLatitude());
    PutFloat(r, QLatin1String("so"), marker->SouthWestLatitude());
    PutFloat(r, QLatin1String("ea"), marker->NorthEastLongitude());
    PutFloat(r, QLatin1String("we"), marker->SouthWestLongitude());
    return r;
}

namespace {
// Names the marker's picture without fetching it: the marker asks for it
// when it is next drawn. Detached from its list for the call, the marker
// reaches no set of groups, so nothing is queued for download, and no
// waiting bar is made that its group would not step.
void NamePicture(TQVShapeMarker* marker, const QString& name)
{
    if (name == marker->filename())
        return;
    const int32_t w = marker->*ShapeFields::W;
    const int32_t h = marker->*ShapeFields::H;
    TQVShapeList* list = marker->Parent();
    const bool wait = marker->WaitAnimation();
    marker->setParent(nullptr);
    marker->setWaitAnimation(false);
    try {
        marker->setfilename(name);
    } catch (const std::exception&) {
        // A name that cannot be taken leaves the marker without picture.
    }
    marker->setWaitAnimation(wait);
    marker->setParent(list);
    // The record's size stands until the picture arrives.
    marker->*ShapeFields::W = w;
    marker->*ShapeFields::H = h;
}
} // namespace

void ReadMarkerRecord(TQVShapeMarker* marker, TQVParamParser& p)
{
    ReadCommonRecord(marker, p);
    marker->setXAnchor(p.ToInt(QStringLiteral("xa"), 16));
    marker->setYAnchor(p.ToInt(QStringLiteral("ya"), 32));
    marker->setIcon(p.ToInt(QStringLiteral("icon-id"), -1));
    NamePicture(marker, p.ToStr(QStringLiteral("icon")));
    marker->*ShapeFields::Color = p.ToColor(QStringLiteral("color"), marker->Color()) | 0xFF000000u;
    marker->*ShapeFields::HoverColor = p.ToColor(QStringLiteral("hcolor"), marker->HoverColor()) | 0xFF000000u;
    // The box comes before "fit", whose setter checks it.
    marker->setBounds(p.ToDouble(QStringLiteral("no"), -1), p.ToDouble(QStringLiteral("ea"), -1),
        p.ToDouble(QStringLiteral("so"), -1), p.ToDouble(QStringLiteral("we"), -1));
    marker->setfitBounds(p.ToBool(QStringLiteral("fit"), false));
    marker->setScale(std::clamp(StrToFloatDefDot(p.getParam(QStringLiteral("scale")), 1.0), 0.0, MaxScale));
    marker->setClusterable(p.ToBool(QStringLiteral("cl"), true));
    marker->*ShapeFields::BorderColor = DarkenColor(marker->Color(), 32);
    marker->*ShapeFields::HoverBorder = DarkenColor(marker->HoverColor(), 32);
    marker->Update();
}

QString ShapeToRecord(TQVShape* shape)
{
    if (!shape || !shape->Serialize())
        return {};
    if (auto* marker = dynamic_cast<TQVShapeMarker*>(shape))
        return MarkerRecord(marker);
    if (auto* poi = dynamic_cast<TQVShapePOI*>(shape))
        return POIRecord(poi);
    return {};
}

bool RecordToShape(TQVShape* shape, TQVParamParser& parser, const QString& line)
{
    if (!shape)
        return false;
    auto* marker = dynamic_cast<TQVShapeMarker*>(shape);
    auto* poi = dynamic_cast<TQVShapePOI*>(shape);
    if (!marker && !poi)
        return false;
    parser.setText(line);
    if (marker)
        ReadMarkerRecord(marker, parser);
    else
        ReadPOIRecord(poi, parser);
    return true;
}

// ---------------------------------------------------------------------------
// Lists

QString ShapeListToText(TQVShapeList* list)
{
    QString text;
    if (!list)
        return text;
    for (int32_t i = 0; i < list->Count(); ++i) {
        const QString record = ShapeToRecord(list->getShape(i));
        if (record.isEmpty())
            continue;
        text += record;
        text += QLatin1String("\r\n");
    }
    return text;
}

int32_t TextToShapeList(TQVShapeList* list, const QString& text, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    auto* markers = dynamic_cast<TQVShapeMarkerList*>(list);
    auto* pois = dynamic_cast<TQVShapePOIList*>(list);
    if (!markers && !pois)
        return 0;
    QStringList lines;
    for (const QString& line : SplitMapFileLines(text))
        if (!QStringView(line).trimmed().isEmpty())
            lines.append(line);
    TQVParamParser parser(QString(), QLatin1Char(';'));
    TQVShapes* group = list->Parent();
    TQVShapesGroup* set = group ? group->Owner() : nullptr;
    const int32_t max = int32_t(lines.size());
    uint32_t lastPump = GetTickCountMs();
    int32_t made = 0;
    for (int32_t i = 0; i < max; ++i) {
        TQVShape* shape = markers ? static_cast<TQVShape*>(new TQVShapeMarker(list))
                                  : static_cast<TQVShape*>(new TQVShapePOI(list));
        shape->setReady(false);
        shape->OnUpdate = [list](TObject* sender) { list->Update(sender); };
        RecordToShape(shape, parser, lines.at(i));
        list->AddItem(shape);
        shape->setReady(true);
        ++made;
        if (markers)
            markers->getMarker(list->Count() - 1); // remembered as the last made
        if (set && set->OnLoadShapes) {
            bool cancel = false;
            auto handler = set->OnLoadShapes;
            handler(set->Parent(), markers ? nsMarker : nsPoi, i + 1, max, cancel);
            if (cancel) {
                if (cancelled)
                    *cancelled = true;
                break;
            }
        } else if (GetTickCountMs() - lastPump > uint32_t(LoadMessagesInterval.load())) {
            // A long load lets timers and paints run now and then.
            ProcessMessages();
            lastPump = GetTickCountMs();
        }
    }
    return made;
}
