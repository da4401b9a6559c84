// Pieces shared by the GPX, KML and GeoJSON writers of shapes, lists, groups
// and the set of groups. Texts are built by concatenation without blanks or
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
