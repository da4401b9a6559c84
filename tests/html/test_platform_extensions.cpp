// The Linux platform extensions.
#include "PlatformExtensions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

// Initialising and finalising are counted. The instance made at start-up survives an extra Init
// and Final pair, and the pointer never changes.
TEST(PlatformExtensions, InstanceExistsFromStartUp)
{
    ASSERT_NE(PlatformExtensionsInstance(), nullptr);
    TPlatformExtensions* before = PlatformExtensionsInstance();
    InitPlatformExtensions(); // counted: no second instance
    EXPECT_EQ(PlatformExtensionsInstance(), before);
    FinalPlatformExtensions(); // matches the extra init: the instance stays
    EXPECT_EQ(PlatformExtensionsInstance(), before);
}

// Empty text leaves the rect, ascent and x-height untouched. Otherwise the rect starts at the
// origin with the advance width and line height of QFontMetricsF. The cap height is the ascent
// minus the internal leading, and the x-height is 0.7 of it. For example, ascent 19 and descent 5
// at 20 pixels give leading 4, cap 15 and x-height 10.5.
TEST(PlatformExtensions, TextMetricsKeepTheRelationsOfTheFont)
{
    TPlatformExtensions* ext = PlatformExtensionsInstance();
    for (const int px : { 11, 20, 37 }) {
        QFont font;
        font.setPixelSize(px);
        TRectF rect { 1, 2, 3, 4 };
        float a = -1, d = -1, cap = -1, xh = -1;
        ext->GetTextMetrics(QString(), font, rect, a, d, cap, xh);
        EXPECT_EQ(rect, (TRectF { 1, 2, 3, 4 }));
        EXPECT_EQ(a, -1);
        EXPECT_EQ(xh, -1);

        ext->GetTextMetrics("Hy", font, rect, a, d, cap, xh);
        const QFontMetricsF fm(font);
        EXPECT_EQ(rect, (TRectF { 0, 0, fm.horizontalAdvance("Hy"), fm.height() }));
        EXPECT_FLOAT_EQ(a, fm.ascent());
        EXPECT_FLOAT_EQ(d, fm.descent());
        const float internalLeading = a + d - px;
        EXPECT_FLOAT_EQ(cap, a - internalLeading); // ascent + descent - leading = em height
        EXPECT_FLOAT_EQ(xh, 0.7f * cap);
        EXPECT_GT(cap, 0);
        EXPECT_LT(cap, a);

        // More text is wider but no taller, since the height is the font's, not the glyphs'.
        TRectF wide;
        ext->GetTextMetrics("Hy Hy Hy", font, wide, a, d, cap, xh);
        EXPECT_GT(wide.Width(), rect.Width());
        EXPECT_EQ(wide.Height(), rect.Height());
    }
}

// Family names come out with no two neighbours equal regardless of case. The list is appended to,
// and the first family is skipped when it equals the list's last entry in another case, so the
// size grows by one less than the full count.
TEST(PlatformExtensions, SystemFontsOncePerFamily)
{
    QStringList fonts;
    PlatformExtensionsInstance()->GetSystemFonts(fonts);
    ASSERT_FALSE(fonts.isEmpty());
    for (qsizetype i = 1; i < fonts.size(); ++i)
        EXPECT_NE(fonts[i].compare(fonts[i - 1], Qt::CaseInsensitive), 0) << fonts[i].toStdString();

    // A family equal to the last entry, in another case, is not added again.
    QStringList list { "x", fonts.first().toUpper() };
    PlatformExtensionsInstance()->GetSystemFonts(list);
    EXPECT_EQ(list.size(), fonts.size() + 1);
    EXPECT_EQ(list[1], fonts.first().toUpper());
}

// The list holds executable file names, so this test program's own name must be among them.
TEST(PlatformExtensions, RunningApplicationsIncludeThisProgram)
{
    QStringList apps;
    PlatformExtensionsInstance()->GetRunningAplications(apps);
    EXPECT_TRUE(apps.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
}

namespace {
// Stands in for the desktop's handler: QDesktopServices calls Open by name for each URL. Q_OBJECT
// needs the moc file included at the end.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QStringList Opened;
public slots:
    void Open(const QUrl& url) { Opened << url.toString(); }
};
} // namespace

// Handlers for every scheme catch the URLs, so nothing really opens. Only http, https and mailto
// reach them, with the scheme lower-cased ("HTTPS" arrives as "https"). File paths, empty text and
// other schemes pass nothing on.
TEST(PlatformExtensions, ShellOpenHandsOnlyWebAndMailAddressesToTheDesktop)
{
    TUrlRecorder rec;
    const char* schemes[] = { "http", "https", "mailto", "file", "ftp", "javascript", "smb", "HTTP" };
    for (const char* s : schemes)
        QDesktopServices::setUrlHandler(s, &rec, "Open");
    TPlatformExtensions* ext = PlatformExtensionsInstance();
    for (const char* u :
        { "http://example.org/a", "HTTPS://example.org/b", "mailto:someone@example.org", "file:///etc/passwd",
            "ftp://example.org/", "javascript:alert(1)", "smb://host/share", "", "/etc/passwd", "not a url" })
        ext->ShellOpen(u);
    for (const char* s : schemes)
        QDesktopServices::unsetUrlHandler(s);
    EXPECT_EQ(
        rec.Opened, (QStringList { "http://example.org/a", "https://example.org/b", "mailto:someone@example.org" }));
}

#include "test_platform_extensions.moc"
