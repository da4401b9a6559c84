// The messages of shapes changed on another thread, waiting for the main
// thread (TQVShapeNotices), owned by the set of groups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

class TQVShape;

/* A first-in, first-out queue of shape messages, coalesced per shape: a
   shape holds one entry, in the order of its first waiting message, with
   each distinct message once, in the order they came (a worker building a
   shape sets its properties several times; the observers need hear once
   that they changed). Taking the next message, adding one and forgetting a
   shape that goes are O(1) (on average, through a hash of the shapes), so
   neither a worker producing shapes by the hundred thousand nor a group
   freeing them makes the main thread walk the queue. Not locked: the set
   guards it. */
class TQVShapeNotices {
public:
    // Queues the message unless the shape already waits with it.
    void Add(uint32_t msg, TQVShape* shape);
    // The oldest waiting message and its shape; false when none waits.
    bool Take(uint32_t& msg, TQVShape*& shape);
    // The shape's waiting messages are dropped.
    void Forget(const TQVShape* shape);
    void Clear();
    bool Empty() const { return FOrder.empty(); }
    // Waiting messages, all shapes together.
    size_t Count() const { return FCount; }
    // Shapes with a waiting message.
    size_t ShapeCount() const { return FOrder.size(); }

private:
    struct TEntry {
        TQVShape* Shape = nullptr;
        // Distinct messages, oldest first; Next: the first not yet taken.
        std::vector<uint32_t> Msgs;
        size_t Next = 0;
    };
    std::list<TEntry> FOrder;
    std::unordered_map<const TQVShape*, std::list<TEntry>::iterator> FByShape;
    size_t FCount = 0;
};
