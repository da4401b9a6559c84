// The request queue of one request type: its workers and their hand-over.
#include "uqvServiceRequest.h"

#include "qvLog.h"
#include "qvThreads.h"

#include <QCoreApplication>
#include <QRegularExpression>

TServiceQueue::TServiceQueue(TPrepare prepare, TDone done, int32_t maxWorkers)
    : FPrepare(std::move(prepare))
    , FDone(std::move(done))
    , FMaxWorkers(maxWorkers)
{
}

TServiceQueue::~TServiceQueue()
{
    *FAlive = false;
    Abort();
}

void TServiceQueue::Add(const QString& lines, TDone done, TPrepare prepare)
{
    for (const QString& line : lines.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts))
        FLines.push_back({ line, done, prepare });
    Pump();
}

void TServiceQueue::Stop()
{
    FLines.clear();
    for (TWorker& worker : FWorkers)
        worker.Thread.RequestStop();
}

void TServiceQueue::Abort()
{
    // Every worker is told before any is joined: the joins then overlap.
    Stop();
    JoinStopped();
}

void TServiceQueue::JoinStopped()
{
    // A stopped worker ends as soon as its transfer or its reading notices
    // the stop. Its join serves hand-overs, which may pump this queue again:
    // the stopped workers leave the list before any is joined.
    std::list<TWorker> stopped;
    for (auto it = FWorkers.begin(); it != FWorkers.end();) {
        const auto next = std::next(it);
        if (it->Thread.StopRequested())
            stopped.splice(stopped.end(), FWorkers, it);
        it = next;
    }
    for (TWorker& worker : stopped)
        worker.Thread.Join();
}

int32_t TServiceQueue::Pending() const
{
    int32_t running = 0;
    for (const TWorker& worker : FWorkers)
        running += worker.Thread.StopRequested() ? 0 : 1;
    return int32_t(FLines.size()) + running;
}

void TServiceQueue::Pump()
{
    // Workers told to stop hold no slot: they are joined first (a hand-over
    // served meanwhile may free the queue).
    const std::shared_ptr<bool> alive = FAlive;
    JoinStopped();
    if (!*alive)
        return;
    while (!FLines.empty() && (FMaxWorkers == 0 || int32_t(FWorkers.size()) < FMaxWorkers)) {
        TLine line = std::move(FLines.front());
        FLines.pop_front();
        TJob job = line.Prepare ? line.Prepare(line.Text) : FPrepare(line.Text);
        TDone done = line.Done ? line.Done : FDone;
        if (QCoreApplication::instance() == nullptr) {
            // No event loop to hand over to: the request runs here.
            const TStopToken never;
            TServiceResult result = job(*never.Flag());
            if (done)
                done(line.Text, result);
            continue;
        }
        TWorker& worker = FWorkers.emplace_back();
        const TWorker* key = &worker;
        worker.Thread.Start([this, key, job = std::move(job), text = line.Text, done](const TStopToken& stop) {
            TServiceResult result;
            try {
                result = job(*stop.Flag());
            } catch (...) {
                // Everything: an exception leaving a thread's function ends the
                // process; the request fails and the queue goes on.
                qCWarning(lcServices) << "request worker failed:" << CurrentExceptionText();
                result = TServiceResult();
            }
            if (stop.StopRequested())
                return;
            // Dropped when the request is cancelled or the queue went (its
            // destructor stops every worker) before the call runs.
            stop.Post(
                [this, key, text, done, result = std::move(result)]() mutable { Finished(key, text, done, result); });
        });
    }
}

void TServiceQueue::Finished(const TWorker* worker, const QString& line, const TDone& done, TServiceResult& result)
{
    // The handler may free the client and this queue with it, and so may a
    // hand-over served while the worker is joined.
    const std::shared_ptr<bool> alive = FAlive;
    std::list<TWorker> finished;
    for (auto it = FWorkers.begin(); it != FWorkers.end(); ++it) {
        if (&*it == worker) {
            finished.splice(finished.end(), FWorkers, it);
            break;
        }
    }
    // The worker has posted and only returns now: a short join.
    for (TWorker& ended : finished)
        ended.Thread.Join();
    if (!*alive)
        return;
    const TDone handler = done;
    if (handler)
        handler(line, result);
    if (*alive)
        Pump();
}
