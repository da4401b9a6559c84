// A scope guard that calls one member of an object at its start and another
// at its end, so an exception leaves nothing taken. The map control names
// its guards with it (TDrawLock, TDrawUnlock, TGroupsLock).
#pragma once

template <typename T, void (T::*Enter)(), void (T::*Leave)()> class TMapScope {
public:
    explicit TMapScope(T& object)
        : FObject(object)
    {
        (FObject.*Enter)();
    }
    ~TMapScope() { (FObject.*Leave)(); }
    TMapScope(const TMapScope&) = delete;
    TMapScope& operator=(const TMapScope&) = delete;

private:
    T& FObject;
};
