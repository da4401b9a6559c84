// The places search: its worker, the endpoints and the reader of the answers.
#include "uqvNativePlace.h"

#include "qvLog.h"
#include "qvtXml.h"
#include "uqvMapUtil_geo.h"
#include "uqvMapUtil_http.h"
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_tiles.h"
#include "uqvServiceRequest.h"

#include <QFile>
#include <cmath>

namespace {

// Used both to build the default endpoint and, in Search, to tell whether the current endpoint is
// the Overpass one.
const QString OverpassPath = QStringLiteral("/api/xapi?");
const QString MapQuestXapiPath = QStringLiteral("/xapi/api/0.6/");
// Escaped in stored values because each result is kept as name=value lines: a ";" or "=" in a
// value, or a CR or LF, would break how the line splits into name and value.
const QString ValueEscapes = QStringLiteral(";=\r\n");

// Reads nodes into places until the end of the text, MaxPlaces places or a
// raised stop. The tokenizer's abort flag is the reader's own end, raised by
// either; the stop is looked at between any two tags.
class TPlacesReader : public TqvtXML {
public:
    // The tokenizer's abort flag is FEnd's own. It is raised either when the owner's stop is seen
    // or when Keep reaches MaxPlaces, so both end the parse the same way.
    explicit TPlacesReader(const std::atomic<bool>* stop)
        : FEnd(stop)
    {
        setAbortFlag(&FEnd.Halt);
    }
    PlacesAnswers::TAnswer Answer;
    int32_t Skipped = 0; // nodes without a numeric position
    bool Cut = false; // MaxPlaces reached

protected:
    // No character data is kept: text is passed over uncopied.
    bool WantsText() const override
    {
        // Checked here as well, so a raised stop is seen while text is passed over, not only at
        // tags. Its result is ignored on purpose.
        Stopped();
        return false;
    }
    void DoTag() override
    {
        // Once the reading has ended, any tags still delivered are ignored, so Answer no longer
        // changes.
        if (Stopped())
            return;
        const QString& tag = NodeTag();
        // Runs for every tag, before the node handling, so Whole follows the first element
        // whatever the tag kind.
        NoteRoot(tag);
        if (tag == QLatin1String("node")) {
            // A node still open, with no end tag seen yet, is dropped here rather than kept.
            FCurrent.reset();
            const QString latText = ParamValue(QStringLiteral("lat")).trimmed();
            const QString lngText = ParamValue(QStringLiteral("lon")).trimmed();
            const double lat = StrToFloatDefDot(latText, NAN);
            const double lng = StrToFloatDefDot(lngText, NAN);
            // Both texts must parse as dot decimals and be finite. For lat="48.85" lon="", the
            // node is counted as skipped and FCurrent stays null, so its tags and end tag are
            // ignored.
            if (!IsFloatDot(latText) || !IsFloatDot(lngText) || !std::isfinite(lat) || !std::isfinite(lng)) {
                ++Skipped;
                qCDebug(lcServices) << "place without a numeric position skipped";
                return;
            }
            FCurrent = std::make_unique<TQVPlaceResult>();
            FCurrent->setPosition(lat, lng);
            // The node's attributes (lat and lon among them) are stored first; a later tag with
            // the same key overwrites its value through setResult.
            const TStringList& params = NodeParams();
            for (int32_t i = 0; i < params.Count(); ++i)
                FCurrent->setResult(params.Names(i), DecodeHTMLEntities(params.ValueFromIndex(i)).trimmed());
            // An empty node ("<node .../>") has no tags and no end tag.
            if (NodeEmpty())
                Keep();
        } else if (tag == QLatin1String("tag") && FCurrent) {
            // The key is decoded and trimmed; a tag whose key ends up empty stores nothing.
            QString key = DecodeHTMLEntities(ParamValue(QStringLiteral("k"))).trimmed();
            if (key == QLatin1String("amenity"))
                key = QStringLiteral("types");
            if (!key.isEmpty())
                FCurrent->setResult(key, DecodeHTMLEntities(ParamValue(QStringLiteral("v"))).trimmed());
        } else if (tag == QLatin1String("/node") && FCurrent) {
            // Only a node read into FCurrent is kept; the end tag of a skipped node does nothing.
            Keep();
        }
    }

private:
    bool Stopped() const { return FEnd.Ended(); }
    // The document is whole once the first element ends.
    void NoteRoot(const QString& tag)
    {
        // Until the first real element is found, declarations, comments, processing instructions
        // and end tags are passed over.
        if (FRoot.isEmpty()) {
            if (tag.isEmpty() || tag == QLatin1String("xml") || tag.startsWith(QLatin1Char('!'))
                || tag.startsWith(QLatin1Char('/')) || tag.startsWith(QLatin1Char('?')))
                return;
            FRoot = tag;
            // A self-closing root such as "<osm/>" is whole at once.
            Answer.Whole = NodeEmpty();
        } else if (tag.size() == FRoot.size() + 1 && tag.startsWith(QLatin1Char('/')) && tag.endsWith(FRoot)) {
            Answer.Whole = true;
        }
    }
    void Keep()
    {
        // Moving the node out leaves FCurrent null, so tags that follow are ignored until the next
        // node.
        Answer.Places.push_back(std::move(FCurrent));
        // At the 2000th place the answer is marked cut and whole, so it can still be cached, and
        // the reading ends.
        if (int32_t(Answer.Places.size()) >= PlacesAnswers::MaxPlaces) {
            Cut = true;
            Answer.Whole = true;
            FEnd.End();
        }
    }

