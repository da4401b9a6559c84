// The map's own geo services component against a loopback server that
// answers like the real services (geocoding, reverse geocoding, directions,
// elevation, traffic incidents), for the roads of the set of groups and of
// the shapes that go through it.
#pragma once

#include "../services/ServicesFixture.h"
#include "MapInternals.h"
#include "uqvNativeShape.h"
#include "uqvgeoLocalise.h"

#include <QUrlQuery>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace geowire {

// The height the elevation route gives a position: from its latitude, so
// each vertex of a line has a height of its own.
inline int32_t HeightOf(double lat) { return int32_t(std::lround(std::fmod(lat * 10000.0, 1000.0))); }

// One traffic incident of the documented answer.
inline QByteArray Incident(double lat, double lng, const QByteArray& description)
{
    return "<TrafficIncident><Point><Latitude>" + QByteArray::number(lat, 'f', 5) + "</Latitude><Longitude>"
        + QByteArray::number(lng, 'f', 5) + "</Longitude></Point><Description>" + description
        + "</Description><RoadClosed>false</RoadClosed><Severity>Minor</Severity></TrafficIncident>";
}

class GeoWireTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        for (int i = 0; i < TileHostCount; ++i)
            setTileHostSetting(TTileHost(i), Tiles.BaseUrl());
        Server.SetHandler([this](const std::string& path, const std::string& query) { return Serve(path, query); });
        MakeMap();
    }
    void TearDown() override
    {
        Release = true;
        FreeMap();
        // The handler reads this fixture's members: the server's threads end
        // before they go.
        Server.Stop();
        ResetTileHostSettings();
        ServicesTest::TearDown();
    }

    // A map in a window of its own, not shown, with the map's own component.
    void MakeMap()
    {
        Window = std::make_unique<QWidget>();
        Window->resize(640, 480);
        Map = new TMapInternals(Window.get());
        Map->SetSize(640, 480);
        Set = Map->ShapesGroup();
        Geo = Map->GeoLocalise();
    }

    // The map goes first, then its window: a window freed with its map
    // inside would take events while the map's timers are joined.
    void FreeMap()
    {
        delete Map;
        Map = nullptr;
        Set = nullptr;
        Geo = nullptr;
        Window.reset();
    }

    // Frees the map while the server holds an answer, then lets the server
    // answer: the transfer is aborted and nothing is called back.
    void FreeMapWhileHeld()
    {
        Watchdog watchdog(10000, "freeing the map mid-request");
        FreeMap();
        Release = true;
        DrainMainThread();
    }

    // Shows the window and waits for the map's first paint.
    bool ShowMap()
    {
        Window->show();
        return Map->ShowAndPaint(640, 480);
    }

    // Places the geocoder knows, by the text asked.
    std::map<QString, std::pair<double, double>> Places { { QStringLiteral("Gare de Lyon, Paris"),
                                                              { 48.8443, 2.3743 } },
        { QStringLiteral("Place de la Bastille, Paris"), { 48.8532, 2.3692 } } };
    // Points of the route between from and to (both included), and incidents
    // of a traffic answer, spread over its box. Atomic: the server's threads
    // read what a test sets, and a socket is no synchronisation the race
    // checker can see.
    std::atomic<int32_t> RoutePoints { 9 };
    std::atomic<int32_t> Incidents { 3 };
    // Paths whose answer waits for Release (or the server's end); set
    // through SetGated, read by the server's threads.
    void SetGated(std::set<std::string> paths)
    {
        std::lock_guard<std::mutex> lock(GatedLock);
        Gated = std::move(paths);
    }
    std::atomic<bool> Release { false };
    std::atomic<int> Waiting { 0 }; // gated answers waiting

    LoopbackServer Tiles;
    std::unique_ptr<QWidget> Window;
    TMapInternals* Map = nullptr;
    TQVShapesGroup* Set = nullptr;
    TQVGeoLocalise* Geo = nullptr;

