// Draws the pictures of the default style sheet with QPainter, encodes each
// as PNG and prints Source/shapes/styles/uqvNativeShape_styles_pictures.cpp, which
// holds them as base64 text. Each picture is a simple symbol of the kind it
// marks, drawn with shapes only (no font, so the output does not depend on
// the fonts of the machine), at the size the sheet gives for it.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One symbol to render. Name and the size are printed as the entry's fields, and What becomes the
// comment above it. Draw gets the painter and the image size.
struct Picture {
    const char* Name;
    int Width;
    int Height;
    const char* What;
    std::function<void(QPainter&, int, int)> Draw;
};

// Used for the rims, pens and fills of the symbols drawn on coloured backgrounds.
const QColor White(255, 255, 255);

// A filled disc with a white rim, the background of the round icons.
void Disc(QPainter& p, int w, int h, const QColor& fill)
{
    // A 1.5 pen centred on an ellipse inset by 1 spans about 0.25 to 1.75 from each edge, so the
    // whole rim stays inside the w by h image.
    p.setPen(QPen(White, 1.5));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
}

void RoundSquare(QPainter& p, int w, int h, const QColor& fill, qreal radius)
{
    // The 1-wide pen centred on the 0.5 inset covers exactly the outer pixel row and column on
    // every side.
    p.setPen(QPen(White, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
}

const std::vector<Picture>& Pictures()
{
    // Built on the first call and then reused. This order becomes the order of StylePictures in
    // the printed file.
    static const std::vector<Picture> list = {
        { "bakery", 26, 26, "bakery: a loaf on an orange disc",
            [](QPainter& p, int w, int h) {
                Disc(p, w, h, QColor(0xD9, 0x7A, 0x1E));
                p.setPen(QPen(QColor(0x7A, 0x3E, 0x0C), 1));
                p.setBrush(QColor(0xF6, 0xD3, 0x8E));
                p.drawEllipse(QRectF(5, 9, 16, 9));
                p.setPen(QPen(QColor(0x7A, 0x3E, 0x0C), 1.2));
                // Three score marks spaced 3.5 apart: i = 0 runs from 9,15 to 11,11, and i = 2
                // from 16,15 to 18,11.
                for (int i = 0; i < 3; ++i)
                    p.drawLine(QPointF(9 + i * 3.5, 15), QPointF(11 + i * 3.5, 11));
            } },
        { "bank", 16, 16, "bank: columns under a roof on a blue square",
            [](QPainter& p, int w, int h) {
                RoundSquare(p, w, h, QColor(0x1F, 0x5F, 0xA8), 2);
                p.setPen(Qt::NoPen);
                p.setBrush(White);
                // The roof triangle's peak is at x 8, the middle of the 16 wide square.
                const QPointF roof[] = { { 8, 2.5 }, { 13.5, 5.5 }, { 2.5, 5.5 } };
                p.drawPolygon(roof, 3);
                for (int i = 0; i < 3; ++i)
                    p.drawRect(QRectF(3.5 + i * 3.5, 6.5, 2, 5));
                p.drawRect(QRectF(2.5, 12, 11, 1.5));
            } },
        { "cafe", 26, 26, "cafe: a steaming cup on a brown disc",
            [](QPainter& p, int w, int h) {
                Disc(p, w, h, QColor(0x6F, 0x43, 0x25));
                p.setPen(Qt::NoPen);
                p.setBrush(White);
                QPainterPath cup;
                cup.moveTo(6, 11);
                cup.lineTo(17, 11);
                cup.lineTo(16, 18);
                // The quad curve rounds the cup's bottom, dipping to 21 below its sides at 18.
                cup.quadTo(11.5, 21, 7, 18);
                cup.closeSubpath();
                p.drawPath(cup);
                p.setPen(QPen(White, 1.5));
                p.setBrush(Qt::NoBrush);
                // With no brush, the ellipse is drawn as an open ring: the handle to the right of
                // the cup. The two short lines above are steam.
                p.drawEllipse(QRectF(15.5, 12, 4, 4));
                p.drawLine(QPointF(9, 9), QPointF(10, 6));
                p.drawLine(QPointF(13, 9), QPointF(14, 6));
            } },
        { "embassy", 14, 17, "embassy: a flag on a pole",
            [](QPainter& p, int, int) {
                // There is no background here, so everything around the pole and flag stays
                // transparent. The drawing ignores w and h and uses fixed coordinates inside 14 by
                // 17.
                p.setPen(QPen(QColor(0x33, 0x33, 0x33), 1.5));
                p.drawLine(QPointF(2, 1), QPointF(2, 16));
                p.setPen(QPen(QColor(0x33, 0x33, 0x33), 0.8));
                p.setBrush(QColor(0xC6, 0x28, 0x28));
                QPainterPath flag;
                flag.moveTo(2.5, 1.5);
                flag.quadTo(7, 0, 12.5, 2.5);
                flag.lineTo(12.5, 8.5);
                flag.quadTo(7, 6, 2.5, 7.5);
                flag.closeSubpath();
                p.drawPath(flag);
            } },
        { "toilets", 24, 24, "toilets: a man and a woman on a blue square",
            [](QPainter& p, int w, int h) {
                RoundSquare(p, w, h, QColor(0x2B, 0x6C, 0xB0), 3);
                p.setPen(Qt::NoPen);
                p.setBrush(White);
                p.drawEllipse(QRectF(5, 3.5, 4, 4));
                p.drawRect(QRectF(5, 8.5, 4, 6));
                p.drawRect(QRectF(5, 14.5, 1.6, 6));
                p.drawRect(QRectF(7.4, 14.5, 1.6, 6));
                p.drawEllipse(QRectF(15, 3.5, 4, 4));
                const QPointF dress[] = { { 17, 8.5 }, { 20.5, 16 }, { 13.5, 16 } };
                p.drawPolygon(dress, 3);
                p.drawRect(QRectF(15.2, 16, 1.4, 4.5));
                p.drawRect(QRectF(17.4, 16, 1.4, 4.5));
                p.setPen(QPen(White, 1));
                // A white rule at x 12 splits the 24 wide square into the man's half and the
                // woman's half.
                p.drawLine(QPointF(12, 4), QPointF(12, 20));
            } },
        { "subway_entrance", 14, 20, "subway entrance: an M on a blue sign",
            [](QPainter& p, int w, int h) {
                RoundSquare(p, w, h, QColor(0x1A, 0x4F, 0x9C), 2);
                QPen pen(White, 1.8);
                // A miter join keeps the M's corners sharp rather than rounded.
                pen.setJoinStyle(Qt::MiterJoin);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                const QPointF m[] = { { 3, 15 }, { 3, 5 }, { 7, 11 }, { 11, 5 }, { 11, 15 } };
                p.drawPolyline(m, 5);
            } },
        { "supermarket", 26, 26, "supermarket and butcher: a shopping cart on a purple disc",
            [](QPainter& p, int w, int h) {
                Disc(p, w, h, QColor(0x8E, 0x44, 0xAD));
                p.setPen(QPen(White, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawLine(QPointF(5, 7), QPointF(8, 7));
                const QPointF basket[] = { { 8, 8 }, { 20, 9 }, { 18.5, 15 }, { 9.5, 15 } };
                p.setBrush(White);
                // The basket is filled white. The handle line above it was drawn before the brush
                // was set, which does not affect a line.
                p.drawPolygon(basket, 4);
                p.drawEllipse(QRectF(9.5, 17.5, 2.5, 2.5));
                p.drawEllipse(QRectF(16, 17.5, 2.5, 2.5));
            } },
        { "bar", 26, 26, "bar and pub: a cocktail glass on a red disc",
            [](QPainter& p, int w, int h) {
                Disc(p, w, h, QColor(0xB0, 0x2D, 0x2D));
                p.setPen(Qt::NoPen);
                p.setBrush(White);
                const QPointF glass[] = { { 6, 7 }, { 20, 7 }, { 13, 14 } };
                p.drawPolygon(glass, 3);
                p.drawRect(QRectF(12.3, 13.5, 1.4, 5));
                p.drawRect(QRectF(9, 18.5, 8, 1.5));
            } },
        { "restaurant", 18, 26, "restaurant and fast food: a fork and a knife",
            [](QPainter& p, int w, int h) {
                RoundSquare(p, w, h, QColor(0xE0, 0x6C, 0x1A), 3);
                p.setPen(QPen(White, 1.2));
                for (int i = 0; i < 3; ++i)
                    p.drawLine(QPointF(3.5 + i * 2, 4), QPointF(3.5 + i * 2, 9));
                p.setPen(Qt::NoPen);
                p.setBrush(White);
                p.drawRoundedRect(QRectF(3, 8.5, 5, 2.5), 1, 1);
                p.drawRect(QRectF(4.8, 10, 1.4, 12));
                QPainterPath knife;
                knife.moveTo(12, 4);
                knife.quadTo(15.5, 7, 14, 13);
                knife.lineTo(12, 13);
                knife.closeSubpath();
                p.drawPath(knife);
                p.drawRect(QRectF(12, 12.5, 1.5, 9.5));
            } },
        { "post_office", 24, 24, "post office: an envelope on a yellow disc",
            [](QPainter& p, int w, int h) {
                Disc(p, w, h, QColor(0xE8, 0xB4, 0x10));
                p.setPen(QPen(QColor(0x5A, 0x44, 0x00), 1));
                p.setBrush(White);
                p.drawRect(QRectF(5, 7.5, 14, 9));
                p.setBrush(Qt::NoBrush);
                const QPointF flap[] = { { 5, 7.5 }, { 12, 13 }, { 19, 7.5 } };
                p.drawPolyline(flap, 3);
            } },
        { "pharmacy", 22, 22, "pharmacy: a green cross on a white disc",
            [](QPainter& p, int w, int h) {
                // Same inset as Disc, but with a green rim on a white fill in place of the white
                // rim.
                p.setPen(QPen(QColor(0x1E, 0x8C, 0x3A), 1.2));
                p.setBrush(White);
                p.drawEllipse(QRectF(1, 1, w - 2, h - 2));
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0x1E, 0x8C, 0x3A));
                p.drawRect(QRectF(9, 4.5, 4, 13));
                p.drawRect(QRectF(4.5, 9, 13, 4));
            } },
        { "footway", 56, 56, "footway fill: paving stones laid in offset rows",
            [](QPainter& p, int w, int h) {
                p.fillRect(QRect(0, 0, w, h), QColor(0xE8, 0xDC, 0xC8));
                p.setPen(QPen(QColor(0xB8, 0xA8, 0x90), 1));
                p.setBrush(QColor(0xF2, 0xEA, 0xDA));
                for (int row = 0; row < 4; ++row)
                    for (int col = -1; col < 4; ++col) {
                        // Stones are 12 wide on a 14 pitch and odd rows shift by 7. col -1 covers
                        // the left edge of shifted rows: for row 1, x = -14 + 7 + 1 = -6, so that
                        // stone spans -6 to 6. With 4 x 14 = 56, the tile repeats.
                        const qreal x = col * 14 + (row % 2 ? 7 : 0) + 1;
                        p.drawRoundedRect(QRectF(x, row * 14 + 1, 12, 12), 2, 2);
                    }
            } },
        { "civic", 32, 32, "civic and public fill: red crossed hatching",
            [](QPainter& p, int w, int h) {
                // An alpha of 0x80 keeps the pink base about half transparent under the hatching.
                p.fillRect(QRect(0, 0, w, h), QColor(0xFF, 0xE4, 0xE1, 0x80));
                p.setPen(QPen(QColor(0xC0, 0x39, 0x2B), 1.5));
                // Lines that continue across the edges, so the tile repeats
                // without seams.
                for (int d = -32; d <= 32; d += 8) {
                    p.drawLine(QPointF(d, 0), QPointF(d + 32, 32));
                    p.drawLine(QPointF(d, 32), QPointF(d + 32, 0));
                }
            } },
        { "parking_area", 56, 56, "parking fill: blue stripes with a P",
            [](QPainter& p, int w, int h) {
                p.fillRect(QRect(0, 0, w, h), QColor(0xD6, 0xE9, 0xF8));
                p.setPen(QPen(QColor(0x9C, 0xC4, 0xE4), 2));
                // The 14 step divides 56, so the stripes meet across the tile's edges.
                for (int d = -56; d <= 56; d += 14)
                    p.drawLine(QPointF(d, 56), QPointF(d + 56, 0));
                QPen pen(QColor(0x2B, 0x6C, 0xB0), 3);
                // Flat caps stop the stroke exactly at the path's ends, at 38 at the foot of the
                // stem.
                pen.setCapStyle(Qt::FlatCap);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                QPainterPath letter;
                letter.moveTo(23, 38);
                letter.lineTo(23, 18);
                letter.lineTo(29, 18);
                // The arc's centre is 29,23 with radius 5. It starts at 90 degrees, which is the
                // current point 29,18, and sweeps -180 through 34,23 to 29,28, forming the bowl.
                // The next line returns to the stem.
                letter.arcTo(QRectF(24, 18, 10, 10), 90, -180);
                letter.lineTo(23, 28);
                p.drawPath(letter);
            } },
        { "parking", 17, 15, "parking: a white P on a blue sign",
            [](QPainter& p, int w, int h) {
                RoundSquare(p, w, h, QColor(0x2B, 0x6C, 0xB0), 2);
                QPen pen(White, 2);
                pen.setCapStyle(Qt::FlatCap);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                QPainterPath letter;
                letter.moveTo(6, 12.5);
                letter.lineTo(6, 3);
                letter.lineTo(9, 3);
                // The same P scaled down: centre 9,5.5 and radius 2.5. The arc runs from 9,3 to
                // 9,8, and the next line closes the bowl at the stem, x 6.
                letter.arcTo(QRectF(6.5, 3, 5, 5), 90, -180);
                letter.lineTo(6, 8);
                p.drawPath(letter);
            } },
    };
    return list;
}

QByteArray EncodePng(const Picture& pic)
{
    // The image starts fully transparent, so only what Draw paints is visible in the PNG.
    QImage image(pic.Width, pic.Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        pic.Draw(painter, pic.Width, pic.Height);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Returns the base64 text of the PNG, the form in which the printed file stores it.
    return png.toBase64();
}

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before any painting or PNG encoding takes place.
    QGuiApplication app(argc, argv);
    // Prints the head of the generated source, up to the opening of the StylePictures array.
    std::printf("// The pictures of the default style sheet, as base64 PNG text.\n"
                "//\n"
                "// Made by tools/style_pictures/gen_style_pictures, which draws each\n"
                "// symbol with QPainter (shapes only, no font) and encodes it as PNG; run\n"
                "// it again rather than editing this file (see its CMakeLists.txt).\n"
                "#include \"uqvNativeShape_styles.h\"\n\n"
                "const TStylePicture StylePictures[] = {\n");
    for (const Picture& pic : Pictures()) {
        const QByteArray text = EncodePng(pic);
        std::printf("    // %s, %d x %d.\n", pic.What, pic.Width, pic.Height);
        std::printf("    { \"%s\", %d, %d,\n", pic.Name, pic.Width, pic.Height);
        // Splits the base64 into 100-character literals, which the compiler joins into one. The
        // last chunk gets the closing brace: for 250 characters, chunks start at 0, 100 and 200,
        // and only at 200 does at + 100 reach 250.
        for (qsizetype at = 0; at < text.size(); at += 100)
            std::printf("        \"%s\"%s\n", text.mid(at, 100).constData(), at + 100 >= text.size() ? " }," : "");
    }
    // The count comes from the array's own size, so it always matches the number of entries
    // printed.
    std::printf("};\n\nconst int32_t StylePictureCount = int32_t(sizeof(StylePictures) / sizeof(StylePictures[0]));\n");
    return 0;
}
