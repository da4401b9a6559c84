// Helpers shared by the files of the download-threads unit only.
#pragma once

#include "uqvMapUtil_threads.h"

#include <QStringList>
#include <memory>

// Holds a TThreadStringList's lock for a scope and gives the inner list.
class TListLock {
public:
    explicit TListLock(TThreadStringList& list)
        : FList(list)
        , FInner(list.LockList())
    {
    }
    ~TListLock() { FList.UnlockList(); }
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;
    TStringList* operator->() const { return FInner; }
    TStringList& operator*() const { return *FInner; }

private:
    TThreadStringList& FList;
    TStringList* FInner;
};

// The texts of a list, first to last, read under its lock.
inline QStringList ListStrings(TThreadStringList& list)
{
    TListLock inner(list);
    QStringList strings;
    for (int32_t i = 0; i < inner->Count(); ++i)
        strings << inner->Strings(i);
    return strings;
}

// Removes entry index of a list that owns its objects and hands its object
// to the caller instead of freeing it.
template <typename T> std::unique_ptr<T> TakeObject(TStringList& list, int32_t index)
{
    TObject* obj = list.Objects(index);
    list.setObjects(index, nullptr);
    list.Delete(index);
    return std::unique_ptr<T>(static_cast<T*>(obj));
}

class TThreadGraphicPool;
// Stops, empties, joins and frees the shared image thread whatever its user
// count (end of the program).
void StopSharedGraphicPool();
