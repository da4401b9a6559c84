// The route paths a set of groups makes, private to the set
// (uqvNativeShape.cpp frees them, uqvNativeShape_set.cpp makes them): the
// set's header only names them, so its users need not see the geo services.
#pragma once

#include "uqvNativeShape_set.h"
#include "uqvgeoLocalise.h"

// A route path made by a set of groups, owned by its list until the caller
// frees it.
class TQVNativeRoutePath : public TQVRoutePath {
public:
    explicit TQVNativeRoutePath(TQVShapesGroup* owner);
    ~TQVNativeRoutePath() override;
    TQVNativeRoutePath(const TQVNativeRoutePath&) = delete;
    TQVNativeRoutePath& operator=(const TQVNativeRoutePath&) = delete;

private:
    friend class TQVShapesGroup;
    TQVShapesGroup* FOwner;
};
