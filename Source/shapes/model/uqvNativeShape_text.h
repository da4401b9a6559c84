// TQVShapeText: a text a shape keeps in the room of one pointer.
#pragma once

#include <QString>
#include <cstdint>

/* Every shape holds a properties text, and most hold only the line naming
   their kind, the same for every shape of that kind. A QString is three
   words; this is one: either a text shared by every shape of a kind (one
   that lives as long as the program, such as a function's static) or, once
   the shape writes it, a text of its own, kept on the heap. Reading gives
   the QString itself, as a member would. */
class TQVShapeText {
public:
    TQVShapeText() = default;
    TQVShapeText(const TQVShapeText&) = delete;
    TQVShapeText& operator=(const TQVShapeText&) = delete;
    ~TQVShapeText() { Drop(); }

    const QString& Text() const
    {
        if (FBits == 0)
            return Empty();
        return *reinterpret_cast<const QString*>(FBits & ~uintptr_t(1));
    }
    // Reads a text that outlives every shape, without a copy.
    void Share(const QString& lasting)
    {
        Drop();
        FBits = reinterpret_cast<uintptr_t>(&lasting);
    }
    void Set(const QString& value)
    {
        if (value.isEmpty()) {
            Drop();
            return;
        }
        if (Owned()) {
            *reinterpret_cast<QString*>(FBits & ~uintptr_t(1)) = value;
            return;
        }
        FBits = reinterpret_cast<uintptr_t>(new QString(value)) | 1;
    }
    // The shape's own text to change in place (a shared one copied first).
    QString& Edit()
    {
        if (!Owned())
            FBits = reinterpret_cast<uintptr_t>(new QString(Text())) | 1;
        return *reinterpret_cast<QString*>(FBits & ~uintptr_t(1));
    }

private:
    static_assert(alignof(QString) > 1, "the low bit of a text's address marks it as owned");
    bool Owned() const { return (FBits & 1) != 0; }
    void Drop()
    {
        if (Owned())
            delete reinterpret_cast<QString*>(FBits & ~uintptr_t(1));
        FBits = 0;
    }
    static const QString& Empty()
    {
        static const QString empty;
        return empty;
    }

    uintptr_t FBits = 0;
};

// Property lines are separated by CR LF; a lone CR or LF (text from
// outside) also ends a line, so a value never runs into the next line.
inline bool IsPropertyLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }
