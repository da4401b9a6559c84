// The coalesced queue of shape messages waiting for the main thread.
#include "uqvNativeShape_set_notices.h"

#include <algorithm>

void TQVShapeNotices::Add(uint32_t msg, TQVShape* shape)
{
    auto found = FByShape.find(shape);
    if (found == FByShape.end()) {
        // A new shape goes to the back, so its place in the queue is that of its first message;
        // the map keeps the list iterator, which stays valid while other entries come and go.
        FOrder.push_back(TEntry { shape, { msg }, 0 });
        FByShape.emplace(shape, std::prev(FOrder.end()));
        ++FCount;
        return;
    }
    // A shape has a handful of kinds of message: the scan is short.
    TEntry& entry = *found->second;
    // Only untaken messages count as duplicates: with Msgs {A, B} and Next 1, adding A appends it
    // again, while adding B does nothing.
    const auto waiting = entry.Msgs.begin() + std::ptrdiff_t(entry.Next);
    if (std::find(waiting, entry.Msgs.end(), msg) != entry.Msgs.end())
        return;
    entry.Msgs.push_back(msg);
    ++FCount;
}

bool TQVShapeNotices::Take(uint32_t& msg, TQVShape*& shape)
{
    if (FOrder.empty())
        return false;
    TEntry& entry = FOrder.front();
    msg = entry.Msgs[entry.Next++];
    shape = entry.Shape;
    --FCount;
    // Once the front entry's last message is taken, its map key goes too, so a later Add starts a
    // fresh entry at the back.
    if (entry.Next == entry.Msgs.size()) {
        FByShape.erase(entry.Shape);
        FOrder.pop_front();
    }
    return true;
}

void TQVShapeNotices::Forget(const TQVShape* shape)
{
    auto found = FByShape.find(shape);
    if (found == FByShape.end())
        return;
    // FCount only counts untaken messages, the ones from Next onwards.
    FCount -= found->second->Msgs.size() - found->second->Next;
    // The list node goes first, because found must still be valid when it is used here.
    FOrder.erase(found->second);
    FByShape.erase(found);
}

void TQVShapeNotices::Clear()
{
    FOrder.clear();
    FByShape.clear();
    FCount = 0;
}