    // The reading ends: the owner's stop seen (also from WantsText, which
    // is const), or MaxPlaces reached.
    TReaderEnd FEnd;
    QString FRoot; // name of the first element
    std::unique_ptr<TQVPlaceResult> FCurrent; // the node being read
};

} // namespace

// ---------------------------------------------------------------------------
// Results

QString TQVPlaceResult::getResult(const QString& key) const
{
    // Undoes setResult: the stored text has entities decoded first and then its escapes removed.
    return UnescapeChars(ValueEscapes, DecodeHTMLEntities(FData.Values(key)));
}

void TQVPlaceResult::setResult(const QString& key, const QString& value)
{
    // An existing key is replaced in place, so each key appears once and keeps its first position.
    const QString escaped = EscapeChars(ValueEscapes, value);
    const int32_t index = FData.IndexOfName(key);
    if (index >= 0)
        FData.setStrings(index, key + QLatin1Char('=') + escaped);
    else
        FData.Add(key + QLatin1Char('=') + escaped);
}

QString TQVPlaceResult::getNameResult(int32_t index) const
{
    // An index outside the list gives an empty string.
    return index >= 0 && index < FData.Count() ? FData.Names(index) : QString();
}

void TQVPlaceResult::Assign(const TQVPlaceResult& value)
{
    FData.Assign(value.FData);
    FDetail.Assign(value.FDetail);
}

TQVPlaceResult* TQVPlaceResults::getQVPlaceResult(int32_t index) const
{
    // An index outside the list gives nullptr.
    return index >= 0 && index < count() ? FList[size_t(index)].get() : nullptr;
}

void TQVPlaceResults::Delete(int32_t index)
{
    // An index outside the list is ignored.
    if (index >= 0 && index < count())
        FList.erase(FList.begin() + index);
}

namespace PlacesAnswers {
TAnswer Read(const QString& answer, const std::atomic<bool>* stop)
{
    TPlacesReader reader(stop);
    // The whole parse runs inside setXml, so the counters and Answer are final when it returns.
    reader.setXml(answer);
    if (reader.Skipped > 0)
        qCWarning(lcServices) << reader.Skipped << "places without a numeric position skipped";
    // A stopped reading is expected to be partial, so only an unstopped reading that is not whole
    // is warned about.
    if (reader.Cut)
        qCWarning(lcServices) << "places answer cut at" << MaxPlaces << "places";
    else if (!reader.Answer.Whole && !(stop && stop->load()))
        qCWarning(lcServices) << "places answer not read whole:" << reader.Answer.Places.size() << "places kept of"
                              << answer.size() << "characters";
    return std::move(reader.Answer);
}

// Reads without a stop and drops the Whole flag.
std::vector<std::unique_ptr<TQVPlaceResult>> Places(const QString& answer) { return Read(answer).Places; }
} // namespace PlacesAnswers

