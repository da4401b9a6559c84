// TMemoryStream: bytes with a read/write position, the stream type of the
// component (downloads, pooled tile data, pictures waiting to be decoded,
// owner-draw tile providers). Used where a position matters; plain byte
// buffers are QByteArray.
#pragma once

#include "qvTypes.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TMemoryStream : public TObject {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray data)
        : FData(std::move(data))
    {
    }

    int64_t Size() const { return FData.size(); }
    // Grows with zero bytes or cuts; a position past the new end moves to it.
    void setSize(int64_t size);
    int64_t Position() const { return FPosition; }
    // A position past the end is allowed (a later write fills the gap with
    // zero bytes); a negative one becomes 0, one past the largest stream
    // size (1 GiB) that size.
    void setPosition(int64_t position);
    // Returns the new position.
    int64_t Seek(int64_t offset, TSeekOrigin origin);

    // Reads up to count bytes from the position; returns how many were read.
    int64_t Read(void* buffer, int64_t count);
    QByteArray Read(int64_t count);
    // Writes at the position (overwriting, growing the stream as needed) and
    // moves the position behind the written bytes. Returns count.
    int64_t Write(const void* buffer, int64_t count);
    int64_t Write(const QByteArray& data) { return Write(data.constData(), data.size()); }

    // Size 0, position 0.
    void Clear();
    // All bytes, whatever the position.
    const QByteArray& Bytes() const { return FData; }
    // Replaces the contents; position 0.
    void setBytes(QByteArray data);

    // Replaces the contents with the whole of source (position 0 afterwards);
    // the source's position is left alone.
    void LoadFromStream(const TMemoryStream& source) { setBytes(source.FData); }
    // Replaces the contents with the file's bytes (position 0). False, with
    // the stream left unchanged, when the file cannot be read.
    bool LoadFromFile(const QString& fileName);
    // Writes the whole stream to the file: to a temporary file, then renamed,
    // so no reader ever sees half a file. False when that fails.
    bool SaveToFile(const QString& fileName) const;

private:
    QByteArray FData;
    int64_t FPosition = 0;
};
