// Splits, lays out and draws arbitrary text with the HTML renderer. The first
// byte chooses the flags, the second the box width (negative to 200), the
// rest is the text as UTF-8. Every input must end, without a fault.
#include "zkHTMLGraphics.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t flags
        = data[0] & (czkAlignRight | czkAlignCenter | czkMeasureOnly | czkEmptyLineHeight | czkFirstWordBlock);
    const int32_t width = static_cast<int32_t>(data[1]) - 55;
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

    static QImage image(220, 220, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(11);
    painter.setFont(font);
    TGetDrawGraphic provider = [](const QString& name, QImage& gfx, int32_t, int32_t, int32_t& l, int32_t& h) {
        if (name.size() % 2 == 0) {
            static const QImage pic(16, 12, QImage::Format_ARGB32_Premultiplied);
            gfx = pic;
            l = l ? l : 16;
            h = h ? h : 12;
        }
    };
    TGetAreaAnchor areas = [](int32_t, int32_t, int32_t, int32_t, int32_t, const QString&) {};
    TRect box { 10, 10, 10 + width, 0 };
    HTMLDraw(&painter, html, (data[0] & 0x80) != 0, (data[0] & 0x40) ? 2.0 : 1.0, static_cast<int32_t>(data[1] % 8),
        areas, provider, 10, 10, 1.0, flags, box);
    return 0;
}
