// What the record writers and readers of the component's text format share:
// the value writers and the limits that keep bad input from reaching the
// drawing code. Readers fill a shape inside its TQVShapeQuietBuild.
// Private to uqvMapFile_records*.cpp.
#pragma once

#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape_infowindow.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_polygon.h"

#include <QStringView>
#include <algorithm>

namespace qvrecords {

// Sides beyond this are bad input: no picture or figure is drawn larger.
constexpr int32_t MaxSide = 8192;
// A marker's picture is scaled at most this much.
constexpr double MaxScale = 100;
// Z-indexes are kept in 0 .. 10,000,000: the handles of a line sit 10
// above it and the walls of a polygon at 100 times its index, all within
// 32 bits.
constexpr int32_t MaxZIndex = 10000000;

// Appends key=value; to a record.
template <class TText> inline void Put(QString& record, QLatin1String key, const TText& value)
{
    record += key;
    record += QLatin1Char('=');
    record += value;
    record += QLatin1Char(';');
}
// Appends a text value escaped (see MapFileEscape), without a temporary.
void AppendEscaped(QString& record, QStringView value);
void PutText(QString& record, QLatin1String key, const QString& value);
// Appends a number as FloatToStrDot writes it.
void AppendFloat(QString& record, double value);
// Appends key=value; for a value given as ASCII characters.
void PutAscii(QString& record, QLatin1String key, const char* value, qsizetype length);
inline void PutBool(QString& record, QLatin1String key, bool value)
{
    if (value)
        PutAscii(record, key, "true", 4);
    else
        PutAscii(record, key, "false", 5);
}
void PutInt(QString& record, QLatin1String key, int64_t value);
void PutFloat(QString& record, QLatin1String key, double value);
void PutColor(QString& record, QLatin1String key, TAlphaColor value);

// A colour read without alpha (a decimal value of an importer) is opaque.
inline TAlphaColor AlphaFix(TAlphaColor color) { return (color >> 24) == 0 ? color | 0xFF000000u : color; }

// A title holding markup is shown as its text; a plain title stays as
// written, line breaks and all.
QString TitleText(const QString& value);

// The z-index of a record, kept in 0 .. MaxZIndex.
inline int32_t ReadZIndex(TQVParamParser& p) { return std::clamp(p.ToInt(QStringLiteral("zindex"), 0), 0, MaxZIndex); }

// Each record appended to a text (no line end).
void AppendCommonRecord(QString& record, TQVShape* shape);
void AppendPOIRecord(QString& record, TQVShapePOI* poi);
void AppendMarkerRecord(QString& record, TQVShapeMarker* marker);
void AppendLineRecord(QString& record, TQVShapeLine* line);
void AppendPolygonRecord(QString& record, TQVShapePolygone* polygon);
void AppendInfoWindowRecord(QString& record, TQVShapeInfoWindow* window);

} // namespace qvrecords
