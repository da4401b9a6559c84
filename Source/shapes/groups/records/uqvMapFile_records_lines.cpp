// Record lines of lines and polygons: the look, the vertices (plain or as an
// encoded polyline) with their altitudes and texts, and a polygon's fill.
#include "uqvMapFile_records_fields.h"
#include "uqvMapFile_records_values.h"
#include "uqvNativeShape_set.h"

#include <algorithm>

using namespace qvrecords;

namespace {

// Vertex texts are joined by '^'; a '^' inside a text is written as its
// code, like the other escaped characters, so the join stays unambiguous.
constexpr char16_t TextJoin = u'^';

QLatin1String PenStyleToString(TPenStyle style)
{
    switch (style) {
    case psDot:
        return QLatin1String("dot");
    case psDash:
        return QLatin1String("dash");
    case psDashDot:
        return QLatin1String("dashdot");
    case psSolid:
        break;
    }
    return QLatin1String("solid");
}

TPenStyle StringToPenStyle(QStringView text)
{
    if (text.compare(QLatin1String("dash"), Qt::CaseInsensitive) == 0)
        return psDash;
    if (text.compare(QLatin1String("dot"), Qt::CaseInsensitive) == 0)
        return psDot;
    if (text.compare(QLatin1String("dashdot"), Qt::CaseInsensitive) == 0)
        return psDashDot;
    return psSolid;
}

// One vertex text as written inside the joined "txt" value.
void AppendVertexText(QString& out, const QString& text)
{
    qsizetype start = 0;
    for (qsizetype at; (at = text.indexOf(QChar(TextJoin), start)) >= 0; start = at + 1) {
        AppendEscaped(out, QStringView(text).mid(start, at - start));
        out += QLatin1String("#94#");
    }
    AppendEscaped(out, QStringView(text).mid(start));
}

// The inverse, in one pass so a decoded character never joins the next code.
QString VertexText(QStringView raw)
{
    if (!raw.contains(QLatin1Char('#')))
        return raw.toString();
    QString text;
    text.reserve(raw.size());
    const qsizetype n = raw.size();
    for (qsizetype i = 0; i < n;) {
        if (raw[i] == QLatin1Char('#') && i + 3 < n && raw[i + 3] == QLatin1Char('#') && raw[i + 1].isDigit()
            && raw[i + 2].isDigit()) {
            const int code = (raw[i + 1].unicode() - u'0') * 10 + (raw[i + 2].unicode() - u'0');
            if (code == 10 || code == 13 || code == 35 || code == 59 || code == 61 || code == 94) {
                text += QChar(char16_t(code));
                i += 4;
                continue;
            }
        }
        text += raw[i];
        ++i;
    }
    return text;
}

// Tokens of a separated value taken one after another; once the text is
// used up every further token is empty.
class TTokens {
public:
    TTokens(QStringView text, QChar separator)
        : FText(text)
        , FSeparator(separator)
    {
    }
    bool AtEnd() const { return FPos >= FText.size(); }
    QStringView Next()
    {
        if (AtEnd())
            return {};
        const qsizetype at = FText.indexOf(FSeparator, FPos);
        const qsizetype end = at < 0 ? FText.size() : at;
        const QStringView token = FText.mid(FPos, end - FPos);
        FPos = at < 0 ? FText.size() : at + 1;
        return token;
    }

private:
    QStringView FText;
    QChar FSeparator;
    qsizetype FPos = 0;
};

// The plain decimals the writers write are read without a temporary text;
// anything else goes the general way, which reads them alike.
double TokenToDouble(QStringView token)
{
    double value = 0;
    return FastDouble(token, value) ? value : StrToFloatEx(token.toString());
}
double TokenToAltitude(QStringView token)
{
    double value = 0;
    return FastDouble(token, value) ? value : SafeStrToFloat(token.toString(), QV_NO_ALTITUDE);
}

} // namespace

// ---------------------------------------------------------------------------
// Writing

