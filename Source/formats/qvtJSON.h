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

class TSAJ : public TObject {
public:
    // Deepest nesting of objects and arrays read.
    static constexpr int32_t MaxDepth = 512;

    TSAJ() = default;
    // Parses one object from the start of txt. True when it was read whole.
    bool ParseJSON(const QString& txt);
    // A flag another thread may raise to end the parse early (nullptr: none).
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
