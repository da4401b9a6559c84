// Files of the component's text written a line at a time: UTF-8 with a
// byte-order mark, CR LF line ends, converted and written in chunks through
// one buffer into a temporary file that is renamed into place.
#include "uqvMapFile.h"

#include "qvLog.h"

#include <QSaveFile>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <memory>

#ifdef __linux__
#include <fcntl.h>
#endif

namespace {

// Bytes converted before they are written: the text goes to the file in
// chunks of this size through one buffer, whatever its length.
constexpr qsizetype WriterChunkBytes = qsizetype(1) << 18;

// The disk is asked to start writing what was handed to the file every
// this many bytes, while the next records are made: the sync before the
// rename then finds less left to write (36 MB of markers waited 26 ms
// for it, 20 ms with the hint).
constexpr int64_t WriteBackBytes = int64_t(1) << 21;

} // namespace

struct TQVMapFileWriter::TState {
    explicit TState(const QString& fileName)
        : File(fileName)
        , Buffer(new char[WriterChunkBytes])
        , End(Buffer.get())
    {
    }

    qsizetype Room() const { return WriterChunkBytes - (End - Buffer.get()); }

    void Bytes(const char* data, qsizetype size)
    {
        // Bytes longer than the room left fill it, a chunk at a time.
        while (Room() < size) {
            const qsizetype part = Room();
            End = std::copy(data, data + part, End);
            data += part;
            size -= part;
            Flush();
        }
        End = std::copy(data, data + size, End);
    }

    // One line without a line end in it, then CR LF.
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
        ++Lines;
    }

    void Piece(QStringView piece)
    {
        char* const start = End;
        End = Utf8.appendToBuffer(End, piece);
        if (Utf8.hasError()) {
            // A lone surrogate: the plain conversion writes '?' for it
            // where the encoder writes a replacement character.
            Utf8.resetState();
            const QByteArray plain = piece.toUtf8();
            End = std::copy(plain.cbegin(), plain.cend(), start);
        }
    }

    void Flush()
    {
        Send(Buffer.get(), End - Buffer.get());
        End = Buffer.get();
    }

    // Bytes handed to the file as they are.
    void Send(const char* data, qsizetype size)
    {
        if (!Ok || size <= 0)
            return;
        if (File.write(data, size) != size) {
            Ok = false;
            return;
        }
        Sent += size;
        if (Sent - WriteBackFrom >= WriteBackBytes)
            StartWriteBack();
    }

    // A hint only: the save stays whole without it (the commit syncs
    // everything), so a refusal just ends the hints for this file.
    void StartWriteBack()
    {
#ifdef __linux__
        if (!WriteBack || !File.flush())
            return;
        const int fd = File.handle();
        if (fd < 0 || ::sync_file_range(fd, WriteBackFrom, Sent - WriteBackFrom, SYNC_FILE_RANGE_WRITE) != 0) {
            qCInfo(lcShapes) << "no early write-back for" << File.fileName() << ":" << qt_error_string(errno);
            WriteBack = false;
            return;
        }
        WriteBackFrom = Sent;
#endif
    }

    QSaveFile File;
    std::unique_ptr<char[]> Buffer;
    char* End;
    // Stateless: nothing is carried over from one piece to the next.
    QStringEncoder Utf8 { QStringEncoder::Utf8, QStringEncoder::Flag::Stateless };
    // Ok: every step so far succeeded (the file opened, each chunk written).
    bool Ok = true;
    int64_t Lines = 0;
    // Sent: bytes handed to the file; WriteBackFrom: where the disk has
    // not yet been asked to write; WriteBack: the system takes the hint.
    int64_t Sent = 0;
    int64_t WriteBackFrom = 0;
    bool WriteBack = true;
};

TQVMapFileWriter::TQVMapFileWriter(const QString& fileName)
    : d(std::make_unique<TState>(fileName))
{
    if (!d->File.open(QIODevice::WriteOnly)) {
        qCWarning(lcShapes) << "cannot write" << fileName << ":" << d->File.errorString();
        d->Ok = false;
        return;
    }
    d->Bytes("\xEF\xBB\xBF", 3);
}

// Without Commit the QSaveFile drops its temporary file.
TQVMapFileWriter::~TQVMapFileWriter() = default;

void TQVMapFileWriter::Line(QStringView line)
{
    // Records never hold a line break (their values are escaped): such a
    // line goes straight to the buffer.
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) {
        Text(line);
        return;
    }
    d->Line(line);
}

void TQVMapFileWriter::Text(QStringView view)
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
            d->Line(segment.sliced(from, cr - from));
            if (cr + 1 == segment.size() && lf >= 0)
                lfTaken = true;
        }
        const QStringView rest = segment.sliced(from);
        if (!lfTaken && (lf >= 0 || !rest.isEmpty()))
            d->Line(rest);
        start = stop + 1;
    }
}

void TQVMapFileWriter::Utf8Line(QByteArrayView line, bool mayBreak)
{
    if (mayBreak && (line.contains('\n') || line.contains('\r'))) {
        Text(QString::fromUtf8(line));
        return;
    }
    ++d->Lines;
    if (d->Room() >= line.size() + 2) {
        // The common case, a record within the chunk's room: one copy.
        char* end = std::copy(line.data(), line.data() + line.size(), d->End);
        *end++ = '\r';
        *end++ = '\n';
        d->End = end;
        return;
    }
    d->Bytes(line.data(), line.size());
    d->Bytes("\r\n", 2);
}

void TQVMapFileWriter::Utf8Lines(QByteArrayView lines, int64_t count)
{
    d->Lines += count;
    if (lines.size() <= d->Room()) {
        d->End = std::copy(lines.begin(), lines.end(), d->End);
        return;
    }
    // Past the room left: the buffer goes first, then the lines straight
    // from where they lie (no copy of a block of records).
    d->Flush();
    d->Send(lines.data(), lines.size());
}

int64_t TQVMapFileWriter::LineCount() const { return d->Lines; }

bool TQVMapFileWriter::Commit()
{
    if (!d->File.isOpen())
        return false; // told when it failed to open
    d->Flush();
    if (!d->Ok) {
        qCWarning(lcShapes) << "cannot write" << d->File.fileName() << ":" << d->File.errorString();
        d->File.cancelWriting();
        return false;
    }
    if (!d->File.commit()) {
        qCWarning(lcShapes) << "cannot write" << d->File.fileName() << ":" << d->File.errorString();
        return false;
    }
    return true;
}
