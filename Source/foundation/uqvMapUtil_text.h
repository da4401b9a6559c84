// Text, number and key-word routines of the map foundation, shared by every
// text format and web-service client: escaping and decoding, search and
// replace, numbers with '.' as decimal separator, colours, key words of the
// shared enumerations, KML snippets, the token reader and the string lists.
//
// Everything here is free of shared state and may run on any thread. Numbers
// are formatted and read by code of our own, never through the C or Qt
// locale, because worker threads convert numbers while the main thread does.
//
// Positions are 0-based; "absent" is -1.
#pragma once

#include "qvStringList.h"
#include "qvTypes.h"

#include <QChar>
#include <QString>
#include <cstdint>

// ---------------------------------------------------------------------------
// Shared enumerations (values and order are stored by the text formats).

// The tile sources, 0 to 32 in this order (one byte).
enum TTileServer : uint8_t {
    tsNone,
    tsOpenMapQuest,
    tsOpenMapQuestSat,
    tsCloudMade,
    tsOSM,
    tsOpenCycleMap,
    tsOPNV,
    tsArcGisWorldTopoMap,
    tsArcGisWorldStreetMap,
    tsArcGisWorldImagery,
    tsBingRoad,
    tsBingAerial,
    tsBingAerialLabels,
    tsOwnerDraw,
    tsCustom,
    tsHereNormal,
    tsHereTerrain,
    tsHereMobile,
    tsHereHiRes,
    tsHereTransit,
    tsHereTraffic,
    tsHereFlow,
    tsHereTruck,
    tsHereTruckTransparent,
    tsHereHybrid,
    tsHereSatellite,
    tsHereReducedNight,
    tsHereNormalNight,
    tsHereXBNormalNight,
    tsMapBoxSatellite,
    tsMapBoxStreets,
    tsMapBoxStreetsBasic,
    tsVectorMapZen
};
constexpr int TileServerCount = 33;

// Figures of a point of interest.
enum TPOIShape : uint8_t { poiEllipse, poiStar, poiRect, poiTriangle, poiOwnerDraw, poiHexagon, poiDiamond, poiText };

// Unit of a point of interest's width and height.
enum TPOIUnit : uint8_t { puPixel, puMeter };

// Route types of the routing service.
enum TMQRouteType : uint8_t { rtFastest, rtShortest, rtPedestrian, rtBicycle };

// Dash patterns of lines.
enum TPenStyle : uint8_t { psSolid, psDot, psDash, psDashDot };

// Polygon fills; the text format stores the ordinal.
enum TBrushStyle : uint8_t {
    bsSolid,
    bsClear,
    bsCross,
    bsDiagCross,
    bsBDiagonal,
    bsHorizontal,
    bsFDiagonal,
    bsVertical,
    bsGraphic
};

// Use of the tile disk cache: read and write, or write only.
enum TLocalCacheSetting : uint8_t { lcsReadWrite, lcsWrite };

// Format of a tile stream: PNG and JPEG are pictures, GeoJSON is text.
enum TStreamType : uint8_t { stNone, stPng, stJpeg, stGeoJSON };

// Picture sizes of the photo search.
enum TQVPanoramioImageSize : uint8_t { pimMini_square, pimSquare, pimThumbnail, pimSmall, pimMedium, pimOriginal };

// ---------------------------------------------------------------------------
// Escaping and decoding