void qvrecords::AppendLineRecord(QString& r, TQVShapeLine* line)
{
    PutColor(r, QLatin1String("color"), line->Color());
    PutColor(r, QLatin1String("hcolor"), line->HoverColor());
    PutInt(r, QLatin1String("weight"), line->Weight());
    PutColor(r, QLatin1String("bcolor"), line->BorderColor());
    PutColor(r, QLatin1String("hbcolor"), line->HoverBorderColor());
    PutInt(r, QLatin1String("bsize"), line->BorderSize());
    PutInt(r, QLatin1String("tag"), line->Tag());
    PutInt(r, QLatin1String("zindex"), line->ZIndex());
    Put(r, QLatin1String("ps"), PenStyleToString(line->PenStyle()));
    Put(r, QLatin1String("lt"), line->LineType() == ltBezier ? QLatin1String("bezier") : QLatin1String("straight"));
    PutInt(r, QLatin1String("opacity"), line->Opacity());

    const TQVPointLines& points = line->Points();
    TQVShapesGroup* set = line->OwnerShapes();
    r += QLatin1String("latlng=");
    if (set ? set->MapSaveEncodedPolyline() : true) {
        // The alphabet holds none of the escaped characters.
        if (!points.empty())
            r += EncodedLatLngText(points);
    } else {
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0)
                r += QLatin1Char(',');
            AppendFloat(r, points[i]->Lat());
            r += QLatin1Char(',');
            AppendFloat(r, points[i]->Lng());
        }
    }
    r += QLatin1Char(';');
    const bool anyAltitude = points.HasAltitudes()
        && std::any_of(points.begin(), points.end(), [](const auto& p) { return p->Alt() != QV_NO_ALTITUDE; });
    if (anyAltitude) {
        r += QLatin1String("alt=");
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0)
                r += QLatin1Char(',');
            AppendFloat(r, points[i]->Alt());
        }
        r += QLatin1Char(';');
    }
    // The list holds only texts that are not empty.
    const bool anyText = points.HasTexts();
    if (anyText) {
        r += QLatin1String("txt=");
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0)
                r += QChar(TextJoin);
            AppendVertexText(r, points[i]->Text());
        }
        r += QLatin1Char(';');
    }

    // The stored address: writing never asks a geocoding service.
    PutText(r, QLatin1String("adress"), line->StoredAddress());
    PutBool(r, QLatin1String("drag"), line->Draggable());
    PutText(r, QLatin1String("title"), line->Hint());
    PutBool(r, QLatin1String("rot"), line->Rotation());
    PutBool(r, QLatin1String("clickable"), line->OwnClickable());
    PutBool(r, QLatin1String("visible"), line->OwnVisible());
    PutBool(r, QLatin1String("showtxt"), line->ShowText());
    PutBool(r, QLatin1String("edit"), line->Editable());
    PutText(r, QLatin1String("name"), line->Name());
    PutText(r, QLatin1String("desc"), line->Description());
}

void qvrecords::AppendPolygonRecord(QString& r, TQVShapePolygone* polygon)
{
    AppendLineRecord(r, polygon);
    PutText(r, QLatin1String("bfile"), polygon->BrushFilename());
    PutColor(r, QLatin1String("fillcolor"), polygon->FillColor());
    PutInt(r, QLatin1String("fillopacity"), polygon->FillOpacity());
    PutInt(r, QLatin1String("style"), int(polygon->Style()));
    PutInt(r, QLatin1String("level"), polygon->Level());
}

// ---------------------------------------------------------------------------
// Reading

TQVPointLines ReadRecordVertices(TQVParamParser& p)
{
    // Views into the parser's text: a long line's vertices are not copied
    // before they are read.
    const QStringView latlng = p.ParamView("latlng"_key);
    const QStringView alt = p.ParamView("alt"_key);
    const QStringView txt = p.ParamView("txt"_key);
    TQVPointLines points;
    TTokens alts(alt, QLatin1Char(','));
    TTokens texts(txt, QChar(TextJoin));
    auto append = [&](double lat, double lng) {
        const QStringView a = alts.Next();
        const int32_t index = points.Append(lat, lng, a.isEmpty() ? QV_NO_ALTITUDE : TokenToAltitude(a));
        const QStringView t = texts.Next();
        if (!t.isEmpty())
            points.setText(index, VertexText(t));
    };
    if (IsEncodedLatLngText(latlng)) {
        // A broken text keeps the vertices read before the fault.
        std::vector<TLatLng> decoded;
        DecodeLatLngText(latlng, decoded);
        points.reserve(decoded.size());
        for (const TLatLng& v : decoded)
            append(v.Lat, v.Lng);
    } else {
        // One vertex for each two numbers: the list is made at its size.
        const auto commas = std::count(latlng.cbegin(), latlng.cend(), QLatin1Char(','));
        points.reserve(size_t(commas / 2 + 1));
        TTokens coordinates(latlng, QLatin1Char(','));
        while (!coordinates.AtEnd()) {
            const double lat = TokenToDouble(coordinates.Next());
            const double lng = TokenToDouble(coordinates.Next());
            append(lat, lng);
        }
    }
    // A text that is not pairs of numbers may leave room unused.
    if (points.capacity() > points.size() + points.size() / 8)
        points.shrink_to_fit();
    return points;
}

void ReadLineRecord(TQVShapeLine* line, TQVParamParser& p) { ReadLineRecord(line, p, nullptr); }

