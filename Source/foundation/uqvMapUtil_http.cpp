// Download into a stream, text from a file or URL, base64 and byte streams.
#include "uqvMapUtil_http.h"

#include "qvLog.h"

#include <QFileInfo>

bool HTTPGetToStream(const QString& url, TMemoryStream& stream, int32_t* status, const std::atomic<bool>* abort)
{
    THttpOptions options;
    options.Abort = abort;
    const THttpResult result = HttpGet(url, options);
    if (status)
        *status = result.Status;
    if (!result.Ok) {
        // The address without its query: keys travel there.
        qCWarning(lcFoundation) << "download of" << RedactUrl(url) << "failed:" << result.Error;
        return false;
    }
    stream.Write(result.Body);
    return true;
}

QString LoadTextFromUrlOrFile(const QString& name, bool* ok)
{
    if (ok)
        *ok = true;
    const QFileInfo info(name);
    if (!name.isEmpty() && info.exists() && info.isFile()) {
        TMemoryStream file;
        if (!file.LoadFromFile(name)) {
            if (ok)
                *ok = false;
            return {};
        }
        return QString::fromUtf8(file.Bytes());
    }
    TMemoryStream answer;
    int32_t status = 0;
    if (!HTTPGetToStream(name, answer, &status))
        return {};
    if (status != 200)
        qCWarning(lcFoundation) << RedactUrl(name) << "answered with status" << status;
    return QString::fromUtf8(answer.Bytes());
}

bool Base64ToStream(const QString& text, TMemoryStream& stream)
{
    QByteArray ascii;
    ascii.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n')
            continue;
        // A character outside ASCII can never be base64: stop here rather
        // than let a narrowing conversion turn it into a valid one.
        if (c.unicode() > 0x7F)
            return false;
        ascii.append(static_cast<char>(c.unicode()));
    }
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return false;
    stream.setPosition(0);
    stream.Write(decoded.decoded);
    stream.setPosition(0);
    return true;
}

QString StreamToWideString(const TMemoryStream& stream)
{
    const QByteArray& bytes = stream.Bytes();
    const qsizetype zero = bytes.indexOf('\0');
    return QString::fromLatin1(bytes.constData(), zero < 0 ? bytes.size() : zero);
}
