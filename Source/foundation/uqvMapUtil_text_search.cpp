// Search and replace on texts, the separator-driven PopToken, and the
// ASCII-only case-insensitive comparison of key words and sorted lists.
#include "uqvMapUtil_text.h"

int32_t PosFrom(const QString& text, const QString& sub, int32_t offset)
{
    // Gives -1 for an empty pattern or for an offset outside the text, so a negative offset never
    // reaches indexOf, and an offset equal to the size gives -1.
    if (sub.isEmpty() || offset < 0 || offset >= text.size())
        return -1;
    return static_cast<int32_t>(text.indexOf(sub, offset, Qt::CaseSensitive));
}

QString TextBefore(const QString& text, const QString& sub)
{
    // An empty or absent separator gives the whole text back: TextBefore("a=b", "=") gives "a",
    // and TextBefore("ab", "=") gives "ab".
    const qsizetype p = sub.isEmpty() ? -1 : text.indexOf(sub);
    return p < 0 ? text : text.left(p);
}

QString TextAfter(const QString& text, const QString& sub)
{
    const qsizetype p = sub.isEmpty() ? -1 : text.indexOf(sub);
    // The separator itself is skipped: "a=b" after "=" gives "b". A text without the separator
    // comes back whole, not empty.
    return p < 0 ? text : text.mid(p + sub.size());
}

QString ReplaceFirstText(const QString& text, const QString& oldText, const QString& newText)
{
    if (oldText.isEmpty())
        return text;
    // The match ignores case, unlike PosFrom. Only the first match is replaced, over the length of
    // oldText.
    const qsizetype p = text.indexOf(oldText, 0, Qt::CaseInsensitive);
    if (p < 0)
        return text;
    QString result = text;
    result.replace(p, oldText.size(), newText);
    return result;
}

// QString::replace with an empty pattern would insert newText everywhere; an
// empty pattern leaves the text as it is.
static QString ReplaceAll(const QString& text, const QString& oldText, const QString& newText, Qt::CaseSensitivity cs)
{
    if (oldText.isEmpty())
        return text;
    QString result = text;
    result.replace(oldText, newText, cs);
    return result;
}

QString ReplaceAllText(const QString& text, const QString& oldText, const QString& newText)
{
    return ReplaceAll(text, oldText, newText, Qt::CaseInsensitive);
}

QString ReplaceAllCase(const QString& text, const QString& oldText, const QString& newText)
{
    return ReplaceAll(text, oldText, newText, Qt::CaseSensitive);
}

QString PopToken(QString& text, QChar separator)
{
    // Takes the token and its separator out of text: "a,b" gives "a" and leaves "b". Without a
    // separator the whole rest is the token and text ends empty.
    const qsizetype p = text.indexOf(separator);
    QString token;
    if (p < 0) {
        token = text;
        text.clear();
    } else {
        token = text.left(p);
        text.remove(0, p + 1);
    }
    return token;
}

int32_t IntMin(int32_t a, int32_t b) { return a < b ? a : b; }

int32_t IntMax(int32_t a, int32_t b) { return a > b ? a : b; }

// Only a to z are folded; any other character compares by its code unit.
static inline char16_t UpperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

int CompareTextAscii(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const int ca = UpperAscii(pa[i].unicode());
        const int cb = UpperAscii(pb[i].unicode());
        // Gives the difference of the folded code units: "abc" against "ABD" gives 'C' - 'D' = -1.
        if (ca != cb)
            return ca - cb;
    }
    if (a.size() == b.size())
        return 0;
    // When one text is a prefix of the other, the shorter sorts first.
    return a.size() < b.size() ? -1 : 1;
}

bool SameTextAscii(const QString& a, const QString& b) { return a.size() == b.size() && CompareTextAscii(a, b) == 0; }
