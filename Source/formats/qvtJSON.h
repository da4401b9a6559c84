// TSAJ: an event-driven JSON reader. A recursive-descent parser that never
// builds a document: it reports each member name, each value and each end
// through virtual operations, in the order of the text.
//
// Callbacks:
//   - an object: StartObject, then per member StartElement(name), the
//     value's callbacks, EndElement; EndObject after its "}";
//   - an array: StartElement with an empty name, each element's callbacks,
//     EndElement;
//   - a string, number or literal: one SetElementValue with the raw text
//     that stood in the input (a string without its quotes, escapes left as
//     they are; a literal in lower case).
// EndElement closes members and arrays alike; a subclass tells them apart by
// the names it was given.
//
// Leniency: commas between members and elements may be missing, "#" starts a
// comment up to the next line feed, literals are read in any case. Only an
// object is read at the top: any other text gives no callback at all.
//
// A syntax error ends the parse at once; callbacks made before stay made.
// Nesting deeper than MaxDepth objects and arrays fails like a syntax error,
// so no text can exhaust the stack.
#pragma once

#include "qvTypes.h"

#include <QString>
#include <QStringView>
#include <atomic>
#include <cstdint>
#include <string>

class TSAJ : public TObject {
public:
    // Deepest nesting of objects and arrays read.
    static constexpr int32_t MaxDepth = 512;

    TSAJ() = default;
    // Parses one object from the start of txt. True when it was read whole.
    bool ParseJSON(const QString& txt);
    // A flag another thread may raise to end the parse early (nullptr: none);
    // looked at before every member and element.
    void setAbortFlag(const std::atomic<bool>* flag) { FAbort = flag; }

protected:
    virtual void StartElement(QStringView name) { }
    virtual void SetElementValue(QStringView value) { }
    virtual void EndElement() { }
    // An object begins ("{") and ends ("}") successfully.
    virtual void StartObject() { }
    virtual void EndObject() { }
    // Inside SetElementValue: the value is a number token (not a string or a
    // literal), so its text needs no further check.
    bool ValueIsNumber() const { return FValueIsNumber; }
    // The abort flag was raised: the parse ends as if at a syntax error.
    bool Aborted() const { return FAbort && FAbort->load(std::memory_order_relaxed); }

private:
    void SkipBlanks(const char16_t*& p) const;
    void SkipBlankRun(const char16_t*& p) const;
    bool ParseObject(const char16_t*& p, int32_t depth);
    bool ParseArray(const char16_t*& p, int32_t depth);
    bool ParseValue(const char16_t*& p, int32_t depth);
    bool ParseString(const char16_t*& p, QStringView& content) const;
    bool ParseNumber(const char16_t*& p) const;
    bool ParseLiteral(const char16_t*& p, QStringView word);

    const char16_t* FTxt = nullptr; // the text being parsed
    const char16_t* FEnd = nullptr; // one past its last character
    qsizetype FLenTxt = 0; // its length
    bool FValueIsNumber = false; // the value being passed is a number token
    const std::atomic<bool>* FAbort = nullptr;
};

// ---------------------------------------------------------------------------
// The lexer's pieces: tokens of JSON text read over the UTF-16 characters
// [p, end), never past end. TSAJ reads its strings and blanks with them; the
// vector-tile scanner, which passes over most of a tile without parsing it,
// reads every token with them. The smallest are always inlined: they run in
// the scanner's inner loops, where calls added 2% to a tile's scan.
#define QV_JSON_LEX_INLINE [[gnu::always_inline]] inline

// A blank between tokens: space, tab, carriage return or line feed.
QV_JSON_LEX_INLINE bool IsJSONBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

QV_JSON_LEX_INLINE const char16_t* SkipJSONBlanks(const char16_t* p, const char16_t* end)
{
    while (p < end && IsJSONBlank(*p))
        ++p;
    return p;
}

// The closing quote of the string whose opening quote is at p: a backslash
// takes the next character with it, and "\u" four more. end when the text
// ends first.
QV_JSON_LEX_INLINE const char16_t* JSONStringClose(const char16_t* p, const char16_t* end)
{
    for (++p; p < end; ++p) {
        const char16_t c = *p;
        if (c == u'"')
            return p;
        if (c == u'\\') {
            const qsizetype step = (end - p > 1 && p[1] == u'u') ? 6 : 2;
            if (end - p <= step)
                return end;
            p += step - 1;
        }
    }
    return end;
}

// Past the closing quote of the string whose opening quote is at p (end when
// it is not closed).
QV_JSON_LEX_INLINE const char16_t* SkipJSONString(const char16_t* p, const char16_t* end)
{
    const char16_t* close = JSONStringClose(p, end);
    return close < end ? close + 1 : end;
}

// Past the value that starts at p: a string, an object or array (nested ones
// counted, not recursed into, so any depth costs only a counter) or a bare
// word up to the next delimiter or blank. Always moves on when p < end.
const char16_t* SkipJSONValue(const char16_t* p, const char16_t* end);

// No character: a "\u" escape with fewer than four hexadecimal digits.
constexpr char32_t NoJSONCode = 0xFFFFFFFF;
// The character of the "\u" escape whose backslash is at p: four hexadecimal
// digits, a high surrogate joined with an escaped low one right after it.
// Returns the position past what was read (the digits there are of a broken
// escape, which gives NoJSONCode).
const char16_t* ReadJSONUnicodeEscape(const char16_t* p, const char16_t* end, char32_t& code);
// Appends code (up to U+10FFFF) as one or two UTF-16 characters.
inline void AppendUTF16(char32_t code, std::u16string& out)
{
    if (code > 0xFFFF) {
        out.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
        out.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
        out.push_back(char16_t(code));
    }
}

QV_JSON_LEX_INLINE bool IsJSONDigit(char16_t c) { return char16_t(c - u'0') <= 9; }
// A character a number may hold: digits, signs, the point and the exponent.
QV_JSON_LEX_INLINE bool IsJSONNumberChar(char16_t c)
{
    return IsJSONDigit(c) || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E';
}
// The run of number characters from p as a number (the slow road of
// ReadJSONNumber: exponents, long digit runs, a leading '+').
const char16_t* ReadJSONNumberRun(const char16_t* p, const char16_t* end, double& value, bool& ok);
// Reads the number whose characters start at p (a digit, sign or point);
// returns the position past its run of number characters. ok: they make a
// finite number.
inline const char16_t* ReadJSONNumber(const char16_t* p, const char16_t* end, double& value, bool& ok)
{
    // Powers of ten that a double holds exactly.
    static constexpr double ExactPowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
        1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    // Plain decimals (all a tile holds) in one pass: the digits as an integer
    // divided by an exact power of ten, which IEEE division rounds correctly.
    const char16_t* start = p;
    const bool negative = *p == u'-';
    if (negative)
        ++p;
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (IsJSONDigit(c)) {
            mantissa = mantissa * 10 + uint64_t(c - u'0');
            ++digits;
            fraction += fraction >= 0 ? 1 : 0;
        } else if (c == u'.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if ((p == end || !IsJSONNumberChar(*p)) && digits > 0 && digits <= 15 && fraction != 0) {
        value = double(mantissa) / ExactPowersOfTen[fraction > 0 ? fraction : 0];
        if (negative)
            value = -value;
        ok = true;
        return p;
    }
    return ReadJSONNumberRun(start, end, value, ok);
}
