// What every shape offers beyond geometry: property lines, description and
// hint with their messages to the map, address and altitude look-ups through
// the geo services component, the hint window and small map operations.
#include "qvThreads.h"
#include "uqvNativeShape_base.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_infowindow.h"
#include "uqvgeoLocalise.h"

namespace {
// Position of the first line that starts with key ":", or -1.
qsizetype FindKeyLine(const QString& text, const QString& key)
{
    // The colon is part of the match, so key "ab" never matches a line "abc:1". A hit counts only
    // at the start of the text or right after a CR or LF. For example, in "name:xkey:1\r\nkey:2"
    // with key "key", the hit at 6 follows 'x' and is skipped, and the hit at 13 is returned.
    const QString head = key + QLatin1Char(':');
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype at = text.indexOf(head, from);
        if (at < 0)
            return -1;
        if (at == 0 || IsPropertyLineBreak(text[at - 1]))
            return at;
        from = at + 1; // inside another line: look further
    }
    return -1;
}

qsizetype LineEnd(const QString& text, qsizetype from)
{
    qsizetype at = from;
    // A value stops at the first CR or LF, or runs to the end of the text when it sits on the last
    // line.
    while (at < text.size() && !IsPropertyLineBreak(text[at]))
        ++at;
    return at;
}

// A key or value may not carry a line break: it would start a new line.
QString OneLine(QString text)
{
    for (QChar& c : text)
        if (IsPropertyLineBreak(c))
            c = QLatin1Char(' ');
    return text;
}
} // namespace

QString TQVShape::getProperty(const QString& index) const
{
    const QString& properties = FProperties.Text();
    const qsizetype at = FindKeyLine(properties, index);
    if (at < 0)
        return {};
    // The value starts just past "key:". For example, key "id" on a line "id:42" at position 0
    // gives start 3 and value "42".
    const qsizetype start = at + index.size() + 1;
    return properties.mid(start, LineEnd(properties, start) - start);
}

void TQVShape::setProperty(const QString& index, const QString& value)
{
    // Line breaks in the key or value become spaces, so neither can start a new line.
    const QString key = OneLine(index);
    const QString val = OneLine(value);
    // The first line is written without a leading CR LF. The text is never empty here, since it
    // holds at least the colon.
    if (FProperties.Text().isEmpty()) {
        FProperties.Set(key + QLatin1Char(':') + val);
    } else if (const qsizetype at = FindKeyLine(FProperties.Text(), key); at >= 0) {
        const qsizetype start = at + key.size() + 1;
        // Edit copies a shared kind text first, so other shapes reading that text keep the old
        // lines.
        QString& properties = FProperties.Edit();
        // Only the value part is replaced; the key and the lines after it stay where they are.
        properties.replace(start, LineEnd(properties, start) - start, val);
    } else {
        // An unknown key is appended as a new last line, and the order of the existing lines is
        // kept.
        FProperties.Edit() += QStringLiteral("\r\n") + key + QLatin1Char(':') + val;
    }
    // This notifies whether or not the value changed; SendNotify stays silent while FQuiet is set.
    SendNotify(QV_SHAPE_PROPERTIES);
}

void TQVShape::setProperties(const QString& value)
{
    // Equal text returns early, with no new style time and no notification.
    if (value == FProperties.Text())
        return;
    FProperties.Set(value);
    // A shape being built keeps the style time it was made with.
    if (!FQuiet)
        FTimeStyleChanged = GetTickCountMs();
    SendNotify(QV_SHAPE_PROPERTIES);
}

void TQVShape::setDescription(const QString& value)
{
    if (value == Description())
        return;
    Cold().Description = value;
    SendNotify(QV_SHAPE_DESCRIPTION);
}

void TQVShape::setHint(QString value)
{
    if (value == Hint())
        return;
    Cold().Hint = std::move(value);
    SendNotify(QV_SHAPE_HINT);
}

void TQVShape::setMaxShowHint(int32_t value)
{
    // A zero is stored only when the cold part already exists, so a zero on a plain shape does not
    // create it. The hint is enabled only for values above zero.
    if (value != 0 || FCold)
        Cold().MaxShowHint = value;
    FEnabledHint = value > 0;
}

void TQVShape::SendNotify(uint32_t msg)
{
    // A quiet shape, or one without a set host, sends nothing.
    if (FQuiet)
        return;
    if (TQVShapeSetHost* set = SetHost())
        set->NotifyShape(msg, this);
}

// ---------------------------------------------------------------------------
// Geocoding

QString TQVShape::getAddress()
{
    TQVShapeSetHost* set = SetHost();
    // The service is asked only while no address is stored. An empty answer leaves it empty, so
    // the next call asks again.
    if (StoredAddress().isEmpty() && set && set->GeoLocalise()) {
        const QString answer = set->GeoLocalise()->Reverse(FLat, FLng);
        if (!answer.isEmpty())
            Cold().Address = answer;
    }
    return StoredAddress();
}

double TQVShape::getAlt()
{
    TQVShapeSetHost* set = SetHost();
    // Whatever altitude the service returns is stored, so later calls read it instead of asking
    // again.
    if (StoredAltitude() == QV_NO_ALTITUDE && set && set->GeoLocalise())
        setAltitude(set->GeoLocalise()->Altitude(FLat, FLng));
    return StoredAltitude();
}

