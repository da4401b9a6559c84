// A long list's records decoded ahead on a thread of their own.
#include "uqvMapFile_records_ahead.h"
#include "uqvMapFile_records_values.h"

#include "uqvMapUtil_threads.h"
#include "uqvMapUtil_world.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_polygon.h"

#include "qvLog.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <type_traits>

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
// Threads that decode, each taking every other batch: decoding a record
// costs more than making and filling its shape, so one thread would leave
// the reader waiting.
constexpr int AheadThreads = 2;
// Records decoded between two looks at the stop flag.
constexpr int32_t AheadStopCheck = 32;

// Where each batch of the lines starts (and, last, where the lines end).
template <class TView> std::vector<int32_t> AheadBatchStarts(const std::vector<TView>& lines)
{
    std::vector<int32_t> starts { 0 };
    const int32_t n = int32_t(lines.size());
    int32_t count = 0;
    qsizetype bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (count == AheadBatchRecords || bytes >= AheadBatchBytes) {
            starts.push_back(i);
            count = 0;
            bytes = 0;
        }
        ++count;
        bytes += lines[size_t(i)].size();
    }
    starts.push_back(n);
    return starts;
}

template <class TShape, class TValues, class TView> class TDecodeAhead final : public TQVRecordsAhead {
public:
    using TDecode = void (*)(TQVParamParser&, TValues&);
    using TApply = void (*)(TShape*, TQVParamParser&, TValues&);
    // Lines and polygons: only the vertices are decoded here.
    static constexpr bool VerticesOnly = std::is_same_v<TValues, TQVLineValues>;

    TDecodeAhead(const std::vector<TView>& lines, TDecode decode, TApply apply, const TQVWorldInfo* world)
        : FLines(lines)
        , FStarts(AheadBatchStarts(lines))
        , FDecode(decode)
        , FApply(apply)
    {
        // A projection handler is the library user's: it runs on the main
        // thread only.
        if constexpr (std::is_same_v<TValues, TQVMarkerValues>)
            if (world && !world->OnProjectionLatLngToXY()) {
                FPlacement.Done = true;
                FPlacement.Zoom = world->Zoom();
                FPlacement.TileSize = world->TileSize();
            }
        for (int k = 0; k < AheadThreads; ++k)
            FThreads[size_t(k)].Start([this, k] { Decode(k); });
    }
    ~TDecodeAhead() override
    {
        {
            std::scoped_lock lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        // Joined before the batches they write go.
        for (TJoinableThread& thread : FThreads)
            thread.Join();
    }

    bool Next(std::chrono::microseconds wait) override
    {
        for (;;) {
            if (FHeld >= 0 && FAt < FHeldCount)
                return true;
            std::unique_lock lock(FLock);
            if (FHeld >= 0) {
                TSlot& held = FSlots[size_t(FHeld)];
                // The record after the held batch's last threw: its error
                // reaches the reader there.
                if (held.Error) {
                    const std::exception_ptr error = held.Error;
                    lock.unlock();
                    std::rethrow_exception(error);
                }
                // Every value of the held batch was taken: it is free again.
                held.Ready = false;
                FHeld = -1;
                ++FConsumed;
                FChanged.notify_all();
            }
            const int slot = int(FConsumed % AheadDepth);
            if (!FChanged.wait_for(lock, wait, [this, slot] { return FSlots[size_t(slot)].Ready; }))
                return false;
            FHeld = slot;
            FHeldCount = FSlots[size_t(slot)].Count;
            FAt = 0;
            FNoField.Add(FSlots[size_t(slot)].NoField);
        }
    }

    bool ReadsParser() const override { return VerticesOnly; }

    void Apply(TQVShape* shape, TQVParamParser& parser) override
    {
        // The values stay in the batch, which the decoding thread writes
        // over: the texts other than the name and the hint (most often
        // empty) go back to the allocator on the thread that made them
        // (freed here, they would wait for that thread's arena lock). The
        // name and the hint move into the shape, which keeps them: left
        // shared with the batch, each would cost the decoding thread a
        // count changed on a line this thread holds. A line's vertices are
        // taken over whole too.
        TValues& values = FBatches[size_t(FHeld)][size_t(FAt)];
        ++FAt;
        FApply(static_cast<TShape*>(shape), parser, values);
    }

    void Skip() override { ++FAt; }

    const TQVNoFieldLines& NoField() const override { return FNoField; }

private:
    // A decoding thread's body: the batches from first on, every
    // AheadThreads-th, each into its slot once the reader freed it.
    void Decode(int first)
    {
        TQVParamParser parser(QString(), QLatin1Char(';'));
        // The view's projection at the snapshot's zoom and tile size, of
        // this thread's own.
        TQVWorldInfo world;
        if (FPlacement.Done) {
            world.setTileSize(FPlacement.TileSize);
            world.setZoom(FPlacement.Zoom);
        }
        const int64_t batches = int64_t(FStarts.size()) - 1;
        for (int64_t b = first; b < batches; b += AheadThreads) {
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock, [this, b] { return FStop || b - FConsumed < AheadDepth; });
                if (FStop)
                    return;
            }
            // A slot whose batch was taken is this thread's alone until it
            // is handed over again.
            const int slot = int(b % AheadDepth);
            std::vector<TValues>& batch = FBatches[size_t(slot)];
            const int32_t from = FStarts[size_t(b)];
            const int32_t to = FStarts[size_t(b) + 1];
            int32_t count = 0;
            TQVNoFieldLines noField;
            std::exception_ptr error;
            try {
                for (; from + count < to; ++count) {
                    if (count % AheadStopCheck == 0 && FStop.load(std::memory_order_relaxed))
                        return;
                    if (size_t(count) == batch.size())
                        batch.emplace_back();
                    const TView line = FLines[size_t(from + count)];
                    noField.Check(line, from + count);
                    // A long line's record is read apart by the reader.
                    if constexpr (VerticesOnly)
                        if (line.size() > LongRecordChars) {
                            batch[size_t(count)] = TValues();
                            continue;
                        }
                    SetRecord(parser, line);
                    FDecode(parser, batch[size_t(count)]);
                    if constexpr (std::is_same_v<TValues, TQVMarkerValues>)
                        Place(world, batch[size_t(count)]);
                }
            } catch (...) {
                // Nothing is lost: the records decoded before it are handed
                // over, and the error reaches the reader at the record that
                // threw, as if it had read the record itself.
                qCWarning(lcShapes) << "decoding record" << from + count + 1 << "of" << FLines.size()
                                    << "ahead of its shape failed; the reader gets the error there";
                error = std::current_exception();
            }
            {
                std::scoped_lock lock(FLock);
                FSlots[size_t(slot)] = TSlot { count, true, error, noField };
            }
            FChanged.notify_all();
            if (error)
                return;
        }
    }

    void Place(const TQVWorldInfo& world, TQVMarkerValues& values) const
    {
        values.Placement = FPlacement;
        if (FPlacement.Done)
            world.LatLngToWorldXY(
                values.Common.Latitude, values.Common.Longitude, values.Placement.X, values.Placement.Y);
    }

    // A batch's slot: its values' count, whether it is handed over, what
    // the record after its last threw, and its lines without a field.
    struct TSlot {
        int32_t Count = 0;
        bool Ready = false;
        std::exception_ptr Error;
        TQVNoFieldLines NoField;
    };

    const std::vector<TView>& FLines;
    const std::vector<int32_t> FStarts;
    const TDecode FDecode;
    const TApply FApply;
    // The zoom and tile size markers are placed at (Done false: not placed).
    TQVWorldPlacement FPlacement;
    // The batches, each written by its thread while its slot is free and
    // read by the reader once handed over.
    std::array<std::vector<TValues>, AheadDepth> FBatches;
    std::mutex FLock;
    std::condition_variable FChanged;
    // Under FLock: the slots' states and the batches the reader took and
    // gave back since the start. FStop: the object is going (set under the
    // lock, read without it between records).
    std::array<TSlot, AheadDepth> FSlots {};
    int64_t FConsumed = 0;
    std::atomic<bool> FStop { false };
    // The reader's alone: the slot it takes values from (-1: none), their
    // count and the next one; the lines without a field it was handed.
    int FHeld = -1;
    int32_t FHeldCount = 0;
    int32_t FAt = 0;
    TQVNoFieldLines FNoField;
    // Last: started once every other member is made.
    std::array<TJoinableThread, AheadThreads> FThreads;
};

