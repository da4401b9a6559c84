// The Bing Maps traffic-incidents client and the reader of its answers.
#include "uqvBingServices.h"

#include "qvLog.h"
#include "qvtXml.h"
#include "uqvMapUtil_text.h"

#include "uqvBingRest.h"

#include <cmath>

namespace {

// The kinds of element whose text the parser keeps; bxtNone means the next text is ignored.
enum TBingXmlTag { bxtNone, bxtLat, bxtLng, bxtDesc, bxtSev, bxtClosed };

// Reads a traffic answer's XML as a stream. DoTag sees each tag and picks which field the
// following text fills, and DoText stores that text. The closing TrafficIncident tag writes one
// marker line and clears the fields for the next incident. FMarkers and FCountTag hold the result
// once setXml returns.
class TQVMapBingXmlParser : public TqvtXML {
public:
    explicit TQVMapBingXmlParser(const TStringList& icons)
        : FIcons(icons)
    {
        setUseParam(false);
    }
    QString FMarkers;
    int32_t FCountTag = 0; // incidents written

protected:
    void DoTag() override
    {
        const QString& tag = NodeTag();
        static const struct {
            const char* Name;
            TBingXmlTag Kind;
        } kinds[] = { { "Latitude", bxtLat }, { "Longitude", bxtLng }, { "Description", bxtDesc },
            { "Severity", bxtSev }, { "RoadClosed", bxtClosed } };
        // Tags are matched against every name without regard to case; a tag that matches none
        // leaves Fbxt unchanged.
        for (const auto& kind : kinds)
            if (tag.compare(QLatin1String(kind.Name), Qt::CaseInsensitive) == 0)
                Fbxt = kind.Kind;
        // The slash is part of the compared name, so only the closing tag ends an incident.
        // Clearing afterwards keeps one incident's values out of the next: an incident without a
        // Description gets an empty title, not the previous one's.
        if (tag.compare(QLatin1String("/TrafficIncident"), Qt::CaseInsensitive) == 0) {
            WriteIncident();
            FDescription.clear();
            FLat.clear();
            FLng.clear();
            FSever.clear();
        }
    }
    void DoText() override
    {
        const QString text = NodeText();
        switch (Fbxt) {
        case bxtLat:
            FLat = text.trimmed();
            break;
        case bxtLng:
            FLng = text.trimmed();
            break;
        case bxtDesc:
            FDescription = text;
            break;
        // Only the first Severity text of an incident is kept. For example, Severity "Minor" then
        // RoadClosed "true" ends as "RoadClosed", while RoadClosed "true" then Severity "Serious"
        // also stays "RoadClosed".
        case bxtSev:
            if (FSever.isEmpty())
                FSever = text.trimmed();
            break;
        // A closed road takes the RoadClosed icon line whatever its severity.
        case bxtClosed:
            if (text.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                FSever = QStringLiteral("RoadClosed");
            break;
        case bxtNone:
            break;
        }
        // Reset after every text, so only the text right after a kept tag is stored.
        Fbxt = bxtNone;
    }

private:
    void WriteIncident()
    {
        // Past MaxIncidents, incidents are still read but none is written, so FCountTag stops at
        // 500.
        if (FCountTag >= BingAnswers::MaxIncidents)
            return;
        const double lat = StrToFloatDefDot(FLat, NAN);
        const double lng = StrToFloatDefDot(FLng, NAN);
        // An incident is written only when both coordinate texts pass the number pattern and parse
        // to finite values.
        if (!IsFloatDot(FLat) || !IsFloatDot(FLng) || !std::isfinite(lat) || !std::isfinite(lng)) {
            qCWarning(lcServices) << "traffic incident without a numeric position skipped";
            return;
        }
        FMarkers += QStringLiteral("lng=") + FloatToStrDot(lng) + QStringLiteral(";lat=") + FloatToStrDot(lat)
            + QStringLiteral(";clickable=true;");
        // The severity name is looked up among the name=value icon lines. The icon field is left
        // out when the severity is empty or has no icon.
        const QString icon = FIcons.Values(FSever);
        if (!FSever.isEmpty() && !icon.isEmpty())
            FMarkers += QStringLiteral("icon=") + EscapeChars(QStringLiteral(";=\r\n"), icon) + QLatin1Char(';');
        FMarkers += QStringLiteral("title=") + EscapeChars(QStringLiteral(";=\r\n"), FDescription.trimmed())
            + QStringLiteral("\r\n");
        ++FCountTag;
    }

    const TStringList& FIcons;
    TBingXmlTag Fbxt = bxtNone; // the element whose text comes next
    QString FDescription, FLat, FLng, FSever; // of the incident being read
};

} // namespace

namespace BingAnswers {

// setXml reads the whole answer. A raised stop gives an empty result even when incidents were
// written, so a stopped read yields no partial markers.
QString Markers(const QString& answer, const TStringList& icons, const std::atomic<bool>* stop)
{
    TQVMapBingXmlParser parser(icons);
    parser.setAbortFlag(stop);
    parser.setXml(answer);
    if (parser.FCountTag == 0 || (stop && stop->load()))
        return QString();
    return QStringLiteral("[markers]\r\n") + parser.FMarkers + QStringLiteral("\r\n");
}

} // namespace BingAnswers

TBingServices::TBingServices()
{
    // Minor and Moderate share one picture.
    const QString base = ServiceHost(TServiceHost::TrafficIcons) + QStringLiteral("/files/");
    FTrafficIcons.Add(QStringLiteral("LowImpact=") + base + QStringLiteral("menatwork.png"));
    FTrafficIcons.Add(QStringLiteral("Minor=") + base + QStringLiteral("accident.png"));
    FTrafficIcons.Add(QStringLiteral("Moderate=") + base + QStringLiteral("accident.png"));
    FTrafficIcons.Add(QStringLiteral("Serious=") + base + QStringLiteral("stop.png"));
    FTrafficIcons.Add(QStringLiteral("RoadClosed=") + base + QStringLiteral("closedroad.png"));
    // The completion callback copies OnTraffic before calling it, so the handler that runs is the
    // one set when the answer arrived.
    FQueue = std::make_unique<TServiceQueue>([this](const QString& line) { return MakeJob(line); },
        [this](const QString&, TServiceResult& result) {
            Apply(result);
            const TNotifyEvent handler = OnTraffic;
            if (handler)
                handler(this);
        });
}

TBingServices::~TBingServices()
{
    // The stop is raised before the queue is freed, because the queue's callbacks use this client.
    FSyncStop = true;
    FQueue.reset();
}

TServiceQueue::TJob TBingServices::MakeJob(const QString& line)
{
    // Set when the job is made, on the calling thread, not when the job runs.
    FParams = line;
    const QString url = BingRestHost() + QStringLiteral("/REST/v1/Traffic/Incidents/") + line;
    // The icons as they are now: the worker reads its own copy.
    auto icons = std::make_shared<TStringList>();
    icons->Assign(FTrafficIcons);
    // The job captures only url and icons, not this, so it touches no member of the client.
    return [url, icons](const std::atomic<bool>& stop) {
        TServiceResult result;
        const TServiceAnswer answer = FetchServiceAnswer(url, QString(), QString(), &stop);
        // A failed fetch gives a result with Ok false and no lines; Apply then empties the
        // results.
        if (!answer.Ok)
            return result;
        const QString xml = AnswerText(answer.Body, &stop);
        const QString markers = BingAnswers::Markers(xml, *icons, &stop);
        result.Lines << QStringLiteral("xml=") + EscapedAnswer(xml, &stop);
        result.Lines << QStringLiteral("txt=") + EscapedAnswer(markers, &stop);
        // Checked after all steps: a stop at any point gives an empty result and drops the lines
        // already built.
        if (stop.load())
            return TServiceResult();
        // The xml is kept first and the markers second; Apply reads them by that position.
        result.Items.push_back({ xml, markers });
        result.Ok = true;
        return result;
    };
}

void TBingServices::Apply(TServiceResult& result)
{
    // Each request replaces the results instead of adding to them.
    FTrafficResults.Clear();
    for (const QString& line : result.Lines)
        FTrafficResults.Add(line);
    // With no item, value(0) and value(1) give empty strings.
    const QStringList raw = result.Items.empty() ? QStringList() : result.Items.front();
    FTrafficXml = raw.value(0);
    FTrafficTxt = raw.value(1);
}

void TBingServices::AsyncTraffic(const QString& sParams) { FQueue->Add(sParams); }

bool TBingServices::Traffic(const QString& sParams)
{
    // Cleared so a stop left by an earlier StopRequests does not end this call at once.
    FSyncStop = false;
    TServiceResult result = MakeJob(sParams)(FSyncStop);
    Apply(result);
    return result.Ok;
}

void TBingServices::StopRequests()
{
    FSyncStop = true;
    FQueue->Stop();
}

void TBingServices::Abort()
{
    StopRequests();
    FQueue->Abort();
}
