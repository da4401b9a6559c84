// A big list's records made on two threads on their way to a file: the
// calling thread and a worker make blocks of records into buffers, each
// taking the next block when free; the calling thread writes them in order.
#include "uqvMapFile_records_fields.h"
#include "uqvMapUtil_threads.h"
#include "uqvNativeShape_lists.h"

#include "qvLog.h"

#include <array>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

using namespace qvrecords;

namespace {

using TWriteBytes = decltype(TQVShapeKindInfo::WriteBytes);

// A record that may hold a line break, kept apart in its block: the writer
// splits it into lines as it splits such a record made on its own thread.
struct TBrokenRecord {
    qsizetype Start = 0;
    qsizetype Size = 0;
    // Records of the block ended by CR LF in the bytes before it.
    int32_t LinesBefore = 0;
};

// One block of records made ahead of its writing.
struct TRecordBlock {
    // Each record followed by CR LF, except the broken ones. The records
    // are written straight into it, not copied in one by one.
    TQVRecordBytes Bytes;
    std::vector<TBrokenRecord> Broken;
    // Records in the block, broken ones included.
    int32_t Records = 0;
    // Records ended by CR LF after the last broken one.
    int32_t LinesAfter = 0;
};

/* The blocks of a list's records, made by the writing thread and a worker
   thread, whichever is free, into a ring of slots at most SlotCount blocks
   ahead of the block being written; the writing thread writes them in
   order. Under load or on a busy core the other thread takes the blocks.

   A block is free to take once the block SlotCount before it was written
   (its slot freed); taken blocks are numbered in turn (FNextToMake). A
   slot holds block Block once made; the writing thread alone then reads
   it, writes it and frees it (Block -1). Every hand-over goes through
   FLock, so bytes made on one thread are complete when the other reads
   them.

   started -> blocks made and written -> every block made (the worker
   ends), failed (its exception kept and thrown on the writing thread), or
   stopped (the writer left early: the destructor stops and joins it).

   While it runs nothing may change the list or its shapes: the caller
   writes on its own thread and pumps no events meanwhile (the worker hands
   nothing over to it, so its waits need no pumping). The worker only reads
   the shapes through the record writers' getters, none of which makes
   anything. */
class TRecordBlocks {
public:
    TRecordBlocks(TQVShapeList* list, TWriteBytes write, int32_t blockRecords)
        : FList(list)
        , FWrite(write)
        , FBlockRecords(blockRecords)
        , FCount(list->Count())
        , FBlocks(int32_t((int64_t(FCount) + blockRecords - 1) / blockRecords))
    {
        FThread.Start([this](const TStopToken& stop) { Work(stop); });
    }
    ~TRecordBlocks()
    {
        {
            // Raised under the lock the worker's wait tests it under.
            std::scoped_lock lock(FLock);
            FThread.RequestStop();
        }
        FChanged.notify_all();
        FThread.Join();
    }
    TRecordBlocks(const TRecordBlocks&) = delete;
    TRecordBlocks& operator=(const TRecordBlocks&) = delete;

    int32_t Count() const { return FBlocks; }

    // Block `block` once made, the writing thread making blocks meanwhile
    // while it may; rethrows what stopped the worker.
    const TRecordBlock& Take(int32_t block)
    {
        TSlot& slot = SlotOf(block);
        std::unique_lock lock(FLock);
        while (slot.Block != block) {
            if (FFailure)
                std::rethrow_exception(FFailure);
            if (FNextToMake < FBlocks && FNextToMake < block + int32_t(SlotCount)) {
                MakeTaken(lock, FNextToMake++);
                continue;
            }
            FChanged.wait(lock);
        }
        return slot.Made;
    }
    // Block `block` is written: its slot takes a later block.
    void Written(int32_t block)
    {
        {
            std::scoped_lock lock(FLock);
            SlotOf(block).Block = -1;
            FNextToWrite = block + 1;
        }
        FChanged.notify_all();
    }

private:
    static constexpr size_t SlotCount = 4;
    // A cache line each: the two threads fill neighbouring slots at once,
    // and a shared line went back and forth between them at every record.
    struct alignas(64) TSlot {
        TRecordBlock Made;
        // Block: the block the slot holds, -1 while free or being made.
        int32_t Block = -1;
    };
    TSlot& SlotOf(int32_t block) { return FSlots[size_t(block) % SlotCount]; }