// Each character c of chars, in the order of chars, replaced by "#" + decimal
// code of c + "#" (the text format's escape of ';', '=', CR, LF in values).
QString EscapeChars(const QString& chars, const QString& text);
// Each "#" + decimal code + "#" of a character of chars replaced by it.
QString UnescapeChars(const QString& chars, const QString& text);
// "&apos;", "&#39;", "&#160;", "&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;"
// replaced one kind after another, ignoring case (so "&amp;lt;" gives "<").
QString DecodeHTMLEntities(const QString& text);
// The characters outside tags, entities decoded, empty lines dropped except
// the last one, each line followed by CR LF.
QString HTMLToText(const QString& html);
// "\\\\" and "\\uXXXX" decoded; any other escape, a lone backslash at the end
// or a bad "\\u" ends the conversion: the text converted so far is returned.
QString JSONUnescape(const QString& text);
// Letters, digits and , - . / : \ _ kept; a space as "+" or "%20"; any other
// UTF-16 code unit as "%" + upper-case hexadecimal of at least two digits.
QString URLEncode(const QString& text, bool spaceAsPlus);
// Decodes UTF-8 carried in the low byte of each character into the
// characters of Windows-1252; what it cannot decode becomes "?".
QString UTF8ToCP1252(const QString& text);
// Upper case without accents through the 256-entry table (codes up to 255).
QString UpperNoAccents(const QString& text);
// A file-name key of a URL: scheme, punctuation and "www." removed, lower case.
QString UrlToFileKey(const QString& url);

// Text escaped for XML character data and attribute values (& < > " ').
QString XMLEscape(const QString& text);
// Text without the characters XML 1.0 cannot carry at all, escaped or not:
// controls other than tab, LF and CR, U+FFFE, U+FFFF and unpaired surrogates.
QString XMLValidChars(const QString& text);
// The text as a JSON string literal, quotes included: '"', '\\' and control
// characters escaped, unpaired surrogates written as \uXXXX.
QString JSONQuote(const QString& text);
// The text is a number by the JSON grammar (no sign '+', no leading zero,
// digits on both sides of '.') whose value is finite.
bool IsJSONNumber(const QString& text);
// x as a JSON value: FloatToStrDot, or null when x is not finite.
QString JSONNumber(double x);
// Value of a hexadecimal digit (0-9, a-f, A-F), or -1.
inline int HexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// ---------------------------------------------------------------------------
// Search and replace

// Position of sub in text at or after offset, -1 when absent (or sub empty).
int32_t PosFrom(const QString& text, const QString& sub, int32_t offset);
// The text before the first sub, or all of it when sub is absent.
QString TextBefore(const QString& text, const QString& sub);
// The text after the first sub, or all of it when sub is absent.
QString TextAfter(const QString& text, const QString& sub);
// First occurrence of oldText replaced, ignoring case.
QString ReplaceFirstText(const QString& text, const QString& oldText, const QString& newText);
// All occurrences replaced, ignoring case.
QString ReplaceAllText(const QString& text, const QString& oldText, const QString& newText);
// All occurrences replaced, case-sensitive.
QString ReplaceAllCase(const QString& text, const QString& oldText, const QString& newText);
// The text before the first separator, removed from text with the separator;
// without a separator the whole text, and text becomes empty.
QString PopToken(QString& text, QChar separator);
int32_t IntMin(int32_t a, int32_t b);
int32_t IntMax(int32_t a, int32_t b);

// ---------------------------------------------------------------------------
// Numbers and Booleans ('.' is always the decimal separator)

// Shortest text of at most 15 significant digits; scientific ("1.5E-7",
// "1E15") below 0.00001 in magnitude or past 15 integer digits.
QString FloatToStrDot(double x);
// Exactly n decimals (n kept in 0..18), rounded; scientific with n + 4
// significant digits when the integer part has more than n + 4 digits.
QString FloatToStrFDot(int32_t n, double x);
QString LatLngToStr(double a, double b);
// a,b,c; a c of exactly -9999 (no altitude) is written as 0.
QString KMLCoordinate(double a, double b, double c);
double StrToFloatDefDot(const QString& text, double defaultValue);
// -1 for an empty text; the number read with '.', else with ','; else -1.
double StrToFloatEx(const QString& text);
bool IsFloatDot(const QString& text);
// Default for an empty text; the number read with '.'; else with the first
// ',' turned into '.'; else default.
double SafeStrToFloat(const QString& text, double defaultValue);
// Decimal, or hexadecimal after "$" (32 bits, may wrap to negative); default
// unless the whole text reads.
int32_t ValIntDef(const QString& text, int32_t defaultValue);
QString BoolToText(bool b);
// "true" or "false" in any case, else the default.
bool TextToBoolDef(const QString& text, bool defaultValue);
bool TextToBool(const QString& text);

