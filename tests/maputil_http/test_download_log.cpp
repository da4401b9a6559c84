// A failed download and an error answer are told in the foundation's
// category with the address, never with the key its query carries.
#include "LogCapture.h"
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "uqvMapUtil_http.h"

#include <gtest/gtest.h>

TEST(DownloadLog, FailuresAreToldWithoutTheKey)
{
    LoopbackServer server;
    server.SetRoute("/missing", { 404, "error page" });
    LoopbackServer::Route cut { 200, QByteArray(4096, 'x') };
    cut.CloseMidBody = true;
    server.SetRoute("/cut", cut);
    const QString key = QStringLiteral("SECRETKEY0123456789");
    const struct {
        const char* Path;
        const char* Told;
    } cases[] = { { "/missing", "status 404" }, { "/cut", "failed" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        TLogCapture log;
        LoadTextFromUrlOrFile(server.Url(QString::fromLatin1(c.Path)) + QStringLiteral("?key=") + key);
        EXPECT_EQ(log.Count("qv.foundation", QtWarningMsg), 1);
        EXPECT_EQ(log.Count("qv.foundation", QtWarningMsg,
                      { server.Url(QString::fromLatin1(c.Path)), QString::fromLatin1(c.Told) }),
            1);
        EXPECT_FALSE(log.Holds(key));
        EXPECT_FALSE(log.Holds(QStringLiteral("key=")));
    }
}
