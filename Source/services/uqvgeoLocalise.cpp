// The geo services component and the route path.
#include "uqvgeoLocalise.h"

int32_t TQVRoutePath::add(double lat, double lng, double alt, int32_t distance, const QString& txt)
{
    FList.push_back(std::make_unique<TQVRoutePathPoint>(lat, lng, alt, txt, distance));
    return int32_t(FList.size()) - 1;
}

TQVRoutePathPoint* TQVRoutePath::getPoint(int32_t index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return FList[size_t(index)].get();
}

TQVGeoLocalise::TQVGeoLocalise(TObject* owner)
    : FOwner(owner)
{
}

TQVGeoLocalise::~TQVGeoLocalise() = default;

int32_t TQVGeoLocalise::Search(const QString&) { return SearchCount(); }

TQVGeoResult* TQVGeoLocalise::getSearchResult(int32_t) { return &FQVGeoResult; }

QString TQVGeoLocalise::Reverse(double, double) { return {}; }
