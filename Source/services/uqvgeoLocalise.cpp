// The geo services component.
#include "uqvgeoLocalise.h"

#include "uqvMapUtil_arcgis.h"

namespace {
// Gives "lat,lng" with a dot as the decimal mark, whatever the locale, for example "48.5,2.25".
QString LatLngText(double lat, double lng) { return FloatToStrDot(lat) + QLatin1Char(',') + FloatToStrDot(lng); }
} // namespace

TQVGeoLocalise::TQVGeoLocalise(TObject* owner)
    : FOwner(owner)
    , FMapQuest(std::make_unique<TOpenMapQuestServices>())
    , FBing(std::make_unique<TBingServices>())
    , FPlaces(std::make_unique<TQVPlaces>())
{
    // Each client's completion is routed to a handler here, which then raises this component's own
    // event.
    FBing->OnTraffic = [this](TObject* sender) { TrafficDone(sender); };
    FPlaces->OnPlacesSearch = [this](TObject*) {
        // The handler is copied before it is called, so a handler that reassigns OnSearch does not
        // change the object being called.
        const TNotifyEvent handler = OnSearch;
        if (handler)
            handler(this);
    };
    FMapQuest->OnReverse = [this](TObject* sender) { ReverseDone(sender); };
    FMapQuest->OnAltitude = [this](TObject* sender) { AltitudeDone(sender); };
    // This event passes the services client as sender, not this component, unlike the other
    // events.
    FMapQuest->OnSearch = [this](TObject* sender) {
        const TNotifyEvent handler = OnASyncSearch;
        if (handler)
            handler(sender);
    };
    FMapQuest->OnDirections = [this](TObject*) {
        // The results and the parameters of the finished request are copied before the event is
        // raised, so the handler reads this request's route through DirectionsResults.
        CopyDirections();
        FDirectionsParams = FMapQuest->DoneParams();
        const TNotifyEvent handler = OnDirections;
        if (handler)
            handler(this);
    };
}

// Every client is told to stop before any is freed, so their workers wind
// down side by side; each client then joins its own, and none calls back.
TQVGeoLocalise::~TQVGeoLocalise()
{
    FMapQuest->StopRequests();
    FBing->StopRequests();
    FPlaces->Abort();
}

// Only the clients that cache answers get the folder.
void TQVGeoLocalise::setLocalCache(const QString& value)
{
    FLocalCache = value;
    FMapQuest->setLocalCache(value);
    FPlaces->setLocalCache(value);
}

// Runs synchronously and returns the number of results of this search.
int32_t TQVGeoLocalise::Search(const QString& address)
{
    FMapQuest->Search(address);
    return FMapQuest->SearchCount();
}

void TQVGeoLocalise::ASyncSearch(const QString& address) { FMapQuest->AsyncSearch(address); }

int32_t TQVGeoLocalise::SearchCount() const { return FMapQuest->SearchCount(); }

const TStringList& TQVGeoLocalise::SearchResults() const { return FMapQuest->SearchResults(); }

TQVGeoResult* TQVGeoLocalise::getSearchResult(int32_t index)
{
    // An index out of range leaves the previous result in place. The returned object is shared and
    // is overwritten by the next call.
    if (index >= 0 && index < SearchCount())
        FQVGeoResult.DataList().Assign(FMapQuest->getSearchResult(index)->DataList());
    return &FQVGeoResult;
}

QString TQVGeoLocalise::Reverse(double latitude, double longitude)
{
    const QString params
        = QStringLiteral("zoom=18&lat=") + FloatToStrDot(latitude) + QStringLiteral("&lon=") + FloatToStrDot(longitude);
    // A failed reverse request gives an empty name.
    if (!FMapQuest->Reverse(params))
        return QString();
    return FMapQuest->ReverseResult()->Display_name();
}

void TQVGeoLocalise::ASyncReverse(double latitude, double longitude)
{
    FMapQuest->AsyncReverse(
        QStringLiteral("zoom=18&lat=") + FloatToStrDot(latitude) + QStringLiteral("&lon=") + FloatToStrDot(longitude));
}

TStringList& TQVGeoLocalise::ReverseResults()
{
    // The list is created on first use and refilled on every call from the XML of the last reverse
    // answer.
    if (!FReverseResult)
        FReverseResult = std::make_unique<TStringList>();
    TaddresspartsXML reader;
    reader.setXml(FMapQuest->ReverseResult()->Xml());
    FReverseResult->setText(reader.Data());
    return *FReverseResult;
}

double TQVGeoLocalise::Altitude(double latitude, double longitude)
{
    // -9999 means no height: the request gave none, or the first result is not a number.
    if (FMapQuest->Altitude(LatLngText(latitude, longitude)) < 1)
        return -9999;
    // One point asked, one height: the first.
    return StrToFloatDefDot(FMapQuest->AltitudeResults()[0], -9999);
}

