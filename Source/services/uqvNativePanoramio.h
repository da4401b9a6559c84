// The geotagged photo search: the most popular photos inside a box, a page of
// 100 at a time, kept as flat text lines, eight per photo.
//
// Lifecycle of a search:
//   idle      -> Search / SearchAt / NextSearch (main thread): the request
//                step builds the answer-cache key (box, set and page) and
//                either finds the page in the cache or hands the address to
//                the worker; from here IsSearch is true;
//   running   -> the worker fetches and reads the answer into lines of its
//                own (it never touches the client's list);
//   handed    -> the worker, or the cache hit, posts the outcome to the main
//                thread;
//   completed -> on the main thread: the lines replace the photo list,
//                HasMore is taken over, a whole answer is cached, OnPanoramio
//                runs, and only then IsSearch turns false; a search asked for
//                meanwhile (recorded as lost) runs now, on the first page of
//                the box current at that time.
// Freeing the client aborts the transfer, joins the worker and drops any
// outcome still on its way: no event follows.
#pragma once

#include "qvThreads.h"
#include "qvTypes.h"
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_threads.h"
#include "uqvMapUtil_tiles.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// What one answer gave.
struct TPanoramioAnswer {
    // The answer arrived and was read whole (a failed transfer, an HTML page
    // or a truncated document is not): only such an answer is cached.
    bool Whole = false;
    // The answer announced more photos beyond this page.
    bool HasMore = false;
    // Eight lines per photo (TQVNativePanoramio's order).
    QStringList Lines;
};

namespace PanoramioAnswers {
// Photos kept from one answer: the service pages at 100; a larger page is
// cut here and its reading ends, so no answer can grow the list, or the time
// it takes to read it, without bound.
constexpr int32_t MaxPhotos = 1000;
// The photos of a service answer. Each photo object inside an array gives its
// eight lines; a value that is missing gives an empty line; line breaks and
// other control characters in values become blanks (a value never spans
// lines). A picture address that is not an http or https address is dropped
// (empty line); coordinates that are not finite numbers are dropped. A
// truncated answer keeps the photos whose object closed; one cut at
// MaxPhotos counts as whole. abort, when raised, ends the reading at the
// next member or element.
TPanoramioAnswer Read(const QByteArray& body, const std::atomic<bool>* abort = nullptr);
// True for an http or https address with a host and without blanks, control
// characters, quotes, angle brackets or backslashes.
bool IsWebAddress(const QString& text);
} // namespace PanoramioAnswers

// The long-lived worker: serves one search at a time.
class TThreadedPoolPanoramio {
public:
    // Runs on the main thread with the outcome of each search that was not
    // aborted.
    using TDelivery = std::function<void(TPanoramioAnswer& answer)>;

    explicit TThreadedPoolPanoramio(TDelivery event);
    // Aborts the transfer, ends the thread and joins it; nothing is delivered.
    ~TThreadedPoolPanoramio();
    TThreadedPoolPanoramio(const TThreadedPoolPanoramio&) = delete;
    TThreadedPoolPanoramio& operator=(const TThreadedPoolPanoramio&) = delete;

    // Hands url to the worker and wakes it (main thread).
    void Search(const QString& value);
    // Ends the running transfer; its outcome is dropped.
    void Abort() { FAbort = true; }

private:
    void Loop(const TStopToken& stop);

    TDelivery FEvent;
    std::mutex FLock; // guards FUrl
    QString FUrl; // the next address to fetch; empty: none
    TAutoResetEvent StartEvent;
    std::atomic<bool> FAbort { false }; // the running search ends without delivery
    // Last: started once every other member is made; its stop ends the loop
    // and drops a delivery not yet run.
    TJoinableThread FThread;
};

class TQVNativePanoramio : public TObject {
public:
    // Photos asked for per page.
    static constexpr int32_t PageSize = 100;
    // Answers are reused for 60 minutes.
    static constexpr uint32_t CacheMinutes = 60;