private:
    bool IsGated(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(GatedLock);
        return Gated.count(path) != 0;
    }

    std::mutex GatedLock;
    std::set<std::string> Gated;

    LoopbackServer::Route Serve(const std::string& path, const std::string& query)
    {
        const QUrlQuery q(QString::fromStdString(query));
        LoopbackServer::Route route;
        if (IsGated(path)) {
            ++Waiting;
            // The server's thread waits, bounded: a test that forgets the
            // gate fails instead of hanging.
            for (int waited = 0; !Release && waited < 20000; waited += 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --Waiting;
        }
        if (path == "/nominatim/v1/search") {
            QByteArray places;
            const auto it = Places.find(q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded));
            if (it != Places.end())
                places = "<place place_id=\"1\" lat=\"" + QByteArray::number(it->second.first, 'f', 4) + "\" lon=\""
                    + QByteArray::number(it->second.second, 'f', 4) + "\" display_name=\"" + it->first.toUtf8()
                    + "\" class=\"place\" type=\"square\"/>";
            route.Body = "<?xml version=\"1.0\"?><searchresults>" + places + "</searchresults>";
        } else if (path == "/nominatim/v1/reverse") {
            route.Body = Fixture::Reverse;
        } else if (path == "/directions/v2/optimizedroute") {
            route.Body = RouteAnswer(q);
        } else if (path == "/elevation/v1/profile") {
            const QStringList values
                = q.queryItemValue(QStringLiteral("latLngCollection")).split(QLatin1Char(','), Qt::SkipEmptyParts);
            QByteArray profile;
            for (qsizetype i = 0; i + 1 < values.size(); i += 2)
                profile += QByteArray(profile.isEmpty() ? "" : ",")
                    + "{\"distance\":0,\"height\":" + QByteArray::number(HeightOf(values[i].toDouble())) + "}";
            route.Body = "{\"elevationProfile\":[" + profile + "],\"info\":{\"statuscode\":0}}";
        } else if (path.rfind("/REST/v1/Traffic/Incidents/", 0) == 0) {
            const QStringList box = QString::fromStdString(path.substr(27)).split(QLatin1Char(','));
            QByteArray incidents;
            for (int32_t i = 0; i < Incidents && box.size() == 4; ++i) {
                const double f = (i + 1.0) / (Incidents + 1.0);
                incidents += Incident(box[0].toDouble() + f * (box[2].toDouble() - box[0].toDouble()),
                    box[1].toDouble() + f * (box[3].toDouble() - box[1].toDouble()),
                    "Incident " + QByteArray::number(i));
            }
            route.Body = "<?xml version=\"1.0\"?><Response><ResourceSets><ResourceSet><Resources>" + incidents
                + "</Resources></ResourceSet></ResourceSets></Response>";
        } else {
            route.Status = 404;
            route.Body = "not found";
        }
        return route;
    }

    // A route in a straight line from "from" to "to" with a maneuver at the
    // start, in the middle and at the end.
    QByteArray RouteAnswer(const QUrlQuery& q) const
    {
        const QStringList from = q.queryItemValue(QStringLiteral("from")).split(QLatin1Char(','));
        const QStringList to = q.queryItemValue(QStringLiteral("to")).split(QLatin1Char(','));
        if (from.size() != 2 || to.size() != 2)
            return "{\"info\":{\"statuscode\":400}}";
        QByteArray points;
        for (int32_t i = 0; i < RoutePoints; ++i) {
            const double f = double(i) / (RoutePoints - 1);
            const double lat = from[0].toDouble() + f * (to[0].toDouble() - from[0].toDouble());
            const double lng = from[1].toDouble() + f * (to[1].toDouble() - from[1].toDouble());
            points
                += QByteArray(i ? "," : "") + QByteArray::number(lat, 'f', 5) + "," + QByteArray::number(lng, 'f', 5);
        }
        const int32_t middle = RoutePoints / 2;
        return "{\"route\":{\"distance\":1.2,\"time\":300,\"shape\":{\"maneuverIndexes\":[0,"
            + QByteArray::number(middle) + "," + QByteArray::number(RoutePoints - 1) + "],\"shapePoints\":[" + points
            + "]},\"legs\":[{\"maneuvers\":["
              "{\"narrative\":\"Head north on Rue de Lyon.\",\"distance\":0.5},"
              "{\"narrative\":\"Keep left onto Boulevard Henri IV.\",\"distance\":0.7},"
              "{\"narrative\":\"Arrive at Place de la Bastille.\",\"distance\":0}]}]},\"info\":{\"statuscode\":0}}";
    }
};

} // namespace geowire