// ---------------------------------------------------------------------------
// Colours (ARGB: alpha in the top byte, then red, green, blue)

// "#RRGGBB" (opaque), "$..." or digits (ValIntDef), "none" (0), or a colour
// name ("red", "SteelBlue"); default for anything else.
TAlphaColor StringToColorDef(const QString& text, TAlphaColor defaultValue);
// AABBGGRR in upper-case hexadecimal, AA = Round(255 * opacity) kept in 0..255.
QString ColorToKMLColor(TAlphaColor color, double opacity);
// Reads "aabbggrr" (the first 8 characters): opacity = aa / 255, color = the
// red, green, blue with alpha 0. Shorter texts change nothing and give true;
// a non-hexadecimal pair changes nothing and gives false.
bool KMLColorToColor(const QString& text, TAlphaColor& color, double& opacity);
QString ColorToHTML(TAlphaColor color);
TAlphaColor LightenColor(TAlphaColor color, int32_t n);
TAlphaColor DarkenColor(TAlphaColor color, int32_t n);

// ---------------------------------------------------------------------------
// Key words of the enumerations (readers ignore ASCII case)

QString TileServerToString(TTileServer value);
// "osm" and every unknown word give tsOSM.
TTileServer StringToTileServer(const QString& text);
QString POIShapeToString(TPOIShape value);
// Unknown words give poiEllipse.
TPOIShape StringToPOIShape(const QString& text);
QString POIUnitToString(TPOIUnit value);
// "meter" gives puMeter, anything else puPixel.
TPOIUnit StringToPOIUnit(const QString& text);
QString MQRouteTypeToString(TMQRouteType value);

// ---------------------------------------------------------------------------
// KML snippets

// "<description><![CDATA[" + text + "]]></description>".
QString KMLDescription(const QString& text);
// "<![CDATA[" + text + "]]>"; a "]]>" inside text is split over two sections.
QString ToCDATA(const QString& text);
// "<name>" + text + "</name>" (text is markup, usually ToCDATA of a name).
QString KMLName(const QString& text);
// "name=value;name=value" as an ExtendedData element with one Data per pair.
QString KMLExtendedData(const QString& text);
// The XML declaration, the kml element (KML 2.2 and gx namespaces) and a
// Document holding text.
QString KMLDocument(const QString& text);

// ---------------------------------------------------------------------------
// Token reader: splits a text at a separator and at blanks and control
// characters; runs of them give no empty token.

class TqvToken : public TObject {
public:
    TqvToken();
    QString Data() const { return FData; }
    void setData(const QString& value);
    QChar Sepa() const { return FSepa; }
    void setSepa(QChar value) { FSepa = value; }
    // The next token, trimmed.
    QString Token();
    // Moves to the next occurrence of value (or to the last character).
    void GotoCar(QChar value);
    // Moves past a run of value.
    void SkeepCar(QChar value);
    // true once the read position is past the last character.
    bool EndOfToken() const { return FPos >= FLength; }

private:
    QString FData;
    QChar FSepa = QLatin1Char(',');
    int32_t FPos = 0; // read position (0-based)
    int32_t FLength = 0; // length of FData
};

// ---------------------------------------------------------------------------
// String lists (TStringList itself is in qvStringList.h).

// String list whose searches (IndexOf, Find, IndexOfName) compare ignoring
// ASCII case only: A-Z equal to a-z, nothing else folded. Sorting uses the
// same order, so Find's binary search matches the sorted order.
class TFStringList : public TStringList {
public:
    using TStringList::TStringList;
    // Index of the first line that contains s (case-sensitive), -1 when none.
    int32_t SubIndexOf(const QString& s) const;

protected:
    int CompareStrings(const QString& a, const QString& b) const override;
};

// Compares ignoring ASCII case only (<0, 0, >0).
int CompareTextAscii(const QString& a, const QString& b);
// Equal ignoring ASCII case only.
bool SameTextAscii(const QString& a, const QString& b);
