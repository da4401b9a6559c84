// Common main of every test binary: a QApplication on the offscreen platform,
// so that the main-thread hand-over, fonts and images work as in the program.
// Before each test every web-service host points at a port of 127.0.0.1 where
// nothing listens, so no test reaches a real service; tests of the clients
// point the hosts at their loopback server.
#include "LoopbackServer.h"
#include "uqvServiceRequest.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {
class TOfflineServices : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(RefusedPort());
        for (int i = 0; i < ServiceHostCount; ++i)
            setServiceHost(TServiceHost(i), refused);
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TOfflineServices);
    return RUN_ALL_TESTS();
}
