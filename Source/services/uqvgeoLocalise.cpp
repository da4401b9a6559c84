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

double TQVGeoLocalise::Altitude(double, double) { return -9999; }

void TQVGeoLocalise::DirectASyncReverse(
    const QString& Params, const std::shared_ptr<TQVGeoResult>& Result, TOnGeoDone done)
{
    if (!Result)
        return;
    // No reverse-geocoding client yet: the answer of a failed transfer.
    const QString crc = CRC32Str(Params);
    TStringList& lines = Result->DataList();
    lines.Clear();
    lines.Add(QStringLiteral("count=0"));
    lines.Add(QStringLiteral("crcparam=") + crc);
    if (done)
        done();
}

bool TQVGeoLocalise::AlignLatLngToRoute(double&, double&) { return false; }

QString TQVGeoResult::Value(const QString& name) const { return FDataList.Values(name); }

double TQVGeoResult::Latitude() const { return StrToFloatDefDot(Value(QStringLiteral("lat")), 0); }

double TQVGeoResult::Longitude() const { return StrToFloatDefDot(Value(QStringLiteral("lon")), 0); }

bool TQVGeoLocalise::Directions(const QString& Params)
{
    FDirectionsParams = Params;
    FDirectionsResults.Clear();
    return false;
}

void TQVGeoLocalise::AsyncDirections(const QString& Params)
{
    Directions(Params);
    if (OnDirections) {
        auto handler = OnDirections;
        handler(this);
    }
}

void TQVGeoLocalise::TrafficArea(double, double, double, double)
{
    if (OnTrafficLayer) {
        auto handler = OnTrafficLayer;
        handler(this, QString());
    }
    if (OnTraffic) {
        auto handler = OnTraffic;
        handler(this);
    }
}

QString LatLngsToRouteParams(const std::vector<double>& dLatLngs)
{
    if (dLatLngs.size() < 4 || dLatLngs.size() % 2 != 0)
        return {};
    QString text;
    for (size_t i = 0; i + 1 < dLatLngs.size(); i += 2)
        text += (i == 0 ? QStringLiteral("from=") : QStringLiteral("to=")) + FloatToStrDot(dLatLngs[i])
            + QLatin1Char(',') + FloatToStrDot(dLatLngs[i + 1]) + QLatin1Char('&');
    return text;
}

QString TQVGeoLocalise::Altitudes(const QString&) { return {}; }
