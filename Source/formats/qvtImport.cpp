// Helpers shared by the geo-format readers and importers.
#include "qvtImport.h"

#include "qvLog.h"
#include "qvMemory.h"
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_threads.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QString QVEscapeValue(const QString& text)
{
    static const QString chars = QStringLiteral(";=\r\n");
    return EscapeChars(chars, text);
}

bool IsNumberText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

QStringView TrimBlanks(QStringView text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && text[b].unicode() <= 32)
        ++b;
    while (e > b && text[e - 1].unicode() <= 32)
        --e;
    return text.sliced(b, e - b);
}

void ReserveLargeText(QString& text, qsizetype capacity)
{
    text.reserve(capacity);
    AdviseLargeBuffer(text.data(), size_t(text.capacity()) * sizeof(QChar));
}

QString JoinTextPieces(std::span<const TTextPiece> pieces)
{
    qsizetype total = 0;
    const TTextPiece* host = nullptr;
    for (const TTextPiece& piece : pieces) {
        total += piece.Size();
        if (piece.Text && (!host || piece.Text->size() > host->Text->size()))
            host = &piece;
    }
    if (!host || host->Text->capacity() < total || !host->Text->isDetached() || host->Text->isEmpty()) {
        QString result;
        // A little more than the pieces: an empty join is an empty text, not
        // a null one.
        ReserveLargeText(result, total + 64);
        for (const TTextPiece& piece : pieces)
            result += piece.Text ? QStringView(*piece.Text) : piece.Literal;
        return result;
    }
    qsizetype before = 0;
    for (const TTextPiece* piece = pieces.data(); piece != host; ++piece)
        before += piece->Size();
    QString result = std::move(*host->Text);
    const qsizetype hostSize = result.size();
    // Inside the capacity: the buffer stays where it is.
    result.resize(total);
    QChar* data = result.data();
    std::memmove(data + before, data, size_t(hostSize) * sizeof(QChar));
    qsizetype at = 0;
    for (const TTextPiece& piece : pieces) {
        if (&piece == host) {
            at += hostSize;
            continue;
        }
        const QStringView text = piece.Text ? QStringView(*piece.Text) : piece.Literal;
        std::copy(text.begin(), text.end(), data + at);
        at += text.size();
    }
    return result;
}

QString Utf8ToText(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return QString();
    // A UTF-8 byte gives at most one UTF-16 unit. Stateless: an unfinished
    // sequence at the end is replaced, as QString::fromUtf8 does; a
    // byte-order mark at the start is dropped, as it is there.
    QString text(bytes.size(), Qt::Uninitialized);
    AdviseLargeBuffer(text.data(), size_t(bytes.size()) * sizeof(QChar));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar* end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    return text;
}

namespace {

// From this size on, a file read from its start is read in two halves at
// once, the second on a thread of its own: the copies out of the system's
// cache and the first writes into the buffer's pages then share two cores
// (a file of 33 MB took 10 ms on one).
constexpr qint64 TwoHalvesBytes = qint64(8) << 20;

// size bytes of the file at offset into data, by the descriptor (its
// position untouched); false on an error or an end met before.
bool ReadWholeAt(int fd, char* data, qint64 size, qint64 offset)
{
#ifdef Q_OS_UNIX
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
        offset += n;
    }
    return true;
#else
    (void)fd;
    (void)data;
    (void)offset;
    return size == 0;
#endif
}

// The size bytes of a file opened and not yet read, in two halves at once,
// the file then at their end. False, the file's position untouched, when
// they are not all read so (a small, special or text-mode file, no thread,
// an error, a file that shrank): the caller then reads them in turn, as
// always.
bool ReadInHalves(QFile& file, char* data, qint64 size)
{
#ifdef Q_OS_UNIX
    const int fd = file.handle();
    // A file opened as text has its line ends turned by the device's own
    // reads: read the plain way.
    if (fd < 0 || size < TwoHalvesBytes || file.pos() != 0 || file.isTextModeEnabled())
        return false;
    const qint64 half = size / 2;
    bool secondRead = false;
    TJoinableThread second(TJoinServes::Nothing);
    try {
        second.Start([&] { secondRead = ReadWholeAt(fd, data + half, size - half, half); });
    } catch (const std::exception& e) {
        qCInfo(lcFormats) << "file read on one thread:" << e.what();
        return false;
    }
    const bool firstRead = ReadWholeAt(fd, data, half, 0);
    // Joined before its flag is read and before the buffer goes anywhere.
    second.Join();
    return firstRead && secondRead && file.seek(size);
#else
    (void)file;
    (void)data;
    (void)size;
    return false;
#endif
}

} // namespace

bool ReadFileBytes(QFile& file, QByteArray& bytes)
{
    const qint64 expected = file.size() - file.pos();
    if (expected <= 0) { // empty, or a device of unknown size
        bytes = file.readAll();
        return file.error() == QFileDevice::NoError;
    }
    bytes = QByteArray(qsizetype(expected), Qt::Uninitialized);
    AdviseLargeBuffer(bytes.data(), size_t(expected));
    qsizetype got = ReadInHalves(file, bytes.data(), expected) ? qsizetype(expected) : 0;
    while (got < bytes.size()) {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n < 0)
            return false;
        if (n == 0)
            break; // the file shrank while read
        got += qsizetype(n);
    }
    bytes.truncate(got);
    if (got == expected && !file.atEnd())
        bytes += file.readAll(); // it grew
    return file.error() == QFileDevice::NoError;
}

bool ReadUtf8File(const QString& fileName, QString& text)
{
    text.clear();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        qCWarning(lcFormats) << "cannot import" << fileName << ": not a file";
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFormats) << "cannot import" << fileName << ":" << file.errorString();
        return false;
    }
    QByteArray bytes;
    if (!ReadFileBytes(file, bytes))
        qCWarning(lcFormats) << "cannot read all of" << fileName << ":" << file.errorString();
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    text = Utf8ToText(view);
    return true;
}
