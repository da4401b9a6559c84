// Loading texts from files and URLs by their kind, the converter hooks of
// the GPX, KML and GeoJSON roads, and saving texts as UTF-8 with a
// byte-order mark and CR LF line ends.
#include "uqvMapFile.h"

#include "qvLog.h"
#include "qvtImport.h"
#include "uqvMapUtil_http.h"
#include "uqvMapUtil_stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace {

// Converters are installed on the main thread and run by loader workers.
std::mutex ConvertersLock;
std::array<TQVShapesConverter, 4> Converters;

const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);

// The path part of a URL (query and fragment dropped), or the name itself.
QString NamePath(const QString& name)
{
    if (!IsMapFileUrl(name))
        return name;
    QString path = name;
    for (const QChar end : { QLatin1Char('?'), QLatin1Char('#') }) {
        const qsizetype cut = path.indexOf(end);
        if (cut >= 0)
            path.truncate(cut);
    }
    return path;
}

// The answer of a GET; false unless a 2xx answer arrived.
bool GetUrl(const QString& url, QString& text)
{
    TMemoryStream answer;
    int32_t status = 0;
    if (!HTTPGetToStream(url, answer, &status))
        return false; // told by the download
    if (status < 200 || status > 299) {
        qCWarning(lcShapes) << "shapes from" << RedactUrl(url) << "refused: status" << status;
        return false;
    }
    QByteArray bytes = answer.Bytes();
    if (bytes.startsWith(Utf8Bom))
        bytes.remove(0, Utf8Bom.size());
    if (bytes.contains('\0')) {
        qCWarning(lcShapes) << "shapes from" << RedactUrl(url) << "refused: the answer is not text";
        return false;
    }
    text = QString::fromUtf8(bytes);
    return true;
}

QString Converted(TQVMapFileKind kind, const QString& text, const QString& baseDir)
{
    if (kind == mfkNative)
        return text;
    QString shapes;
    if (!ConvertToShapesText(kind, text, baseDir, shapes))
        return {};
    return shapes;
}

} // namespace

TQVMapFileKind MapFileKind(const QString& fileNameOrUrl)
{
    const QString path = NamePath(fileNameOrUrl);
    const QString suffix = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    if (path.lastIndexOf(QLatin1Char('.')) < 0 || suffix.contains(QLatin1Char('/')))
        return mfkNative;
    if (SameTextAscii(suffix, QStringLiteral("gpx")))
        return mfkGpx;
    if (SameTextAscii(suffix, QStringLiteral("kml")))
        return mfkKml;
    if (SameTextAscii(suffix, QStringLiteral("geojson")) || SameTextAscii(suffix, QStringLiteral("json")))
        return mfkGeoJSON;
    return mfkNative;
}

void SetShapesConverter(TQVMapFileKind kind, TQVShapesConverter converter)
{
    if (kind <= mfkNative || kind > mfkGeoJSON)
        return;
    std::scoped_lock guard(ConvertersLock);
    Converters[size_t(kind)] = std::move(converter);
}

bool ConvertToShapesText(TQVMapFileKind kind, const QString& text, const QString& baseDir, QString& shapesText)
{
    if (kind <= mfkNative || kind > mfkGeoJSON)
        return false;
    TQVShapesConverter converter;
    {
        std::scoped_lock guard(ConvertersLock);
        converter = Converters[size_t(kind)];
    }
    if (!converter)
        converter = [kind](const QString& t, const QString& b, QString& out) {
            return DefaultShapesConverter(kind, t, b, out);
        };
    QString result;
    if (!converter(text, baseDir, result))
        return false;
    shapesText = result;
    return true;
}

namespace {

// Bytes converted before they are written: the text goes to the file in
// chunks of this size through one buffer, whatever its length.
constexpr qsizetype SaveChunkBytes = qsizetype(1) << 18;

// The UTF-8 of a text's lines, each ended by CR LF, written to a file in
// chunks through one buffer.
class TLineWriter {
public:
    explicit TLineWriter(QSaveFile& file)
        : FFile(file)
        , FBuffer(new char[SaveChunkBytes])
        , FEnd(FBuffer.get())
    {
    }
    bool Ok() const { return FOk; }
    void Bytes(const char* data, qsizetype size)
    {
        if (Room() < size)
            Flush();
        FEnd = std::copy(data, data + size, FEnd);
    }
    // One line (no line end in it) and CR LF.
    void Line(QStringView line)
    {
        while (!line.isEmpty()) {
            // Three bytes at most per character; a piece never ends between
            // the two halves of a surrogate pair, so each piece converts as
            // it would within the whole line.
            if (Room() < 16)
                Flush();
            qsizetype n = std::min(line.size(), Room() / 3);
            if (n < line.size() && line[n - 1].isHighSurrogate() && line[n].isLowSurrogate())
                --n;
            Piece(line.first(n));
            line = line.sliced(n);
        }
        Bytes("\r\n", 2);
    }
    bool Finish()
    {
        Flush();
        return FOk;
    }

private:
    qsizetype Room() const { return SaveChunkBytes - (FEnd - FBuffer.get()); }
    void Piece(QStringView piece)
    {
        char* const start = FEnd;
        FEnd = FUtf8.appendToBuffer(FEnd, piece);
        if (FUtf8.hasError()) {
            // A lone surrogate: the plain conversion writes '?' for it
            // where the encoder writes a replacement character.
            FUtf8.resetState();
            const QByteArray plain = piece.toUtf8();
            FEnd = std::copy(plain.cbegin(), plain.cend(), start);
        }
    }
    void Flush()
    {
        const qsizetype size = FEnd - FBuffer.get();
        if (FOk && size > 0 && FFile.write(FBuffer.get(), size) != size)
            FOk = false;
        FEnd = FBuffer.get();
    }

