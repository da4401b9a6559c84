#include "LogCapture.h"

#include "qvLog.h"

#include <QLoggingCategory>
#include <atomic>

namespace {
// The capture in force; messages come from any thread.
std::atomic<TLogCapture*> gCapture { nullptr };
} // namespace

TLogCapture::TLogCapture(const QString& rules)
{
    gCapture = this;
    // A capture starts with nothing told: a line a test looks for is not
    // held back for one an earlier test caused.
    ResetWarningLimits();
    FPrevious = qInstallMessageHandler(&TLogCapture::Handler);
    QLoggingCategory::setFilterRules(rules);
}

TLogCapture::~TLogCapture()
{
    // Back to the quiet defaults (rules from the environment still apply).
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(FPrevious);
    gCapture = nullptr;
}

void TLogCapture::Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    TLogCapture* capture = gCapture.load();
    if (!capture)
        return;
    std::scoped_lock guard(capture->FLock);
    capture->FEntries.push_back({ type, QString::fromUtf8(context.category ? context.category : ""), text });
}

std::vector<TLogCapture::TEntry> TLogCapture::Entries() const
{
    std::scoped_lock guard(FLock);
    return FEntries;
}

int TLogCapture::Count(const char* category, QtMsgType type, std::initializer_list<QString> fragments) const
{
    int count = 0;
    for (const TEntry& entry : Entries()) {
        if (entry.Category != QLatin1String(category) || entry.Type != type)
            continue;
        bool all = true;
        for (const QString& fragment : fragments)
            all = all && entry.Text.contains(fragment);
        count += all ? 1 : 0;
    }
    return count;
}

bool TLogCapture::Holds(const QString& fragment) const
{
    for (const TEntry& entry : Entries())
        if (entry.Text.contains(fragment))
            return true;
    return false;
}
