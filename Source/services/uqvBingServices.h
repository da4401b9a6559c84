// Client of the Bing Maps traffic-incidents service: the incidents inside a
// box become marker lines of the component's text format, one marker per
// incident (at most 500) with an icon chosen by its severity. Requests run
// synchronously or are queued to one worker at a time (TServiceQueue); the
// answers are not cached. Main thread only; freeing the client cancels its
// requests and nothing is called back.
#pragma once

#include "qvStringList.h"
#include "uqvServiceRequest.h"

#include <QString>
#include <memory>

namespace BingAnswers {
// Most incidents written from one answer: a view never needs more markers,
// and an answer cannot grow the traffic group without bound.
constexpr int32_t MaxIncidents = 500;
// The markers of a traffic answer: "[markers]", then one line per incident
// "lng=..;lat=..;clickable=true;[icon=..;]title=..", or empty when no
// incident was written. icons: severity name=icon URL lines. An incident
// whose position is not numbers is skipped. The reading ends, with no
// markers, as soon as stop (when given) turns true.
QString Markers(const QString& answer, const TStringList& icons, const std::atomic<bool>* stop = nullptr);
} // namespace BingAnswers

class TBingServices : public TObject {
public:
    TBingServices();
    ~TBingServices() override;

    // The last request text.
    const QString& Params() const { return FParams; }
    // Severity name=icon lines (LowImpact, Minor, Moderate, Serious, RoadClosed).
    TStringList& TrafficIcons() { return FTrafficIcons; }
    QString IconLowImpact() const { return FTrafficIcons.Values(QStringLiteral("LowImpact")); }
    QString IconMinor() const { return FTrafficIcons.Values(QStringLiteral("Minor")); }
    QString IconModerate() const { return FTrafficIcons.Values(QStringLiteral("Moderate")); }
    QString IconSerious() const { return FTrafficIcons.Values(QStringLiteral("Serious")); }
    QString IconRoadClosed() const { return FTrafficIcons.Values(QStringLiteral("RoadClosed")); }

    // After a request: the lines xml= (the answer) and txt= (the markers),
    // both with CR, LF and "=" escaped; empty after a failure.
    const TStringList& TrafficResults() const { return FTrafficResults; }
    // The same two texts as they are (the markers keep the text format's
    // escapes of their values, which the escaping above would mix with).
    const QString& TrafficXml() const { return FTrafficXml; }
    const QString& TrafficTxt() const { return FTrafficTxt; }

    // Queued: one request per line ("box?query"); OnTraffic follows each.
    void AsyncTraffic(const QString& sParams);
    // On the calling thread; true when the answer arrived.
    bool Traffic(const QString& sParams);
    // Cancels the queued and running requests (no event follows).
    void Abort();
    // Tells the running requests to stop and drops the queued ones, without
    // waiting (Abort or the destructor joins them).
    void StopRequests();

    TNotifyEvent OnTraffic;

private:
    TServiceQueue::TJob MakeJob(const QString& line);
    void Apply(TServiceResult& result);

    QString FParams;
    TStringList FTrafficIcons;
    TStringList FTrafficResults;
    QString FTrafficXml;
    QString FTrafficTxt;
    std::atomic<bool> FSyncStop { false };
    std::unique_ptr<TServiceQueue> FQueue;
};