    QSaveFile& FFile;
    std::unique_ptr<char[]> FBuffer;
    char* FEnd;
    // Stateless: nothing is carried over from one piece to the next.
    QStringEncoder FUtf8 { QStringEncoder::Utf8, QStringEncoder::Flag::Stateless };
    bool FOk = true;
};

// Every line of the text to the writer, whatever ended it (CR LF, a lone
// LF or a lone CR), the last line too.
void WriteLines(QStringView view, TLineWriter& out)
{
    const qsizetype n = view.size();
    qsizetype start = 0;
    while (start < n) {
        const qsizetype lf = view.indexOf(QLatin1Char('\n'), start);
        const qsizetype stop = lf < 0 ? n : lf;
        const QStringView segment = view.sliced(start, stop - start);
        // A CR inside the segment ends a line of its own, except the one
        // right before the LF, which belongs to it.
        bool lfTaken = false;
        qsizetype from = 0;
        for (qsizetype cr; (cr = segment.indexOf(QLatin1Char('\r'), from)) >= 0; from = cr + 1) {
            out.Line(segment.sliced(from, cr - from));
            if (cr + 1 == segment.size() && lf >= 0)
                lfTaken = true;
        }
        const QStringView rest = segment.sliced(from);
        if (!lfTaken && (lf >= 0 || !rest.isEmpty()))
            out.Line(rest);
        start = stop + 1;
    }
}

} // namespace

bool SaveTextToFile(const QString& fileName, const QString& text)
{
    // UTF-8 after the byte-order mark, converted and written a chunk at a
    // time: a text of any size costs one buffer of SaveChunkBytes.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcShapes) << "cannot write" << fileName << ":" << file.errorString();
        return false;
    }
    TLineWriter out(file);
    out.Bytes(Utf8Bom.constData(), Utf8Bom.size());
    WriteLines(QStringView(text), out);
    if (!out.Finish()) {
        qCWarning(lcShapes) << "cannot write" << fileName << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcShapes) << "cannot write" << fileName << ":" << file.errorString();
        return false;
    }
    return true;
}

bool ReadTextFile(const QString& fileName, QString& text)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile())
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcShapes) << "cannot open" << fileName << ":" << file.errorString();
        return false;
    }
    // One buffer for the bytes and one for the text, both in huge pages
    // when large: filling fresh memory page by page cost more than reading
    // and decoding it. The mark is skipped, not cut out of the bytes.
    QByteArray bytes;
    if (!ReadFileBytes(file, bytes)) {
        qCWarning(lcShapes) << "cannot read" << fileName << ":" << file.errorString();
        return false;
    }
    QByteArrayView view(bytes);
    if (view.startsWith(Utf8Bom))
        view = view.sliced(Utf8Bom.size());
    if (view.contains('\0')) {
        qCWarning(lcShapes) << "shapes file" << fileName << "refused: not text";
        return false; // a picture or another binary file
    }
    text = Utf8ToText(view);
    return true;
}

bool IsMapFileUrl(const QString& name)
{
    return name.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

QString MapFileBaseDir(const QString& fileNameOrUrl)
{
    if (IsMapFileUrl(fileNameOrUrl)) {
        // Scheme and host stay, so a relative reference is completed on the
        // same server: "http://host/dir/a.kml" gives "http://host/dir/".
        const QString path = NamePath(fileNameOrUrl);
        const qsizetype hostStart = path.indexOf(QLatin1String("//"));
        const qsizetype pathStart = path.indexOf(QLatin1Char('/'), hostStart < 0 ? 0 : hostStart + 2);
        if (pathStart < 0)
            return path + QLatin1Char('/');
        return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    QString dir = QFileInfo(fileNameOrUrl).absolutePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString UrlToShapesText(const QString& url)
{
    QString text;
    if (!GetUrl(url, text))
        return {};
    return Converted(MapFileKind(url), text, MapFileBaseDir(url));
}

QString FileToShapesText(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile())
        return IsMapFileUrl(fileName) ? UrlToShapesText(fileName) : QString();
    QString text;
    if (!ReadTextFile(fileName, text))
        return {};
    return Converted(MapFileKind(fileName), text, MapFileBaseDir(fileName));
}

bool LoadMapFileText(const QString& fileNameOrUrl, QString& text, QString& baseDir, TQVMapFileKind* kind)
{
    QString loaded;
    const QFileInfo info(fileNameOrUrl);
    if (!fileNameOrUrl.isEmpty() && info.isFile()) {
        if (!ReadTextFile(fileNameOrUrl, loaded))
            return false;
    } else if (!IsMapFileUrl(fileNameOrUrl) || !GetUrl(fileNameOrUrl, loaded)) {
        return false;
    }
    text = loaded;
    baseDir = MapFileBaseDir(fileNameOrUrl);
    if (kind)
        *kind = MapFileKind(fileNameOrUrl);
    return true;
}
