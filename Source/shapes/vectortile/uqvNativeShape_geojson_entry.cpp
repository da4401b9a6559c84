// The text of a queued vector-tile entry and the decoding of tile bytes.
#include "uqvNativeShape_geojson_scan.h"

#include "uqvMapUtil_http.h"

#include <QStringDecoder>
#include <optional>

QString DecodeGeoJSONBytes(const QByteArray& bytes)
{
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

QString GeoJSONEntryText(const TGeoJSONEntry& entry)
{
    if (entry.Kind == TGeoJSONEntry::Text)
        return entry.Value;
    return LoadTextFromUrlOrFile(entry.Value);
}