// Returns the heights in the order they were asked, joined by commas (two points give, for
// example, "35,120"), or empty when the request gave none.
QString TQVGeoLocalise::Altitudes(const QString& sLatLngs)
{
    if (FMapQuest->Altitude(sLatLngs) < 1)
        return QString();
    QStringList heights;
    for (int32_t i = 0; i < FMapQuest->AltitudeResults().Count(); ++i)
        heights << FMapQuest->AltitudeResults()[i];
    return heights.join(QLatin1Char(','));
}

void TQVGeoLocalise::AsyncAltitude(const QString& sLatLngs) { FMapQuest->AsyncAltitude(sLatLngs); }

void TQVGeoLocalise::DirectASyncReverse(
    const QString& Params, const std::shared_ptr<TQVGeoResult>& Result, TOnGeoDone done)
{
    // Without a result object nothing is requested and done is never called.
    if (!Result)
        return;
    FMapQuest->DirectASyncReverse(Params, Result, std::move(done));
}

bool TQVGeoLocalise::AlignLatLngToRoute(double& latitude, double& longitude)
{
    return FMapQuest->AlignLatLngToRoute(latitude, longitude);
}

void TQVGeoLocalise::CopyDirections() { FDirectionsResults.Assign(FMapQuest->DirectionsResults()); }

bool TQVGeoLocalise::Directions(const QString& Params)
{
    // The parameters are stored before the call, and the results are copied even when it fails, so
    // both always describe the latest request.
    FDirectionsParams = Params;
    const bool ok = FMapQuest->Directions(Params);
    CopyDirections();
    return ok;
}

void TQVGeoLocalise::AsyncDirections(const QString& Params) { FMapQuest->AsyncDirections(Params); }

void TQVGeoLocalise::PlaceSearch(double Lat, double Lng, const QString& Tags)
{
    // A search started while another runs is ignored, not queued.
    if (FPlaces->Searching())
        return;
    FPlaces->setLatitude(Lat);
    FPlaces->setLongitude(Lng);
    FPlaces->Search(Tags);
}

uint32_t TQVGeoLocalise::AbortPlaceSearchIfMaxTime(uint32_t MaxTimeInSecond)
{
    if (!FPlaces->Searching())
        return 0;
    // Counts whole seconds since the search started. For example, 65,400 ms gives 65, which is
    // above a maximum of 60 and so aborts. The elapsed time is returned either way.
    const uint32_t seconds = (GetTickCountMs() - FPlaces->TimingSearch()) / 1000;
    if (seconds > MaxTimeInSecond)
        FPlaces->Abort();
    return seconds;
}

void TQVGeoLocalise::AbortPlaceSearch() { FPlaces->Abort(); }

void TQVGeoLocalise::TrafficArea(double dLatSW, double dLngSW, double dLatNE, double dLngNE)
{
    // South-west latitude and longitude, then north-east, each with five decimals. The key is
    // percent-encoded like any other query value.
    const QString box = FloatToStrFDot(5, dLatSW) + QLatin1Char(',') + FloatToStrFDot(5, dLngSW) + QLatin1Char(',')
        + FloatToStrFDot(5, dLatNE) + QLatin1Char(',') + FloatToStrFDot(5, dLngNE);
    FBing->AsyncTraffic(box + QStringLiteral("?o=xml&key=") + EncodeQueryValue(DefaultBingKey.get()));
}

QString TQVGeoLocalise::TrafficTxtResults() const { return FBing->TrafficTxt(); }

QString TQVGeoLocalise::TrafficXmlResults() const { return FBing->TrafficXml(); }

// Both lookups use the component's cache folder as it stands at the call.
bool TQVGeoLocalise::ArcGisFind(const QString& data, double& Lat, double& Lng)
{
    return ArcGisGeocode(data, FLocalCache, Lat, Lng);
}

QString TQVGeoLocalise::ArcGisReverse(double Lat, double Lng) { return ArcGisReverseGeocode(FLocalCache, Lat, Lng); }

void TQVGeoLocalise::ReverseDone(TObject*)
{
    const TOnReverseEvent handler = OnReverse;
    if (handler)
        handler(this, FMapQuest->ReverseResult()->Display_name());
}

void TQVGeoLocalise::AltitudeDone(TObject*)
{
    const TOnAltitudeEvent handler = OnAltitude;
    if (handler)
        handler(this, FMapQuest->AltitudeResults().Text());
}

void TQVGeoLocalise::TrafficDone(TObject* sender)
{
    // The layer handler may free the component: the second event is read
    // first, and neither touches the component after it.
    const TOnTrafficLayer layer = OnTrafficLayer;
    const TNotifyEvent traffic = OnTraffic;
    // The text is read before either handler runs, because neither may touch the component
    // afterwards.
    const QString text = TrafficTxtResults();
    if (layer)
        layer(sender, text);
    if (traffic)
        traffic(this);
}
