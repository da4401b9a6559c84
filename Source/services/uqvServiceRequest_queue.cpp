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
        worker.Token->Stop = true;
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
    // the flag; it never waits for the main thread.
    for (auto it = FWorkers.begin(); it != FWorkers.end();) {
        if (!it->Token->Stop.load()) {
            ++it;
            continue;
        }
        if (it->Thread.joinable())
            it->Thread.join();
        it = FWorkers.erase(it);
    }
}

int32_t TServiceQueue::Pending() const
{
    int32_t running = 0;
    for (const TWorker& worker : FWorkers)
        running += worker.Token->Stop.load() ? 0 : 1;
    return int32_t(FLines.size()) + running;
}

void TServiceQueue::Pump()
{
    // Workers told to stop hold no slot: they are joined first.
    JoinStopped();
    while (!FLines.empty() && (FMaxWorkers == 0 || int32_t(FWorkers.size()) < FMaxWorkers)) {
        TLine line = std::move(FLines.front());
        FLines.pop_front();
        TJob job = line.Prepare ? line.Prepare(line.Text) : FPrepare(line.Text);
        TDone done = line.Done ? line.Done : FDone;
        auto token = std::make_shared<TServiceToken>();
        if (QCoreApplication::instance() == nullptr) {
            // No event loop to hand over to: the request runs here.
            TServiceResult result = job(token->Stop);
            if (done)
                done(line.Text, result);
            continue;
        }
        TWorker& worker = FWorkers.emplace_back();
        worker.Token = token;
        std::shared_ptr<bool> alive = FAlive;
        worker.Thread = std::thread([this, job = std::move(job), text = line.Text, done, token, alive]() {
            TServiceResult result;
            try {
                result = job(token->Stop);
            } catch (...) {
                // Everything: an exception leaving a thread's function ends the
                // process; the request fails and the queue goes on.
                qCWarning(lcServices) << "request worker failed:" << CurrentExceptionText();
                result = TServiceResult();
            }
            if (token->Stop.load())
                return;
            PostToMainThread([this, token, alive, text, done, result = std::move(result)]() mutable {
                if (!*alive || token->Stop.load())
                    return; // the queue went, or the request was cancelled
                Finished(token, text, done, result);
            });
        });
    }
}

void TServiceQueue::Finished(
    const std::shared_ptr<TServiceToken>& token, const QString& line, const TDone& done, TServiceResult& result)
{
    for (auto it = FWorkers.begin(); it != FWorkers.end(); ++it) {
        if (it->Token != token)
            continue;
        // The worker has posted and only returns now: a short join.
        if (it->Thread.joinable())
            it->Thread.join();
        FWorkers.erase(it);
        break;
    }
    // The handler may free the client and this queue with it.
    const std::shared_ptr<bool> alive = FAlive;
    const TDone handler = done;
    if (handler)
        handler(line, result);
    if (*alive)
        Pump();
}
