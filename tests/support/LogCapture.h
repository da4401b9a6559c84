// Captures what the component logs, for tests that check a failure is told:
// while a TLogCapture lives, its rules apply to the qv.* categories and every
// message (from any thread) is kept instead of printed. It starts with the
// limiter of repeated warnings (WarnLimited) emptied.
#pragma once

#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <mutex>
#include <vector>

class TLogCapture {
public:
    struct TEntry {
        QtMsgType Type;
        QString Category;
        QString Text;
    };

    // rules: the logging rules to apply ("qv.*=true": every layer).
    explicit TLogCapture(const QString& rules = QStringLiteral("qv.*=true"));
    ~TLogCapture();
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    std::vector<TEntry> Entries() const;
    // Messages of that category and type whose text holds every fragment.
    int Count(const char* category, QtMsgType type, std::initializer_list<QString> fragments = {}) const;
    // True when any message holds the fragment.
    bool Holds(const QString& fragment) const;

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
    mutable std::mutex FLock;
    std::vector<TEntry> FEntries;
    QtMessageHandler FPrevious = nullptr;
};