    // Makes a taken block with the lock released, then publishes it.
    void MakeTaken(std::unique_lock<std::mutex>& lock, int32_t block)
    {
        lock.unlock();
        Make(block, SlotOf(block).Made);
        lock.lock();
        SlotOf(block).Block = block;
        FChanged.notify_all();
    }

    void Work(const TStopToken& stop)
    {
        try {
            std::unique_lock lock(FLock);
            for (;;) {
                FChanged.wait(lock, [&] {
                    return stop.StopRequested() || FNextToMake >= FBlocks
                        || FNextToMake < FNextToWrite + int32_t(SlotCount);
                });
                if (stop.StopRequested() || FNextToMake >= FBlocks)
                    return;
                MakeTaken(lock, FNextToMake++);
            }
        } catch (const std::exception& e) {
            // Handed to the writing thread, which throws it as a save on
            // one thread would.
            qCWarning(lcShapes) << "records not made:" << e.what();
            std::scoped_lock lock(FLock);
            FFailure = std::current_exception();
            FChanged.notify_all();
        }
    }

    void Make(int32_t block, TRecordBlock& made) const
    {
        // The slot's bytes were last read by the writing thread (sent to
        // the file): claimed back at once, not line by line as records go
        // in (that was a third of the worker's time).
        TQVRecordBytes& bytes = made.Bytes;
        bytes.ClearAndClaim();
        made.Broken.clear();
        // Counted here and stored once: the slot is read by the other
        // thread when handed over only.
        int32_t records = 0;
        int32_t lines = 0;
        const int32_t first = block * FBlockRecords;
        const int32_t last = int32_t(std::min<int64_t>(int64_t(first) + FBlockRecords, FCount));
        for (int32_t i = first; i < last; ++i) {
            TQVShape* shape = FList->getShape(i);
            if (!shape->Serialize())
                continue;
            const qsizetype start = bytes.size();
            bytes.StartRecord();
            FWrite(bytes, shape);
            if (bytes.size() == start)
                continue;
            ++records;
            if (bytes.MayBreakLine()) {
                const QByteArrayView record(bytes.data() + start, bytes.size() - start);
                if (record.contains('\n') || record.contains('\r')) {
                    made.Broken.push_back({ start, record.size(), lines });
                    lines = 0;
                    continue;
                }
            }
            bytes.Ascii("\r\n", 2);
            ++lines;
        }
        made.Records = records;
        made.LinesAfter = lines;
    }

    TQVShapeList* const FList;
    const TWriteBytes FWrite;
    const int32_t FBlockRecords;
    const int32_t FCount;
    const int32_t FBlocks;
    std::array<TSlot, SlotCount> FSlots;
    std::mutex FLock;
    std::condition_variable FChanged;
    // FNextToMake: the next block no thread took; FNextToWrite: the block
    // the writing thread waits for (those before it are written).
    int32_t FNextToMake = 0;
    int32_t FNextToWrite = 0;
    // FFailure: what ended the worker early (nothing while it runs well).
    std::exception_ptr FFailure;
    // Last: started once every field above is set; its stop (the writer is
    // leaving) lets the worker take no further block. Its join runs nothing
    // meanwhile: the worker may still read the shapes, which no hand-over
    // may change under it.
    TJoinableThread FThread { TJoinServes::Nothing };
};

// A made block's lines written in their order.
void WriteBlock(TQVMapFileWriter& out, const TRecordBlock& block)
{
    const QByteArrayView bytes(block.Bytes.data(), block.Bytes.size());
    qsizetype from = 0;
    for (const TBrokenRecord& broken : block.Broken) {
        out.Utf8Lines(bytes.sliced(from, broken.Start - from), broken.LinesBefore);
        out.Utf8Line(bytes.sliced(broken.Start, broken.Size), true);
        from = broken.Start + broken.Size;
    }
    out.Utf8Lines(bytes.sliced(from), block.LinesAfter);
}

} // namespace

int32_t qvrecords::WriteRecordBlocks(TQVMapFileWriter& out, TQVShapeList* list, QStringView header,
    void (*write)(TQVRecordBytes& record, TQVShape* shape), int32_t blockRecords)
{
    TRecordBlocks blocks(list, write, std::max(blockRecords, 1));
    int32_t written = 0;
    for (int32_t block = 0; block < blocks.Count(); ++block) {
        const TRecordBlock& made = blocks.Take(block);
        if (made.Records > 0) {
            if (written == 0 && !header.isEmpty())
                out.Line(header);
            WriteBlock(out, made);
            written += made.Records;
        }
        blocks.Written(block);
    }
    return written;
}