// ---------------------------------------------------------------------------
// The search

TQVPlaces::TQVPlaces()
{
    // Started last in construction; the worker waits on FStart before it touches any job.
    FThread.Start([this](const TStopToken& stop) { WorkerLoop(stop); });
}

TQVPlaces::~TQVPlaces()
{
    // Order matters: the abort ends the transfer, the stop ends the loop and drops pending posts,
    // and the event wakes a worker that is waiting so it can see the stop.
    FAbort = true;
    FThread.RequestStop();
    FStart.SetEvent();
    // The worker never waits for the main thread: the join ends as soon as
    // its transfer notices the abort.
    FThread.Join();
}

QString TQVPlaces::XapiServer() const
{
    // An empty setting means the default Overpass endpoint.
    return FXapiServer.isEmpty() ? ServiceHost(TServiceHost::Xapi) + OverpassPath : FXapiServer;
}

void TQVPlaces::setLatitude(double value)
{
    // A new centre makes the stored address stale, so it is cleared.
    FLatitude = value;
    FAdress.clear();
}

void TQVPlaces::setLongitude(double value)
{
    FLongitude = value;
    FAdress.clear();
}

QString TQVPlaces::BuildUrl(const QString& server, const QString& tags) const
{
    // The box is ordered lng,lat for the south-west corner and then the north-east one, for
    // example "[bbox=2.29,48.85,2.31,48.87]".
    return server + tags + QStringLiteral("[bbox=") + FloatToStrDot(LngSW) + QLatin1Char(',') + FloatToStrDot(LatSW)
        + QLatin1Char(',') + FloatToStrDot(LngNE) + QLatin1Char(',') + FloatToStrDot(LatNE) + QLatin1Char(']');
}

void TQVPlaces::Search(const QString& Tags)
{
    // A second search while one runs is ignored; only the main thread sets FSearching to true.
    if (Tags.isEmpty() || FSearching.load())
        return;
    FTimingSearch = GetTickCountMs();
    // Stays "ERROR" unless the delivery finds places.
    FStatus = QStringLiteral("ERROR");
    FResults.clear();
    // Radius is in metres: 500 gives a 0.5 km box around the centre. Below 1, the box is used as
    // set.
    if (Radius >= 1)
        GeoBoundingBox(FLatitude, FLongitude, Radius / 1000.0, LatSW, LngSW, LatNE, LngNE);
    // The tags go into the path as given, but never a blank or a line break.
    QString tags = Tags;
    // For example, "amenity=cafe bar" becomes "amenity=cafe%20bar".
    tags.replace(QLatin1Char(' '), QStringLiteral("%20")).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    auto job = std::make_unique<TJob>();
    const QString server = XapiServer();
    const QString overpass = ServiceHost(TServiceHost::Xapi) + OverpassPath;
    const QString mapquest = ServiceHost(TServiceHost::XapiMapQuest) + MapQuestXapiPath;
    // The alternate is MapQuest when the current endpoint is an Overpass one and Overpass
    // otherwise. Both URLs are built here, on the main thread, because they read the box.
    job->AlternateServer = server.contains(OverpassPath) && !server.contains(MapQuestXapiPath) ? mapquest : overpass;
    job->Url = BuildUrl(server, tags);
    job->AlternateUrl = BuildUrl(job->AlternateServer, tags);
    // An empty folder turns caching off for this search.
    job->CacheDir = CacheWebServices.load() ? ServiceCacheDir(FLocalCache, PlacesCacheFolder) : QString();
    FSearching = true;
    // Cleared so that an Abort of an earlier search does not end this one.
    FAbort = false;
    {
        std::scoped_lock guard(FLock);
        // The job is replaced under the lock; the worker takes it under the same lock.
        FJob = std::move(job);
    }
    FStart.SetEvent();
}

void TQVPlaces::Abort() { FAbort = true; }

