// The XML tokenizer: one pass over the buffer, delivering text and tags.
#include "qvtXml.h"

#include "qvtImport.h"

#include <algorithm>

namespace {

bool IsBlankOrControl(QChar c) { return c.unicode() <= 32; }

bool StartsWithNoCase(QStringView text, qsizetype at, QLatin1StringView what)
{
    if (at + what.size() > text.size())
        return false;
    return text.sliced(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Index of the first marker ("]]>", "-->") at or after from, or -1, as
// QStringView::indexOf gives it: each place of the marker's first character
// is found by the vectorised single-character search, several times faster
// on long texts (coordinate lists) than the general substring search.
qsizetype FindMarker(QStringView text, qsizetype from, QLatin1StringView marker)
{
    const QChar first = QLatin1Char(marker.front());
    for (qsizetype at = text.indexOf(first, from); at >= 0; at = text.indexOf(first, at + 1)) {
        if (text.sliced(at).startsWith(marker))
            return at;
    }
    return -1;
}

} // namespace

TqvtXML::TqvtXML()
    : FLParams(std::make_unique<TStringList>())
{
}

TqvtXML::~TqvtXML() = default;

QString TqvtXML::NodeText() const
{
    if (!FText.contains(QLatin1Char('&')))
        return FText;
    return DecodeHTMLEntities(FText);
}

const TStringList& TqvtXML::NodeParams() const
{
    if (FUseParam && !FParamsSplit)
        SplitParams();
    return *FLParams;
}

void TqvtXML::Reset()
{
    FTag.clear();
    FText.clear();
    FParams.clear();
    FState = esText;
    FTagCDATA = false;
    FTagEmpty = false;
    FParamsSplit = false;
    FLParams->Clear();
}

void TqvtXML::setXml(const QString& value)
{
    Reset();
    FLine = value;
    FOffset = 0;
    Tokenize();
    DeliverText();
}

void TqvtXML::LoadFromFile(const QString& filename)
{
    QString text;
    if (ReadUtf8File(filename, text))
        setXml(text);
}

void TqvtXML::LoadFromStream(TMemoryStream& stream)
{
    Reset();
    const QByteArray& bytes = stream.Bytes();
    qsizetype pos = qsizetype(std::min<int64_t>(stream.Position(), bytes.size()));
    const qsizetype size = bytes.size();
    while (pos < size) {
        if (FAbort && FAbort->load(std::memory_order_relaxed))
            break;
        qsizetype end = pos;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        FLine = QString::fromUtf8(bytes.constData() + pos, end - pos);
        FOffset = 0;
        Tokenize();
        // One line break: CR LF, CR or LF.
        if (end < size && bytes[end] == '\r')
            ++end;
        if (end < size && bytes[end] == '\n')
            ++end;
        pos = end;
    }
    stream.setPosition(size);
    DeliverText();
}

void TqvtXML::Tokenize()
{
    FLen = FLine.size();
    const QChar* s = FLine.constData();
    while (FOffset < FLen) {
        if (FAbort && FAbort->load(std::memory_order_relaxed))
            return;
        if (FState == esText) {
            qsizetype p = FLine.indexOf(QLatin1Char('<'), FOffset);
            if (p < 0)
                p = FLen;
            // Leading blanks of a text are dropped at once rather than
            // trimmed later, which would move the whole text. A text the
            // reader does not want is passed over without being copied.
            if (WantsText()) {
                if (FText.isEmpty()) {
                    while (FOffset < p && IsBlankOrControl(s[FOffset]))
                        ++FOffset;
                }
                FText.append(QStringView(s + FOffset, p - FOffset));
            }
            FOffset = p;
            if (FOffset >= FLen)
                return; // the text goes on in the next line, or is delivered at the end
            DeliverText();
            ++FOffset; // the "<"
            FState = esTag;
            FTagCDATA = false;
        }
        if (FState == esTag)
            ReadTagName();
        if (FState == esParam)
            ReadParams();
        if (FState == esText && !FTag.isEmpty())
            DeliverTag();
    }
}

void TqvtXML::ReadTagName()
{
    const QChar* s = FLine.constData();
    if (FOffset < FLen && s[FOffset] == QLatin1Char('!')
        && StartsWithNoCase(FLine, FOffset, QLatin1StringView("![CDATA["))) {
        FTagCDATA = true;
        FOffset += 8;
    } else {
        const qsizetype start = FOffset;
        while (FOffset < FLen && !IsBlankOrControl(s[FOffset]) && s[FOffset] != QLatin1Char('>'))
            ++FOffset;
        const bool blankFollows = FOffset >= FLen || IsBlankOrControl(s[FOffset]);
        FTag.append(QStringView(s + start, FOffset - start));
        while (FOffset < FLen && s[FOffset].unicode() < 32)
            ++FOffset;
        if (FTag == QLatin1String("!--") && blankFollows) {
            // A comment becomes character data: "!--" and its characters up
            // to and including the closing hyphens.
            FText.append(FTag);
            const qsizetype close = FindMarker(FLine, FOffset, QLatin1StringView("-->"));
            const qsizetype end = close < 0 ? FLen : close + 2;
            FText.append(QStringView(s + FOffset, end - FOffset));
            FOffset = close < 0 ? FLen : close + 3;
            FTag.truncate(0);
            FParams.truncate(0);
            FState = esText;
            return;
        }
    }
    if (FTagCDATA) {
        // The section's characters go to the text unchanged; it ends at "]]>"
        // (a "]]" inside it, as in "a[b[0]]", does not end it) or with the buffer.
        const qsizetype close = FindMarker(FLine, FOffset, QLatin1StringView("]]>"));
        const qsizetype end = close < 0 ? FLen : close;
        FText.append(QStringView(s + FOffset, end - FOffset));
        FOffset = close < 0 ? FLen : close + 3;
        FTag.truncate(0);
        FParams.truncate(0);
        FTagCDATA = false;
        FState = esText;
        return;
    }
    if (FOffset >= FLen)
        return; // the name may go on in the next line
    if (s[FOffset] == QLatin1Char(' ')) {
        FState = esParam;
    } else if (s[FOffset] == QLatin1Char('>')) {
        ++FOffset;
        FState = esText;
    }
    // Any other character (after a line break inside the tag) keeps esTag:
    // the next pass appends what follows to the name.
}

void TqvtXML::ReadParams()
{
    const QChar* s = FLine.constData();
    const qsizetype start = FOffset;
    while (FOffset < FLen && s[FOffset].unicode() >= 32 && s[FOffset] != QLatin1Char('>'))
        ++FOffset;
    const QStringView piece = TrimBlanks(QStringView(s + start, FOffset - start));
    if (!piece.isEmpty()) {
        // Pieces from several lines are kept apart by a blank, so an
        // unquoted value never runs into the next attribute's name.
        if (!FParams.isEmpty())
            FParams.append(QLatin1Char(' '));
        FParams.append(piece);
    }
    while (FOffset < FLen && s[FOffset].unicode() < 32)
        ++FOffset;
    if (FOffset < FLen && s[FOffset] == QLatin1Char('>')) {
        ++FOffset;
        FState = esText;
    }
}

void TqvtXML::DeliverText()
{
    qsizetype b = 0;
    qsizetype e = FText.size();
    while (b < e && IsBlankOrControl(FText[b]))
        ++b;
    if (b == e) {
        FText.truncate(0);
        return;
    }
    while (e > b && IsBlankOrControl(FText[e - 1]))
        --e;
    FText.truncate(e);
    FText.remove(0, b);
    if (FindMarker(FText, 0, QLatin1StringView("]]>")) >= 0)
        FText.remove(QLatin1String("]]>"));
    if (!FText.isEmpty())
        DoText();
    if (FText.isDetached()) {
        FText.truncate(0);
    } else {
        // A subclass kept the text: start a fresh buffer of a like size
        // instead of growing one from nothing.
        const qsizetype capacity = std::min<qsizetype>(FText.capacity(), 1 << 16);
        FText = QString();
        FText.reserve(capacity);
    }
}

void TqvtXML::DeliverTag()
{
    FTagEmpty = false;
    // The name and attribute text are cleaned only for split attributes;
    // with UseParam off a reader sees them raw ("?xml", "x='1'/").
    if (FUseParam) {
        if (FTag.startsWith(QLatin1Char('?'))) {
            // A processing instruction: "?xml ... ?" is delivered as "xml".
            FTag.remove(0, 1);
            if (FParams.endsWith(QLatin1Char('?')) || FParams.endsWith(QLatin1Char('/')))
                FParams.chop(1);
        }
        if (FParams.endsWith(QLatin1Char('/'))) {
            FParams.chop(1);
            while (!FParams.isEmpty() && FParams.back().unicode() <= 32)
                FParams.chop(1);
            FTagEmpty = true;
        }
    } else {
        FTagEmpty = FParams.endsWith(QLatin1Char('/'));
    }
    FParamsSplit = false;
    DoTag();
    FTag.truncate(0);
    FParams.truncate(0);
    FTagEmpty = false;
}

namespace {

// Walks the attributes of an attribute text: f(name, value) for each, both
// trimmed; f returns false to stop. A quoted value is read whole, blanks
// included, up to its closing quote (or the end); an unquoted one ends at a
// blank and loses a stray closing quote. A name without "=" ends the walk.
template <class F> void ForEachParam(QStringView t, F f)
{
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype eq = t.indexOf(QLatin1Char('='), i);
        if (eq < 0)
            return;
        const QStringView name = TrimBlanks(t.sliced(i, eq - i));
        qsizetype k = eq + 1;
        while (k < n && IsBlankOrControl(t[k]))
            ++k;
        QStringView value;
        if (k < n && (t[k] == QLatin1Char('"') || t[k] == QLatin1Char('\''))) {
            const qsizetype close = t.indexOf(t[k], k + 1);
            const qsizetype end = close < 0 ? n : close;
            value = t.sliced(k + 1, end - k - 1);
            i = close < 0 ? n : close + 1;
        } else {
            qsizetype end = k;
            while (end < n && !IsBlankOrControl(t[end]))
                ++end;
            value = t.sliced(k, end - k);
            if (value.endsWith(QLatin1Char('"')) || value.endsWith(QLatin1Char('\'')))
                value.chop(1);
            i = end;
        }
        if (!f(name, TrimBlanks(value)))
            return;
    }
}

} // namespace

void TqvtXML::SplitParams() const
{
    FLParams->Clear();
    FParamsSplit = true;
    ForEachParam(FParams, [this](QStringView name, QStringView value) {
        FLParams->Add(name.toString() + QLatin1Char('=') + value.toString());
        return true;
    });
}

QString TqvtXML::ParamValue(const QString& name) const
{
    if (!FUseParam)
        return NodeParams().Values(name);
    QString unused;
    return ParamView(name, unused).toString();
}

QStringView TqvtXML::ParamView(const QString& name, QString& holder) const
{
    if (!FUseParam) {
        holder = NodeParams().Values(name);
        return holder;
    }
    // The first attribute of that name, read straight from the attribute
    // text: the same result as NodeParams().Values(name), without the list.
    QStringView result;
    ForEachParam(FParams, [&](QStringView attribute, QStringView value) {
        if (attribute.compare(name, Qt::CaseInsensitive) == 0) {
            result = value;
            return false;
        }
        return true;
    });
    return result;
}
