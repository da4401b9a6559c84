// Readers of the MapQuest Open answers: places of a search, the result of a
// reverse geocoding, heights of an elevation profile and the lines of a
// route. Pure functions of the answer; numbers are read with '.' only. Each
// looks at its owner's stop flag as it reads and gives up past its limit, so
// a huge answer neither holds a worker that is told to stop nor fills memory.
#include "qvLog.h"
#include "qvTypes.h"
#include "qvtJSON.h"
#include "qvtXml.h"
#include "uqvMapUtil_text.h"
#include "uqvOpenMapQuestServices.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Attribute values of the answers carry XML entities, "&#039;" included.
QString DecodeValue(const QString& value)
{
    return DecodeHTMLEntities(ReplaceAllCase(value, QStringLiteral("&#039;"), QStringLiteral("'")));
}

QStringList AttributeLines(const TqvtXML& reader)
{
    QStringList lines;
    const TStringList& params = reader.NodeParams();
    for (int32_t i = 0; i < params.Count(); ++i)
        lines << params.Names(i) + QLatin1Char('=') + DecodeValue(params.ValueFromIndex(i));
    return lines;
}

// The end of a reader that refuses an answer past a limit whole.
class TReadStop : public TReaderEnd {
public:
    using TReaderEnd::TReaderEnd;
    // The answer passed a limit: the reading ends without a result.
    void GiveUp(const char* what, int32_t limit)
    {
        if (!TooLarge)
            qCWarning(lcServices) << "answer refused: more" << what << "than" << limit;
        TooLarge = true;
        End();
    }
    // A limit was passed.
    bool TooLarge = false;
};

class TMapQuestPlacesReader : public TqvtXML {
public:
    explicit TMapQuestPlacesReader(const std::atomic<bool>* stop)
        : FStop(stop)
    {
        setAbortFlag(&FStop.Halt);
    }
    std::vector<QStringList> Places;
    TReadStop FStop;

protected:
    void DoTag() override
    {
        if (FStop.Ended() || NodeTag().compare(QLatin1String("place"), Qt::CaseInsensitive) != 0)
            return;
        if (Places.size() >= size_t(MapQuestAnswers::MaxPlaces))
            FStop.GiveUp("places", MapQuestAnswers::MaxPlaces);
        else
            Places.push_back(AttributeLines(*this));
    }
};

class TReverseReader : public TqvtXML {
public:
    QStringList Lines;
    QString DisplayName;
    bool Found = false;

protected:
    void DoTag() override
    {
        FAfterResult = false;
        if (!Found && NodeTag().compare(QLatin1String("result"), Qt::CaseInsensitive) == 0) {
            Found = true;
            Lines = AttributeLines(*this);
            FAfterResult = !NodeEmpty();
        }
    }
    void DoText() override
    {
        if (FAfterResult)
            DisplayName = NodeText().trimmed();
        FAfterResult = false;
    }

private:
    bool FAfterResult = false; // the text that follows is the result's
};

// A JSON reader that knows the member path of each value.
class TPathReader : public TSAJ {
public:
    explicit TPathReader(const std::atomic<bool>* stop)
        : FStop(stop)
    {
        setAbortFlag(&FStop.Halt);
    }
    TReadStop FStop;

protected:
    // Names from the outermost member down; "" for an array level.
    QStringList FPath;
    void StartElement(QStringView name) override { FPath << name.toString(); }
    void EndElement() override
    {
        if (!FPath.isEmpty())
            FPath.removeLast();
    }
    // The member holding the value being passed.
    QString Member() const { return FPath.isEmpty() ? QString() : FPath.last(); }
    // The member of the array holding the value being passed.
    QString ArrayMember() const
    {
        return FPath.size() >= 2 && FPath.last().isEmpty() ? FPath[FPath.size() - 2] : QString();
    }
};

// A number token of the answer, or nothing.
bool AnswerNumber(QStringView text, bool isNumber, double& value)
{
    if (!isNumber)
        return false;
    value = StrToFloatDefDot(text.toString(), NAN);
    return std::isfinite(value);
}

