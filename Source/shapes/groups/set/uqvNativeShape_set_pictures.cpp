// The set of groups and the process-wide image thread: pausing it, joining
// it again, and what its arrivals do.
#include "uqvNativeShape_set.h"
#include "uqvThreadGraphics.h"

#include "qvLog.h"

namespace {
// Sets asking the image thread to hold (main thread only).
int32_t gPausingSets = 0;

void ApplyPictureThreadPause()
{
    if (TThreadGraphicPool* pool = SharedGraphicPool())
        pool->setPause(gPausingSets > 0);
}
} // namespace

bool TQVShapesGroup::Pause() const
{
    TThreadGraphicPool* pool = SharedGraphicPool();
    return pool && pool->Pause();
}

void TQVShapesGroup::setPause(bool value)
{
    if (value != FPausing) {
        FPausing = value;
        gPausingSets += value ? 1 : -1;
    }
    ApplyPictureThreadPause();
}

// A new thread (when this set was its only user) starts with the pause the
// sets ask for.
void TQVShapesGroup::reload()
{
    std::scoped_lock guard(FCritSect);
    DetachGraphicPool(this);
    AttachGraphicPool(this, [this](TObject* Sender) { GraphicPoolEvent(Sender); });
    ApplyPictureThreadPause();
}

// Without a parent the set is being destroyed: nothing is to be repainted,
// and the names still queued are dropped so the thread stops fetching for
// nobody. The thread itself is shared by every set, so it is not stopped
// here; the last set to leave it stops it.
void TQVShapesGroup::GraphicPoolEvent(TObject*)
{
    if (FParent) {
        Repaint();
        return;
    }
    if (TThreadGraphicPool* pool = SharedGraphicPool()) {
        qCDebug(lcShapes) << "pictures arrived for a set of groups that is going: the queue is dropped";
        pool->Clear();
    }
}