// Whether the records of a list of lines or polygons hold enough vertices to
// read ahead (long records, read apart, not counted).
template <class TView> bool EnoughLineChars(const std::vector<TView>& lines)
{
    qsizetype chars = 0;
    for (const TView line : lines) {
        if (line.size() <= LongRecordChars)
            chars += line.size();
        if (chars >= DecodeAheadLineChars)
            return true;
    }
    return false;
}

template <class TView>
std::unique_ptr<TQVRecordsAhead> MakeDecodeAhead(
    const TQVShapeKindInfo& kind, const std::vector<TView>& lines, const TQVWorldInfo* world)
{
    if (kind.Kind == nsLine || kind.Kind == nsPolygon) {
        if (!EnoughLineChars(lines))
            return nullptr;
        if (kind.Kind == nsLine)
            return std::make_unique<TDecodeAhead<TQVShapeLine, TQVLineValues, TView>>(
                lines, DecodeLineVertices, ApplyLineRecord, world);
        return std::make_unique<TDecodeAhead<TQVShapePolygone, TQVLineValues, TView>>(
            lines, DecodeLineVertices, ApplyPolygonRecord, world);
    }
    if (lines.size() < size_t(DecodeAheadRecords))
        return nullptr;
    if (kind.Kind == nsMarker)
        return std::make_unique<TDecodeAhead<TQVShapeMarker, TQVMarkerValues, TView>>(
            lines, DecodeMarkerRecord,
            [](TQVShapeMarker* marker, TQVParamParser&, TQVMarkerValues& values) { ApplyMarkerRecord(marker, values); },
            world);
    if (kind.Kind == nsPoi)
        return std::make_unique<TDecodeAhead<TQVShapePOI, TQVPOIValues, TView>>(
            lines, DecodePOIRecord,
            [](TQVShapePOI* poi, TQVParamParser&, TQVPOIValues& values) { ApplyPOIRecord(poi, values); }, world);
    return nullptr;
}

} // namespace

std::unique_ptr<TQVRecordsAhead> qvrecords::DecodeAhead(
    const TQVShapeKindInfo& kind, const std::vector<QStringView>& lines, const TQVWorldInfo* world)
{
    return MakeDecodeAhead(kind, lines, world);
}

std::unique_ptr<TQVRecordsAhead> qvrecords::DecodeAhead(
    const TQVShapeKindInfo& kind, const std::vector<QByteArrayView>& lines, const TQVWorldInfo* world)
{
    return MakeDecodeAhead(kind, lines, world);
}
