// Worker thread base, the memory-stream pool and the unit's start and end.
#include "uqvThreadGraphics.h"
#include "uqvThreadGraphics_internal.h"

#include "qvLog.h"

void TQVThread::Start()
{
    if (FThread.Joinable())
        return;
    FThread.Start([this] {
        try {
            Execute();
        } catch (...) {
            // Everything: an exception leaving a thread's body ends the
            // process; the thread ends instead and its owner joins it.
            qCWarning(lcDownloads) << "worker thread ended by an exception:" << CurrentExceptionText();
        }
    });
}

void TQVThread::WaitFor() { FThread.Join(); }

void TQVJobThread::setPause(bool value)
{
    FPause = value;
    if (value)
        FEventPause.ResetEvent();
    else
        FEventPause.SetEvent();
}

void TQVJobThread::setWaitForJob(bool value)
{
    if (Terminated())
        value = false;
    FWaitForJob = value;
    if (value)
        FEventJob.ResetEvent();
    else
        FEventJob.SetEvent();
}

void TQVJobThread::StopLoop()
{
    Terminate();
    FEvent.SetEvent();
    setPause(false);
    setWaitForJob(false);
}

void TQVJobThread::Execute()
{
    while (!Terminated()) {
        while (FPause.load() && !Terminated()) {
            FEventPause.WaitFor(UINT32_MAX);
            FPause = false;
        }
        while (FWaitForJob.load() && !Terminated()) {
            FEventJob.WaitFor(UINT32_MAX);
            FWaitForJob = false;
            FEventJob.ResetEvent();
        }
        const uint32_t pause = FSkipPause || NextJobAsksNoHost() ? 0 : FInterval;
        FSkipPause = false;
        if (FEvent.WaitFor(pause))
            break;
        // Paused while asleep or waiting: hold before the job, not after it.
        if (FPause.load())
            continue;
        JobStep();
    }
}

TMemoryStreamFactory::~TMemoryStreamFactory() { Close(); }

std::unique_ptr<TMemoryStream> TMemoryStreamFactory::GetMemoryStream()
{
    {
        std::scoped_lock guard(FCritSect);
        if (!FStreams.empty()) {
            auto stream = std::move(FStreams.front());
            FStreams.erase(FStreams.begin());
            return stream;
        }
    }
    return std::make_unique<TMemoryStream>();
}

void TMemoryStreamFactory::ReleaseMemoryStream(std::unique_ptr<TMemoryStream> value)
{
    if (!value)
        return;
    value->Clear();
    std::scoped_lock guard(FCritSect);
    if (!FClosed && int32_t(FStreams.size()) < FMaxCache)
        FStreams.push_back(std::move(value));
    // else value goes out of scope and frees the stream
}

int32_t TMemoryStreamFactory::PooledCount()
{
    std::scoped_lock guard(FCritSect);
    return int32_t(FStreams.size());
}

void TMemoryStreamFactory::Close()
{
    std::vector<std::unique_ptr<TMemoryStream>> streams;
    {
        std::scoped_lock guard(FCritSect);
        FClosed = true;
        streams.swap(FStreams);
    }
}

namespace {
// The unit's start and end. The pool object itself is never destroyed, so a
// delivered tile freed late at program end may still release its stream to
// it; the end of the unit stops the shared image thread and frees the pooled
// streams.
struct TThreadGraphicsUnit {
    ~TThreadGraphicsUnit()
    {
        StopSharedGraphicPool();
        MemoryStreamFactory->Close();
    }
};
TThreadGraphicsUnit gUnit;
} // namespace

TMemoryStreamFactory* const MemoryStreamFactory = new TMemoryStreamFactory();
