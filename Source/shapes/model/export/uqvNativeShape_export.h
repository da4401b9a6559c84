// Pieces shared by the GPX, KML and GeoJSON writers of shapes, lists, lines,
// groups and the set of groups. Texts are built by concatenation without blanks or
// line breaks between elements; numbers use '.' (FloatToStrDot); every text
// that comes from a shape is escaped for its place (CDATA, attribute value,
// JSON string).
#pragma once

#include "uqvNativeShape_base.h"

#include <QString>

// Line end between the texts of a list's shapes and of a group's lists.
inline const QString ExportLineEnd = QStringLiteral("\r\n");

// A GPX 1.1 document around body: the XML declaration, the gpx start tag
// (namespaces, schema location, version, creator "RAVEvezorOvo"), body and
// the end tag.
QString GPXDocument(const QString& body);

// The text without the blanks and control characters (codes up to 32) at
// both ends.
QString ExportTrim(const QString& text);

// The shape's property lines as JSON members, each preceded by ',': the key
// as a string, the value bare when it is a JSON number, else as a string. A
// key that occurs twice writes its first value twice (values are looked up
// by key, as everywhere else).
QString ExportPropertyMembers(const TQVShape* shape);

// A colour as GeoJSON writes it: the ARGB value as a signed 32-bit integer.
QString ExportJSONColor(TAlphaColor color);

// lat="..." lon="..." of a GPX start tag (number texts need no escaping).
QString ExportGpxLatLon(double lat, double lng);
// The GPX name element, when there is a name: the importer reads it back,
// so a name survives a GPX round trip.
QString ExportGpxName(const QString& name);

// A KML element around its content, and the style reference "#id".
QString ExportKmlElement(QLatin1StringView name, const QString& content);
QString ExportKmlStyleUrl(const QString& id);

// A GeoJSON position [longitude, latitude], a feature of a geometry with
// its coordinates and the members of its properties, and one member.
QString ExportJSONPosition(double lat, double lng);
QString ExportJSONFeature(const QString& geometryType, const QString& coordinates, const QString& properties);
QString ExportJSONMember(const char* key, const QString& value);
