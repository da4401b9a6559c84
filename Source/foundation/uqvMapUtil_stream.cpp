/*
 * Keeps the bytes in a QByteArray and a separate read/write position. Reads copy from the position
 * and advance it. Writes past the end grow the data through setSize, which fills the gap with zero
 * bytes. Every size and position is kept within MaxStreamSize, so position + count never
 * overflows. Files replace or write the whole contents, and failures are logged in the foundation
 * category.
 */
#include "uqvMapUtil_stream.h"

#include "qvLog.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

namespace {
// Largest stream size accepted by setSize and Write: nothing the component
// keeps in memory comes near it (HTTP bodies stop at 64 MiB), and it keeps
// position + count far from overflowing.
constexpr int64_t MaxStreamSize = int64_t(1) << 30;
} // namespace

// A size outside 0..MaxStreamSize is ignored silently. The memset is needed because
// QByteArray::resize leaves the added bytes uninitialised.
void TMemoryStream::setSize(int64_t size)
{
    if (size < 0 || size > MaxStreamSize)
        return;
    const qsizetype old = FData.size();
    FData.resize(static_cast<qsizetype>(size));
    if (size > old)
        std::memset(FData.data() + old, 0, static_cast<size_t>(size - old));
    if (FPosition > size)
        FPosition = size;
}

void TMemoryStream::setPosition(int64_t position) { FPosition = std::clamp<int64_t>(position, 0, MaxStreamSize); }

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    int64_t base = 0;
    switch (origin) {
    case TSeekOrigin::soBeginning:
        base = 0;
        break;
    case TSeekOrigin::soCurrent:
        base = FPosition;
        break;
    case TSeekOrigin::soEnd:
        base = FData.size();
        break;
    }
    // Bounding the offset keeps base + offset within int64. Example: at position 100, Seek(-200,
    // soCurrent) gives 0 through the clamp in setPosition.
    if (offset > MaxStreamSize || offset < -MaxStreamSize)
        return FPosition;
    setPosition(base + offset);
    return FPosition;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    // A position at or past the end, which setPosition allows, reads nothing.
    if (count <= 0 || FPosition >= FData.size())
        return 0;
    const int64_t n = std::min<int64_t>(count, FData.size() - FPosition);
    std::memcpy(buffer, FData.constData() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

QByteArray TMemoryStream::Read(int64_t count)
{
    if (count <= 0 || FPosition >= FData.size())
        return {};
    const int64_t n = std::min<int64_t>(count, FData.size() - FPosition);
    QByteArray out = FData.mid(static_cast<qsizetype>(FPosition), static_cast<qsizetype>(n));
    FPosition += n;
    return out;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    // The check is written as count > MaxStreamSize - FPosition so that the sum itself cannot
    // overflow. Example: at position 10 on a 4-byte stream, writing 2 bytes calls setSize(12),
    // zero-fills bytes 4..9, and the data lands at 10..11.
    if (count <= 0 || FPosition > MaxStreamSize || count > MaxStreamSize - FPosition)
        return 0;
    const int64_t end = FPosition + count;
    if (end > FData.size())
        setSize(end);
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

void TMemoryStream::Clear()
{
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::setBytes(QByteArray data)
{
    FData = std::move(data);
    FPosition = 0;
}

bool TMemoryStream::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcFoundation) << "cannot open" << fileName << "for reading:" << file.errorString();
        return false;
    }
    // A device without a size (a pipe) is read to its end as well.
    QByteArray data = file.readAll();
    // The error is checked after readAll and before setBytes, so a failed read leaves the stream
    // as it was.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcFoundation) << "cannot read" << fileName << ":" << file.errorString();
        return false;
    }
    setBytes(std::move(data));
    return true;
}

bool TMemoryStream::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    // cancelWriting discards the temporary file, so the existing target file is left as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(FData) != FData.size()) {
        qCWarning(lcFoundation) << "cannot write" << fileName << ":" << file.errorString();
        file.cancelWriting();
        return false;
    }
    // commit replaces the target with the temporary file; until it succeeds, readers see only the
    // old file.
    if (!file.commit()) {
        qCWarning(lcFoundation) << "cannot write" << fileName << ":" << file.errorString();
        return false;
    }
    return true;
}