namespace {
QString ReverseQuery(double lat, double lng)
{
    // The CRC32 of this query is the key under which the reverse result is cached and checked.
    return QStringLiteral("lat=") + FloatToStrDot(lat) + QStringLiteral("&lon=") + FloatToStrDot(lng);
}
} // namespace

void TQVShape::Location()
{
    // A request already on its way blocks another one until LocationDone clears the flag.
    if (FisLocationPending)
        return;
    TQVShapeSetHost* set = SetHost();
    TQVGeoLocalise* geo = set ? set->GeoLocalise() : nullptr;
    TQVShapeGroupHost* group = GroupHost();
    // Nothing starts without a geo service and a handler, either the shape's own or its group's.
    if (!geo || (!OnShapeLocation && !(group && group->LocationHandler())))
        return;
    FisLocationPending = true;
    const QString query = ReverseQuery(FLat, FLng);
    const QString crc = CRC32Str(query);
    auto& results = Cold().ReverseResult;
    // A cached result for the same query is reported at once, within this call.
    for (const auto& [key, result] : results)
        if (key == crc) {
            LocationDone(crc);
            return;
        }
    // The client puts the request's tag in front of the result at once.
    auto result = std::make_shared<TQVGeoResult>();
    results.emplace_back(crc, result);
    // The answer may come after the shape has gone: then it is dropped.
    std::weak_ptr<bool> alive = AliveToken();
    geo->DirectASyncReverse(query, result, [this, alive, crc] {
        if (alive.lock())
            LocationDone(crc);
    });
}

void TQVShape::LocationDone(const QString&)
{
    FisLocationPending = false;
    TQVShapeGroupHost* group = GroupHost();
    TOnShapeLocation handler = OnShapeLocation.Function();
    if (!handler && group)
        handler = group->LocationHandler();
    if (!handler)
        return;
    // The answer counts only for the position the shape has now.
    const QString crc = CRC32Str(ReverseQuery(FLat, FLng));
    std::shared_ptr<TQVGeoResult> result;
    if (FCold)
        for (const auto& [key, holder] : FCold->ReverseResult)
            if (key == crc)
                result = holder;
    // The handler runs even when the result is missing or its tag does not match. In that case
    // valid is false and the result may be null.
    const bool valid = result && result->Value(QStringLiteral("crcparam")) == crc;
    handler(this, result.get(), valid);
    if (valid)
        Cold().Address = result->DisplayName();
}

void TQVShape::AlignToRoute()
{
    TQVShapeSetHost* set = SetHost();
    double lat = FLat, lng = FLng;
    // The position changes only when the host reports that it aligned the coordinates it was
    // given.
    if (set && set->AlignLatLngToRoute(lat, lng))
        SetPosition(lat, lng);
}

// ---------------------------------------------------------------------------
// Hint and map operations

void TQVShape::ShowHint()
{
    TQVShapeSetHost* set = SetHost();
    if (!set)
        return;
    TQVShapeInfoWindow* window = set->CreateHintWindow();
    if (!window)
        return;
    window->SetPosition(FLat, FLng);
    window->setContent(Hint());
    // The anchor lifts the hint above the shape. For example, a height of 32 gives a Y anchor of
    // -42.
    window->setYAnchor(-(getHeight() + 10));
    window->setVisible(true);
    auto hide = std::make_unique<TQVAnimationAutoHide>(0);
    hide->setMaxTiming(2000);
    window->setAnimation(std::move(hide));
    set->setHintOwner(this);
    window->setItem(this); // a hit on the hint is a hit on this shape
}

void TQVShape::HideHint()
{
    if (TQVShapeSetHost* set = SetHost())
        set->HideHintWindow();
}

void TQVShape::PanTo()
{
    TQVShapeGroupHost* group = GroupHost();
    TQVShapeSetHost* set = SetHost();
    // The pan message goes out only when the group has a parent control and the set has a
    // notifier.
    if (group && group->ParentControl() && set && set->Notify())
        set->Notify()->NotifyMessage(QV_SHAPE_PANTO, this, nullptr);
}

void TQVShape::CenterOnMap()
{
    if (!FWorldInfo)
        return;
    const TQVGeoBounds& box = GeoBox();
    // The map moves to the middle of the box. For example, SW latitude 10 and NE latitude 20 give
    // (20-10)/2+10 = 15.
    FWorldInfo->MoveTo((box.NorthEastLatitude() - box.SouthWestLatitude()) / 2 + box.SouthWestLatitude(),
        (box.NorthEastLongitude() - box.SouthWestLongitude()) / 2 + box.SouthWestLongitude());
}

bool TQVShape::Contains(double dLat, double dLng) const
{
    if (!FWorldInfo)
        return false;
    // The edges count as inside. The test uses the world info's bounds, not GeoBox.
    return dLat <= FWorldInfo->NorthEastLatitude() && dLat >= FWorldInfo->SouthWestLatitude()
        && dLng <= FWorldInfo->NorthEastLongitude() && dLng >= FWorldInfo->SouthWestLongitude();
}

double TQVShape::DistanceTo(const TQVShape* value) const
{
    // A null shape gives a distance of 0.
    return value ? GeoDistance(FLat, FLng, value->FLat, value->FLng) : 0;
}