    TQVNativePanoramio();
    ~TQVNativePanoramio() override;
    TQVNativePanoramio(const TQVNativePanoramio&) = delete;
    TQVNativePanoramio& operator=(const TQVNativePanoramio&) = delete;

    // The first page of the current box.
    void Search();
    // The first page of the box of Radius km around (lat, Lng).
    void SearchAt(double lat, double Lng, double Radius);
    // The next page, only when HasMore.
    void NextSearch();
    // A search runs: from its request to the end of its completion event.
    bool IsSearch() const;

    int32_t count() const { return int32_t(FItems.size() / 8); }
    QString getPhotoDate(int32_t index) const { return Line(index, 0); }
    QString getPhotoId(int32_t index) const { return Line(index, 1); }
    QString getPhotoTitle(int32_t index) const { return Line(index, 4); }
    QString getOwnerId(int32_t index) const { return Line(index, 5); }
    QString getOwnerName(int32_t index) const { return Line(index, 6); }
    // Always an http or https address, or empty.
    QString getPhotoUrl(int32_t index) const { return Line(index, 7); }
    // -77 when the photo or its coordinate is missing or not a number.
    double getLongitude(int32_t index) const { return Coordinate(index, 2); }
    double getLatitude(int32_t index) const { return Coordinate(index, 3); }
    // The picture address for a size: "/medium/" (any case) replaced by the
    // size's folder; empty when the photo does not exist or has no address.
    QString PhotoSize(int32_t index, TQVPanoramioImageSize size) const;
    // The credit of a photo as HTML: the service's logo linking to the
    // photo's page; empty when the photo does not exist.
    QString HtmlCopyright(int32_t index) const;
    // The photo lines, eight per photo.
    const QStringList& Items() const { return FItems; }

    double LatSW() const { return FLatSW; }
    void setLatSW(double value) { FLatSW = value; }
    double LngSW() const { return FLngSW; }
    void setLngSW(double value) { FLngSW = value; }
    double LatNE() const { return FLatNE; }
    void setLatNE(double value) { FLatNE = value; }
    double LngNE() const { return FLngNE; }
    void setLngNE(double value) { FLngNE = value; }
    int32_t ClickIndex() const { return FClickIndex; }
    void setClickIndex(int32_t value) { FClickIndex = value; }
    int32_t Start() const { return FStart; }
    bool HasMore() const { return FHasMore; }
    const QString& Tag() const { return FTag; }
    void setTag(const QString& value) { FTag = value; }
    const QString& UserId() const { return FUserId; }
    void setUserId(const QString& value) { FUserId = value; }

    // A search completed (also from the cache). The handler may free the
    // client, or the map that owns it: nothing of it is touched afterwards.
    TNotifyEvent OnPanoramio;

private:
    void RequestStep();
    // The answer-cache key of the current request: box, set and page.
    QString CacheKey() const;
    QString BuildUrl() const;
    void Completed(TPanoramioAnswer& answer, const QString& key);
    QString Line(int32_t index, int32_t field) const;
    double Coordinate(int32_t index, int32_t field) const;

    mutable std::mutex CritSect; // the start of a request against IsSearch
    QStringList FItems; // eight lines per photo
    double FLat = 0, FLng = 0, FRadius = 0; // centre and radius (km) of the last SearchAt
    double FLatSW = 0, FLngSW = 0, FLatNE = 0, FLngNE = 0; // the search box
    int32_t FClickIndex = 0; // stored for the caller
    int32_t FStart = 0; // index of the first photo of the page
    bool FLostCall = false; // a search was asked for while one ran
    bool FHasMore = false; // the last answer announced more photos
    bool FInSearch = false; // a search runs (request to end of completion)
    QString FSet; // UserId, or "full" when it is empty
    QString FRunningKey; // the cache key of the running search (the box may change meanwhile)
    QString FTag, FUserId;
    TStringDataCacheList FCacheItems { CacheMinutes };
    // alive: true while the client exists; main thread only, read by the
    // completions of cache hits it posted.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    std::unique_ptr<TThreadedPoolPanoramio> FThread; // last: goes first
};