class THeightsReader : public TPathReader {
public:
    using TPathReader::TPathReader;
    QStringList Heights;

protected:
    void SetElementValue(QStringView value) override
    {
        if (FStop.Ended() || Member() != QLatin1String("height"))
            return;
        if (Heights.size() >= MapQuestAnswers::MaxHeights) {
            FStop.GiveUp("heights", MapQuestAnswers::MaxHeights);
            return;
        }
        double height = 0;
        int32_t metres = -9999;
        if (AnswerNumber(value, ValueIsNumber(), height) && std::fabs(height) < 1e6)
            metres = Round(height);
        Heights << QString::number(metres == -32768 ? -9999 : metres);
    }
};

class TRouteReader : public TPathReader {
public:
    using TPathReader::TPathReader;
    bool HasRoute = false;
    double Distance = 0; // km
    double Time = 0; // s
    std::vector<double> ShapePoints; // NaN where a value is no number
    std::vector<int32_t> ManeuverIndexes;
    struct TManeuver {
        QString Narrative;
        double Distance = 0;
    };
    std::vector<TManeuver> Maneuvers;

protected:
    void StartElement(QStringView name) override
    {
        TPathReader::StartElement(name);
        if (name == QLatin1String("route") && FPath.size() == 1)
            HasRoute = true;
    }
    // Each object of a leg's maneuvers array is one maneuver.
    void StartObject() override
    {
        if (FPath.size() >= 2 && FPath.last().isEmpty() && FPath[FPath.size() - 2] == QLatin1String("maneuvers")
            && FPath.contains(QLatin1String("legs"))) {
            if (Maneuvers.size() >= size_t(MapQuestAnswers::MaxRoutePoints))
                FStop.GiveUp("maneuvers", MapQuestAnswers::MaxRoutePoints);
            else
                Maneuvers.emplace_back();
        }
    }
    void SetElementValue(QStringView value) override
    {
        if (FStop.Ended() || FPath.isEmpty() || FPath.first() != QLatin1String("route"))
            return;
        double number = 0;
        const bool isNumber = AnswerNumber(value, ValueIsNumber(), number);
        if (FPath.size() == 2 && Member() == QLatin1String("distance"))
            Distance = isNumber ? number : 0;
        else if (FPath.size() == 2 && Member() == QLatin1String("time"))
            Time = isNumber ? number : 0;
        else if (ArrayMember() == QLatin1String("shapePoints")) {
            if (ShapePoints.size() >= 2 * size_t(MapQuestAnswers::MaxRoutePoints))
                FStop.GiveUp("route points", MapQuestAnswers::MaxRoutePoints);
            else
                ShapePoints.push_back(isNumber ? number : NAN);
        } else if (ArrayMember() == QLatin1String("maneuverIndexes")) {
            if (ManeuverIndexes.size() >= size_t(MapQuestAnswers::MaxRoutePoints))
                FStop.GiveUp("maneuvers", MapQuestAnswers::MaxRoutePoints);
            else
                ManeuverIndexes.push_back(isNumber && std::fabs(number) < 1e9 ? int32_t(number) : -1);
        } else if (!Maneuvers.empty() && FPath.size() >= 3 && FPath[FPath.size() - 2].isEmpty()
            && FPath[FPath.size() - 3] == QLatin1String("maneuvers")) {
            if (Member() == QLatin1String("narrative"))
                Maneuvers.back().Narrative = JSONStringText(value);
            else if (Member() == QLatin1String("distance"))
                Maneuvers.back().Distance = isNumber ? number : 0;
        }
    }
};

int32_t Metres(double km) { return std::fabs(km) < 1e6 ? Round(km * 1000) : 0; }

} // namespace

