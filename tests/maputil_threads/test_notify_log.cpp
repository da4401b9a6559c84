// What a failing handler of the notification queue tells: one warning of the
// foundation category with its cause, and nothing while the category is off.
#include "LogCapture.h"
#include "uqvMapUtil.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(NotifyQueueLog, AThrowingHandlerIsToldOnceWithItsCause)
{
    TLogCapture log;
    TQvNotify q;
    q.setOnFitBounds([](TObject*) { throw std::runtime_error("no bounds"); });
    q.NotifyMessage(3029, nullptr, nullptr);
    q.PumpMessage();
    EXPECT_EQ(log.Count("qv.foundation", QtWarningMsg), 1);
    EXPECT_EQ(log.Count("qv.foundation", QtWarningMsg, { QStringLiteral("3029"), QStringLiteral("no bounds") }), 1);

    q.setOnFitBounds([](TObject*) { throw 42; }); // not a std::exception
    q.NotifyMessage(3029, nullptr, nullptr);
    q.PumpMessage();
    EXPECT_EQ(log.Count("qv.foundation", QtWarningMsg, { QStringLiteral("unknown exception") }), 1);
}

TEST(NotifyQueueLog, QuietWithoutARule)
{
    TLogCapture log(QStringLiteral("qv.*=false"));
    TQvNotify q;
    q.setOnFitBounds([](TObject*) { throw std::runtime_error("no bounds"); });
    q.NotifyMessage(3029, nullptr, nullptr);
    q.PumpMessage();
    EXPECT_TRUE(log.Entries().empty());
}

} // namespace
