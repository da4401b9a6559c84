// Shared pieces of the service-client tests: a loopback server that every
// service host points at, short time-outs, a key, and small answers written
// in each service's documented format.
#pragma once

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "qvThreads.h"
#include "uqvBingRest.h"
#include "uqvMapUtil_http.h"
#include "uqvServiceRequest.h"

#include <QDir>
#include <gtest/gtest.h>

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PointHostsAt(Server);
        DefaultMapQuestKey = QStringLiteral("mqkey");
        DefaultBingKey = QStringLiteral("bingkey");
        FConnect = HttpDefaults().ConnectTimeoutMs.load();
        FLowSpeed = HttpDefaults().LowSpeedSeconds.load();
        HttpDefaults().ConnectTimeoutMs = 2000;
        HttpDefaults().LowSpeedSeconds = 1;
        Cache = MakeTempDir();
    }
    void TearDown() override
    {
        ResetServiceHosts();
        ResetBingRestHost();
        AssignStartDefaults();
        HttpDefaults().ConnectTimeoutMs = FConnect;
        HttpDefaults().LowSpeedSeconds = FLowSpeed;
        ServiceMaxBodyBytes = 16ll * 1024 * 1024;
    }
    // Every service host (and the Bing REST host) at server.
    static void PointHostsAt(const LoopbackServer& server)
    {
        for (int i = 0; i < ServiceHostCount; ++i)
            setServiceHost(TServiceHost(i), server.BaseUrl());
        setBingRestHost(server.BaseUrl());
    }
    // Files below the cache folder, relative paths.
    QStringList CacheFiles(const QString& folder) const
    {
        return QDir(Cache + QLatin1Char('/') + folder).entryList(QDir::Files);
    }
    static LoopbackServer::Route Answer(const QByteArray& body, int status = 200)
    {
        LoopbackServer::Route route;
        route.Status = status;
        route.Body = body;
        return route;
    }

    LoopbackServer Server;
    QString Cache;

private:
    uint32_t FConnect = 0;
    uint32_t FLowSpeed = 0;
};

// A stalled or dripping transfer ends at the whole-transfer limit: a
// fraction of a second here, so that the cases stay quick while each still
// stalls.
class ShortTransfersTest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        FTotalMs = HttpDefaults().TotalTimeoutMs.load();
        HttpDefaults().TotalTimeoutMs = 400;
    }
    void TearDown() override
    {
        HttpDefaults().TotalTimeoutMs = FTotalMs;
        ServicesTest::TearDown();
    }

private:
    uint32_t FTotalMs = 0;
};

// Runs what was handed to the main thread before this call: a marker posted
// now runs after every earlier hand-over.
inline void DrainMainThread()
{
    bool marker = false;
    PostToMainThread([&marker] { marker = true; });
    EXPECT_TRUE(PumpUntil([&marker] { return marker; }));
}

// Answers in the services' documented formats.
namespace Fixture {
inline const QByteArray Search = R"(<?xml version="1.0" encoding="UTF-8"?>
<searchresults timestamp="Sat, 01 Jun 24" querystring="PARIS" polygon="false">
<place place_id="1001" osm_type="relation" osm_id="7444" place_rank="16" boundingbox="48.8,48.9,2.2,2.4" lat="48.8566" lon="2.3522" display_name="Paris, Île-de-France, France" class="place" type="city" importance="0.9" icon="city.png"/>
<place place_id="1002" osm_type="node" osm_id="17807753" place_rank="16" lat="33.6617" lon="-95.5555" display_name="Paris, Lamar County, Texas, L&#039;Amérique" class="place" type="town"/>
</searchresults>
)";
inline const QByteArray Reverse = R"(<?xml version="1.0" encoding="UTF-8"?>
<reversegeocode timestamp="Sat, 01 Jun 24" querystring="format=xml&amp;zoom=18">
<result place_id="2001" osm_type="way" osm_id="5013364" lat="48.8582" lon="2.2945">Tour Eiffel, 5, Avenue Anatole France, Paris, France</result>
<addressparts><attraction>Tour Eiffel</attraction><house_number>5</house_number><road>Avenue Anatole France</road><city>Paris</city><postcode>75007</postcode><country_code>fr</country_code></addressparts>
</reversegeocode>
)";
inline const QByteArray Route = R"({"route":{"distance":1.5,"time":180,"shape":{"maneuverIndexes":[0,2,9],
"shapePoints":[48.1,2.1,48.2,2.2,48.3,2.3]},"legs":[{"distance":1.5,"maneuvers":[
{"narrative":"Start out going north on Rue A.","distance":0.5},
{"narrative":"Turn right onto Rue B, then continue.","distance":1.0},
{"narrative":"Arrive.","distance":0}]}]},"info":{"statuscode":0}})";
inline const QByteArray Elevation = R"({"shapePoints":[48.1,2.1,48.2,2.2,48.3,2.3],"elevationProfile":[
{"distance":0,"height":35.4},{"distance":0.1,"height":-32768},{"distance":0.2,"height":100.5}],
"info":{"statuscode":0}})";
inline const QByteArray Guidance = "{\"guidance\":{\"linkCount\":2}}\n{\"info\":{\"statuscode\":0}}\n";
inline const QByteArray StaticMap = QByteArray("\x89PNG\r\n\x1a\nstatic-map", 18);
} // namespace Fixture