namespace MapQuestAnswers {

std::vector<QStringList> SearchPlaces(const QString& answer, const std::atomic<bool>* stop)
{
    TMapQuestPlacesReader reader(stop);
    reader.setXml(answer);
    if (reader.FStop.Ended())
        return {};
    return reader.Places;
}

QStringList Reverse(const QString& answer, const QString& tag, const std::atomic<bool>* stop)
{
    TReverseReader reader;
    reader.setAbortFlag(stop);
    reader.setXml(answer);
    QStringList lines;
    if (reader.Found) {
        lines = reader.Lines;
        lines << QStringLiteral("display_name=") + reader.DisplayName;
        lines << QStringLiteral("xml=") + EscapedAnswer(answer, stop);
    }
    lines << QStringLiteral("count=") + QString::number(lines.size());
    lines << QStringLiteral("crcparam=") + tag;
    return lines;
}

QStringList Heights(const QString& answer, const std::atomic<bool>* stop)
{
    // A truncated answer gives no heights rather than the first few.
    THeightsReader reader(stop);
    return reader.ParseJSON(answer) && !reader.FStop.Ended() ? reader.Heights : QStringList();
}

QStringList RouteLines(const QString& answer, const std::atomic<bool>* stop, bool* tooLarge)
{
    TRouteReader reader(stop);
    const bool read = reader.ParseJSON(answer) && !reader.FStop.Ended();
    if (tooLarge)
        *tooLarge = reader.FStop.TooLarge;
    if (!read || !reader.HasRoute || reader.ShapePoints.size() < 2)
        return {};
    const size_t pairs = reader.ShapePoints.size() / 2;
    QStringList points;
    std::vector<bool> valid;
    for (size_t i = 0; i < pairs; ++i) {
        const double lat = reader.ShapePoints[2 * i];
        const double lng = reader.ShapePoints[2 * i + 1];
        const bool ok = std::isfinite(lat) && std::isfinite(lng) && std::fabs(lat) <= 90 && std::fabs(lng) <= 360;
        valid.push_back(ok);
        points << (ok ? FloatToStrDot(lat) + QLatin1Char(',') + FloatToStrDot(lng) : QString());
    }
    int32_t total = 0;
    for (size_t i = 0; i < reader.ManeuverIndexes.size() && i < reader.Maneuvers.size(); ++i) {
        // A maneuver's distance runs to the next one: its point lies at the
        // sum of the distances before it.
        const int32_t j = reader.ManeuverIndexes[i];
        if (j >= 0 && size_t(j) < pairs && valid[size_t(j)])
            points[j] += QLatin1Char(',') + QString::number(total) + QLatin1Char(',') + reader.Maneuvers[i].Narrative;
        total += Metres(reader.Maneuvers[i].Distance);
    }
    QStringList lines;
    for (size_t i = 0; i < pairs; ++i)
        if (valid[i])
            lines << points[qsizetype(i)];
    const int32_t seconds = std::fabs(reader.Time) < 1e9 ? Round(reader.Time) : 0;
    lines << QString::number(Metres(reader.Distance)) + QLatin1Char(',') + QString::number(seconds);
    return lines;
}

QString ShapePoints(const QString& answer, const std::atomic<bool>* stop)
{
    TRouteReader reader(stop);
    if (!reader.ParseJSON(answer) || reader.FStop.Ended())
        return QString();
    QStringList values;
    for (size_t i = 0; i + 1 < reader.ShapePoints.size(); i += 2) {
        const double lat = reader.ShapePoints[i];
        const double lng = reader.ShapePoints[i + 1];
        if (std::isfinite(lat) && std::isfinite(lng))
            values << FloatToStrDot(lat) << FloatToStrDot(lng);
    }
    return values.join(QLatin1Char(','));
}

QStringList GuidanceLines(const QString& answer, const std::atomic<bool>* stop)
{
    // Counted before anything is split: an answer of millions of line breaks
    // makes no list.
    const qsizetype breaks = answer.count(QLatin1Char('\n')) + answer.count(QLatin1Char('\r'));
    if (breaks > 2 * qsizetype(MaxGuidanceLines)) {
        qCWarning(lcServices) << "answer refused: more guidance lines than" << MaxGuidanceLines;
        return {};
    }
    if (stop && stop->load())
        return {};
    QStringList lines = answer.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > MaxGuidanceLines) {
        qCWarning(lcServices) << "answer refused: more guidance lines than" << MaxGuidanceLines;
        return {};
    }
    return lines;
}

} // namespace MapQuestAnswers

double TNominatimResult::Latitude() const { return StrToFloatEx(Value(QStringLiteral("lat"))); }

double TNominatimResult::Longitude() const { return StrToFloatEx(Value(QStringLiteral("lon"))); }

QString TNominatimResult::Xml() const
{
    QString text = UnescapeChars(QStringLiteral("="), Value(QStringLiteral("xml")));
    text.remove(QStringLiteral("#10#"));
    return text.trimmed();
}