void TQVPlaces::WorkerLoop(const TStopToken& stop)
{
    while (!stop.StopRequested()) {
        // The event resets itself; the destructor's SetEvent also wakes the worker so it can see
        // the stop.
        FStart.WaitFor(UINT32_MAX);
        std::unique_ptr<TJob> job;
        {
            std::scoped_lock guard(FLock);
            job = std::move(FJob);
        }
        // A wake with no job, or after the stop, goes back to the loop test.
        if (!job || stop.StopRequested())
            continue;
        auto outcome = std::make_shared<TOutcome>();
        try {
            *outcome = RunJob(*job);
        } catch (...) {
            // Everything: the long-lived worker must survive a failed search
            // and still hand over its (empty) outcome.
            qCWarning(lcServices) << "places search failed:" << CurrentExceptionText();
        }
        // Sampled once the job ends and sent with the outcome, so Delivered can decide without
        // reading the flag again.
        const bool aborted = FAbort.load();
        // Dropped once the worker is stopped (the search went).
        stop.Post([this, outcome, aborted] { Delivered(*outcome, aborted); });
    }
}

TQVPlaces::TOutcome TQVPlaces::RunJob(const TJob& job)
{
    TOutcome outcome;
    // Aborted before the job began: an empty outcome.
    if (FAbort.load())
        return outcome;
    PlacesAnswers::TAnswer read;
    bool ok = FetchAndRead(job.Url, job.CacheDir, read);
    // The alternate endpoint is tried only when the failure did not come from an abort; the switch
    // is recorded even if that second try fails too.
    if (!ok && !FAbort.load()) {
        // The other endpoint, once; it stays for later searches.
        outcome.SwitchedServer = job.AlternateServer;
        ok = FetchAndRead(job.AlternateUrl, job.CacheDir, read);
    }
    // An aborted search hands over no places.
    if (ok && !FAbort.load())
        outcome.Places = std::move(read.Places);
    return outcome;
}

bool TQVPlaces::FetchAndRead(const QString& url, const QString& cacheDir, PlacesAnswers::TAnswer& read)
{
    // An answer is worth caching only when it is whole and holds at least one place.
    const auto kept = [](const PlacesAnswers::TAnswer& a) { return a.Whole && !a.Places.empty(); };
    // The cache file is named after the CRC32 of the URL.
    const QString file = cacheDir.isEmpty() ? QString() : cacheDir + QLatin1Char('/') + CRC32Str(url);
    TServiceAnswer answer = FetchServiceAnswer(url, file, cacheDir, &FAbort);
    if (answer.Ok && answer.FromCache) {
        read = PlacesAnswers::Read(QString::fromUtf8(answer.Body), &FAbort);
        // An abort during the reading still counts as success, since its outcome is dropped
        // anyway.
        if (kept(read) || FAbort.load())
            return true;
        qCWarning(lcServices) << "places cache file without a place removed";
        if (!QFile::remove(file))
            qCWarning(lcServices) << "places cache file not removed:" << file;
        // The partial reading is discarded before the endpoint is asked again.
        read = PlacesAnswers::TAnswer();
        answer = FetchServiceAnswer(url, file, cacheDir, &FAbort);
    }
    // Returning false makes RunJob try the alternate endpoint.
    if (!answer.Ok)
        return false;
    // An answer stopped before or while it was read is not kept either.
    if (!FAbort.load())
        read = PlacesAnswers::Read(QString::fromUtf8(answer.Body), &FAbort);
    if (!kept(read))
        ForgetCachedAnswer(answer);
    return true;
}

void TQVPlaces::Delivered(TOutcome& outcome, bool aborted)
{
    // The switch is applied even to an aborted search, so later searches use the endpoint that was
    // last chosen.
    if (!outcome.SwitchedServer.isEmpty())
        FXapiServer = outcome.SwitchedServer;
    // Cleared before the abort check, so Search accepts a new request even after an aborted one.
    FSearching = false;
    if (aborted)
        return;
    FResults.clear();
    for (auto& place : outcome.Places)
        FResults.Add(std::move(place));
    FStatus = FResults.count() > 0 ? QStringLiteral("OK") : QStringLiteral("ERROR");
    // Raised last, after Results and Status are set; the handler may start another search because
    // FSearching is already false.
    const TNotifyEvent handler = OnPlacesSearch;
    if (handler)
        handler(this);
}
