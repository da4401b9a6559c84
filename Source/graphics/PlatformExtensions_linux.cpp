// The Linux form of the platform extensions: font families from the font
// database, running programs from /proc, metrics from the font's own tables,
// and the desktop's URL opener limited to http, https and mailto.
#include "PlatformExtensions.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace {

class TPlatformExtensionsLinux final : public TPlatformExtensions {
public:
    void GetSystemFonts(QStringList& FontList) override
    {
        // The font database may report a family more than once (one entry
        // per foundry); neighbours equal without regard to case are one family.
        const QStringList families = QFontDatabase::families();
        for (const QString& family : families) {
            if (!FontList.isEmpty() && FontList.last().compare(family, Qt::CaseInsensitive) == 0)
                continue;
            FontList.append(family);
        }
    }

    void GetRunningAplications(QStringList& Applist) override
    {
        QDir proc(QStringLiteral("/proc"));
        if (!proc.exists())
            return;
        std::vector<int64_t> pids;
        const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& e : entries) {
            bool ok = false;
            const int64_t pid = e.toLongLong(&ok);
            if (ok && pid > 0)
                pids.push_back(pid);
        }
        std::sort(pids.begin(), pids.end());
        for (const int64_t pid : pids) {
            const QString name = ExecutableName(QStringLiteral("/proc/%1").arg(pid));
            if (!name.isEmpty())
                Applist.append(name);
        }
    }

    void GetTextMetrics(const QString& Text, const QFont& Font, TRectF& TextRect, float& Ascent, float& Descent,
        float& CapHeight, float& XHeight) override
    {
        if (Text.isEmpty())
            return;
        const QFontMetricsF fm(Font);
        TextRect = TRectF { 0, 0, fm.horizontalAdvance(Text), fm.height() };
        // Cell ascent and descent in pixels; the em height is the font's pixel
        // size, so the internal leading is what ascent + descent exceed it by.
        const double a = fm.ascent();
        const double d = fm.descent();
        const double em = Font.pixelSize() > 0 ? Font.pixelSize() : QFontInfo(Font).pixelSize();
        const double internalLeading = a + d - em;
        Ascent = static_cast<float>(a);
        Descent = static_cast<float>(d);
        CapHeight = static_cast<float>(a - internalLeading);
        XHeight = static_cast<float>(0.7 * (a - internalLeading));
    }

    void ShellOpen(const QString& Url) override
    {
        const QUrl url(Url, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto"))
            return;
        QDesktopServices::openUrl(url);
    }

private:
    // The executable's file name; the target of "exe" is readable only for
    // our own processes, "comm" (at most 15 characters) for all.
    static QString ExecutableName(const QString& dir)
    {
        const QString target = QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget();
        if (!target.isEmpty())
            return QFileInfo(target).fileName();
        QFile comm(dir + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(comm.read(256)).trimmed();
    }
};

} // namespace

std::unique_ptr<TPlatformExtensions> CreatePlatformExtensions() { return std::make_unique<TPlatformExtensionsLinux>(); }
