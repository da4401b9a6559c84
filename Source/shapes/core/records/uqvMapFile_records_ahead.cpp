// A long list's records decoded ahead on a thread of their own.
#include "uqvMapFile_records_ahead.h"
#include "uqvMapFile_records_values.h"

#include "uqvMapUtil_threads.h"
#include "uqvNativeShape_kinds.h"

#include "qvLog.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

using namespace qvrecords;

namespace {

// Batches decoded and not yet taken, at most; each of at most
// AheadBatchRecords records or about AheadBatchBytes of record bytes (long
// names and descriptions make fewer records a batch), so what waits stays
// within a few megabytes of texts. Batches of a thousand records hand over
// a tenth of a second's list in about a hundred steps: fewer waits and
// wake-ups than with 256, faster on a loaded machine.
constexpr int AheadDepth = 4;
constexpr int32_t AheadBatchRecords = 1024;
constexpr qsizetype AheadBatchBytes = 1024 * 1024;
// Records decoded between two looks at the stop flag.
constexpr int32_t AheadStopCheck = 32;

void AheadSetRecord(TQVParamParser& parser, QStringView line) { parser.setText(line); }
void AheadSetRecord(TQVParamParser& parser, QByteArrayView line) { parser.setUtf8(line); }

template <class TShape, class TValues, class TView> class TDecodeAhead final : public TQVRecordsAhead {
public:
    using TDecode = void (*)(TQVParamParser&, TValues&);
    using TApply = void (*)(TShape*, const TValues&);

    TDecodeAhead(const std::vector<TView>& lines, TDecode decode, TApply apply)
        : FLines(lines)
        , FDecode(decode)
        , FApply(apply)
    {
        FThread.Start([this] { Decode(); });
    }
    ~TDecodeAhead() override
    {
        {
            std::scoped_lock lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        // Joined before the batches it writes go.
        FThread.Join();
    }

    bool Next(std::chrono::microseconds wait) override
    {
        for (;;) {
            if (FHeld >= 0 && FAt < FHeldCount)
                return true;
            std::unique_lock lock(FLock);
            if (FHeld >= 0) {
                // Every value of the held batch was taken: it is free again.
                FHeld = -1;
                ++FConsumed;
                FChanged.notify_all();
            }
            if (!FChanged.wait_for(lock, wait, [this] { return FProduced > FConsumed || FError; }))
                return false;
            if (FProduced == FConsumed) {
                const std::exception_ptr error = FError;
                lock.unlock();
                std::rethrow_exception(error);
            }
            FHeld = int(FConsumed % AheadDepth);
            FHeldCount = FCounts[size_t(FHeld)];
            FAt = 0;
        }
    }

    void Apply(TQVShape* shape) override
    {
        // The values stay in the batch: the decoding thread writes over
        // them, so a text the shape did not keep goes back to the allocator
        // on the thread that made it (freed here, it would wait for that
        // thread's arena lock).
        const TValues& values = FBatches[size_t(FHeld)][size_t(FAt)];
        ++FAt;
        FApply(static_cast<TShape*>(shape), values);
    }

private:
    // The decoding thread's body.
    void Decode()
    {
        TQVParamParser parser(QString(), QLatin1Char(';'));
        const int32_t n = int32_t(FLines.size());
        int32_t next = 0;
        int slot = -1;
        int32_t count = 0;
        try {
            while (next < n) {
                {
                    std::unique_lock lock(FLock);
                    FChanged.wait(lock, [this] { return FStop || FProduced - FConsumed < AheadDepth; });
                    if (FStop)
                        return;
                    slot = int(FProduced % AheadDepth);
                }
                // A free batch is this thread's alone until it is handed over.
                std::vector<TValues>& batch = FBatches[size_t(slot)];
                count = 0;
                qsizetype bytes = 0;
                while (next < n && count < AheadBatchRecords && bytes < AheadBatchBytes) {
                    if (count % AheadStopCheck == 0 && FStop.load(std::memory_order_relaxed))
                        return;
                    if (size_t(count) == batch.size())
                        batch.emplace_back();
                    const TView line = FLines[size_t(next)];
                    AheadSetRecord(parser, line);
                    FDecode(parser, batch[size_t(count)]);
                    bytes += line.size();
                    ++count;
                    ++next;
                }
                HandOver(slot, count, nullptr);
                slot = -1;
            }
        } catch (...) {
            // Nothing is lost: the records decoded before it are handed over,
            // and the error reaches the reader at the record that threw, as
            // if it had read the record itself.
            qCWarning(lcShapes) << "decoding record" << next + 1 << "of" << n
                                << "ahead of its shape failed; the reader gets the error there";
            HandOver(slot, slot >= 0 ? count : 0, std::current_exception());
        }
    }
    // A batch of count values (none without a slot) and the error that ended
    // the decoding, if any, handed to the reader.
    void HandOver(int slot, int32_t count, std::exception_ptr error)
    {
        {
            std::scoped_lock lock(FLock);
            if (slot >= 0 && count > 0) {
                FCounts[size_t(slot)] = count;
                ++FProduced;
            }
            FError = std::move(error);
        }
        FChanged.notify_all();
    }

    const std::vector<TView>& FLines;
    const TDecode FDecode;
    const TApply FApply;
    // The batches, each written by the thread while free and read by the
    // reader once handed over; FCounts: values in each.
    std::array<std::vector<TValues>, AheadDepth> FBatches;
    std::array<int32_t, AheadDepth> FCounts {};
    std::mutex FLock;
    std::condition_variable FChanged;
    // Under FLock: batches handed over and given back since the start; the
    // error that ended the decoding. FStop: the object is going (set under
    // the lock, read without it between records).
    int64_t FProduced = 0;
    int64_t FConsumed = 0;
    std::exception_ptr FError;
    std::atomic<bool> FStop { false };
    // The reader's alone: the batch it takes values from (-1: none), their
    // count and the next one.
    int FHeld = -1;
    int32_t FHeldCount = 0;
    int32_t FAt = 0;
    // Last: started once every other member is made.
    TJoinableThread FThread;
};

template <class TView>
std::unique_ptr<TQVRecordsAhead> MakeDecodeAhead(const TQVShapeKindInfo& kind, const std::vector<TView>& lines)
{
    if (lines.size() < size_t(DecodeAheadRecords))
        return nullptr;
    if (kind.Kind == nsMarker)
        return std::make_unique<TDecodeAhead<TQVShapeMarker, TQVMarkerValues, TView>>(
            lines, DecodeMarkerRecord, ApplyMarkerRecord);
    if (kind.Kind == nsPoi)
        return std::make_unique<TDecodeAhead<TQVShapePOI, TQVPOIValues, TView>>(lines, DecodePOIRecord, ApplyPOIRecord);
    return nullptr;
}

} // namespace

std::unique_ptr<TQVRecordsAhead> qvrecords::DecodeAhead(
    const TQVShapeKindInfo& kind, const std::vector<QStringView>& lines)
{
    return MakeDecodeAhead(kind, lines);
}

std::unique_ptr<TQVRecordsAhead> qvrecords::DecodeAhead(
    const TQVShapeKindInfo& kind, const std::vector<QByteArrayView>& lines)
{
    return MakeDecodeAhead(kind, lines);
}
