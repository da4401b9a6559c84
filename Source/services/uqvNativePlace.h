// Points of interest around a position or inside a box, from an XAPI
// endpoint (an OpenStreetMap extended-API service). One long-lived worker
// serves one search at a time; a search asked while one runs is ignored.
// When a request fails the client switches once to its other endpoint and
// retries; the switch stays for later searches.
//
// Lifecycle of a search: idle -> Search (main thread) empties Results and
// gives the worker the tags, box, endpoint and cache folder -> the worker
// fetches and reads into results of its own, watching the stop while it
// reads -> it posts them to the main thread, where they become Results and
// OnPlacesSearch is raised (unless aborted). Freeing the client stops the
// worker, joins it and drops any answer.
#pragma once

#include "qvStringList.h"
#include "qvThreads.h"
#include "uqvMapUtil_threads.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// One place: name=value lines (the node's attributes, then its tags; an
// "amenity" tag is named "types"), and its position.
class TQVPlaceResult : public TObject {
public:
    // The value, with XML entities decoded and the text format's escapes of
    // ";", "=", CR and LF undone.
    QString getResult(const QString& key) const;
    // Stores the value with those characters escaped.
    void setResult(const QString& key, const QString& value);
    QString getNameResult(int32_t index) const;
    int32_t CountResult() const { return FData.Count(); }
    QString RawResult() const { return FData.Text(); }
    void Assign(const TQVPlaceResult& value);
    double Latitude() const { return FLatitude; }
    double Longitude() const { return FLongitude; }
    void setPosition(double lat, double lng)
    {
        FLatitude = lat;
        FLongitude = lng;
    }
    TStringList& Data() { return FData; }

private:
    TStringList FData;
    TStringList FDetail;
    double FLatitude = 0;
    double FLongitude = 0;
};

class TQVPlaceResults {
public:
    int32_t count() const { return int32_t(FList.size()); }
    // nil outside the list.
    TQVPlaceResult* getQVPlaceResult(int32_t index) const;
    void Delete(int32_t index);
    void clear() { FList.clear(); }
    void Add(std::unique_ptr<TQVPlaceResult> item) { FList.push_back(std::move(item)); }

private:
    std::vector<std::unique_ptr<TQVPlaceResult>> FList;
};

namespace PlacesAnswers {
// Places kept from one answer: 2,000, several times what a box of a
// kilometre around a city centre holds for one tag. A larger answer is cut
// there and its reading ends, so no answer can grow the results, or the time
// it takes to read and free them, without bound.
constexpr int32_t MaxPlaces = 2000;

// What one answer gave.
struct TAnswer {
    std::vector<std::unique_ptr<TQVPlaceResult>> Places;
    // The document was read up to the end tag of its first element, or up to
    // MaxPlaces (a truncated, stopped or foreign document is not): only such
    // an answer with a place is kept in the cache.
    bool Whole = false;
};

// The places of an XAPI answer, in order, at most MaxPlaces. A node whose
// lat or lon is not a number is skipped; a node without its end tag ends
// the reading. stop, when raised, ends the reading at the next tag.
TAnswer Read(const QString& answer, const std::atomic<bool>* stop = nullptr);
std::vector<std::unique_ptr<TQVPlaceResult>> Places(const QString& answer);
} // namespace PlacesAnswers

class TQVPlaces : public TObject {
public:
    TQVPlaces();
    // Stops the worker (aborting its transfer) and joins it.
    ~TQVPlaces() override;

    // Starts a search of the tags (main thread); ignored when tags is empty
    // or a search runs. Results are emptied as the search starts, so an
    // aborted or failed search leaves none.
    void Search(const QString& Tags);
    bool Searching() const { return FSearching.load(); }
    // Ends the running search: no event follows.
    void Abort();
    // Does nothing: the endpoints offer no text search.
    void TextSearch(const QString&) { }

    const QString& LocalCache() const { return FLocalCache; }
    void setLocalCache(const QString& value) { FLocalCache = value; }
    TQVPlaceResults& Results() { return FResults; }
    // The endpoint prefix (host and path up to the tags).
    QString XapiServer() const;
    void setXapiServer(const QString& value) { FXapiServer = value; }
    // "ERROR" from the start of a search, "OK" when it ended with a result.
    const QString& Status() const { return FStatus; }
    const QString& Adress() const { return FAdress; }
    void setAdress(const QString& value) { FAdress = value; }

    double LatSW = 0, LngSW = 0, LatNE = 0, LngNE = 0; // the search box
    double Latitude() const { return FLatitude; }
    double Longitude() const { return FLongitude; }
    void setLatitude(double value);
    void setLongitude(double value);
    int32_t MaxResult = 100; // most results wanted (the endpoints take no limit)
    int32_t ItemDetail() const { return FItemDetail; }
    // Radius: 500 m around the centre; below 1 the box is used as set.
    int32_t Radius = 500;
    // Tick at which the last search started.
    uint32_t TimingSearch() const { return FTimingSearch; }

    TNotifyEvent OnPlacesSearch;

private:
    struct TJob {
        QString Url;
        QString AlternateUrl; // the same search at the other endpoint
        QString AlternateServer;
        QString CacheDir;
    };
    struct TOutcome {
        std::vector<std::unique_ptr<TQVPlaceResult>> Places;
        QString SwitchedServer; // the endpoint to keep, when switched
    };
    void WorkerLoop(const TStopToken& stop);
    TOutcome RunJob(const TJob& job);
    // The answer of url read into read; false when no answer arrived. A
    // fresh answer that is not whole or holds no place leaves no cache file;
    // a cache file that gives no place is removed and the endpoint asked.
    bool FetchAndRead(const QString& url, const QString& cacheDir, PlacesAnswers::TAnswer& read);
    void Delivered(TOutcome& outcome, bool aborted);
    QString BuildUrl(const QString& server, const QString& tags) const;

    QString FLocalCache;
    QString FXapiServer; // empty: the default Overpass endpoint
    QString FStatus;
    QString FAdress;
    double FLatitude = 0, FLongitude = 0;
    int32_t FItemDetail = 0;
    uint32_t FTimingSearch = 0;
    TQVPlaceResults FResults;

    // Worker hand-over: FJob under FLock; FStart wakes the worker.
    std::mutex FLock;
    std::unique_ptr<TJob> FJob;
    TAutoResetEvent FStart;
    std::atomic<bool> FSearching { false }; // a search runs (Search to its delivery)
    std::atomic<bool> FAbort { false }; // the running search ends without event
    // Last: started once every other member is made; its stop ends the
    // worker and drops a delivery not yet run.
    TJoinableThread FThread;
};