void ReadLineRecord(TQVShapeLine* line, TQVParamParser& p, TQVPointLines* vertices)
{
    line->setReady(false);
    bool editable = false;
    {
        TQVLineQuietBuild build(line);
        line->applyColor(AlphaFix(p.ToColor("color"_key, line->Color())));
        line->applyHoverColor(AlphaFix(p.ToColor("hcolor"_key, line->HoverColor())));
        line->applyWeight(uint8_t(std::clamp(p.ToInt("weight"_key, 4), 0, 255)));
        line->applyBorderColor(p.ToColor("bcolor"_key, line->BorderColor()));
        line->applyHoverBorderColor(p.ToColor("hbcolor"_key, line->HoverBorderColor()));
        line->applyBorderSize(std::clamp(p.ToInt("bsize"_key, 0), 0, MaxSide));
        line->setTag(p.ToInt("tag"_key, 0));
        line->applyZIndex(ReadZIndex(p));
        line->applyPenStyle(StringToPenStyle(p.getParam("ps"_key)));
        build.setLineType(
            p.getParam("lt"_key).compare(QLatin1String("bezier"), Qt::CaseInsensitive) == 0 ? ltBezier : ltStraight);
        line->applyOpacity(uint8_t(std::clamp(p.ToInt("opacity"_key, 100), 0, 100)));
        line->setAddress(p.ToStr("adress"_key));
        build.setDraggable(p.ToBool("drag"_key, false));
        line->setHint(TitleText(p.ToStr("title"_key)));
        line->applyRotate(p.ToBool("rot"_key, false));
        line->setClickable(p.ToBool("clickable"_key, true));
        line->applyVisible(p.ToBool("visible"_key, true));
        build.setShowText(p.ToBool("showtxt"_key, true));
        editable = p.ToBool("edit"_key, false);
        line->setName(p.ToStr("name"_key));
        line->setDescription(p.ToStr("desc"_key));
        // Not written for lines; read like the common record.
        const double latitude = p.ToDouble("lat"_key, -1);
        build.setPosition(latitude, p.ToDouble("lng"_key, -1));
        line->applyWidth(std::clamp(p.ToInt("w"_key, 32), 0, MaxSide));
        line->applyHeight(std::clamp(p.ToInt("h"_key, 32), 0, MaxSide));

        TQVPointLines points;
        if (vertices)
            points = std::move(*vertices);
        else
            points = ReadRecordVertices(p);
        build.setVertices(std::move(points));
        // The labels of the vertex texts: read-only shapes, whatever the
        // record says about editing (the reader builds no handles).
        build.setEditable(false);
    }
    line->UpdatePointShapes();
    {
        TQVLineQuietBuild build(line);
        build.setEditable(editable);
        line->setReady(true);
        build.MarkPathChanged();
        build.Reorder();
        build.ForgetPlacement();
    }
    line->Update();
}

void ReadPolygonRecord(TQVShapePolygone* polygon, TQVParamParser& p) { ReadPolygonRecord(polygon, p, nullptr); }

void ReadPolygonRecord(TQVShapePolygone* polygon, TQVParamParser& p, TQVPointLines* vertices)
{
    ReadLineRecord(polygon, p, vertices);
    polygon->applyFillColor(AlphaFix(p.ToColor("fillcolor"_key, polygon->FillColor())));
    polygon->setBrushFilenameField(p.ToStr("bfile"_key));
    const int32_t opacity = std::clamp(p.ToInt("opacity"_key, 100), 0, 100);
    polygon->applyOpacity(uint8_t(opacity));
    polygon->applyFillOpacity(uint8_t(std::clamp(p.ToInt("fillopacity"_key, opacity), 0, 100)));
    const int32_t style = p.ToInt("style"_key, 0);
    polygon->applyBrushStyle(style >= bsSolid && style <= bsGraphic ? TBrushStyle(style) : bsSolid);
    const int32_t level = p.ToInt("level"_key, 0);
    polygon->setLevel(level);
    // A polygon outside a set of groups has nowhere to build its walls:
    // the height is kept for when it is written again.
    if (level >= 1 && polygon->Level() != level)
        polygon->applyLevelField(level);
    polygon->Update();
}

// ---------------------------------------------------------------------------
// Vertices read ahead

void qvrecords::DecodeLineVertices(TQVParamParser& parser, TQVLineValues& values)
{
    values.Vertices = ReadRecordVertices(parser);
}

void qvrecords::ApplyLineRecord(TQVShapeLine* line, TQVParamParser& parser, TQVLineValues& values)
{
    ReadLineRecord(line, parser, &values.Vertices);
}

void qvrecords::ApplyPolygonRecord(TQVShapePolygone* polygon, TQVParamParser& parser, TQVLineValues& values)
{
    ReadPolygonRecord(polygon, parser, &values.Vertices);
}
