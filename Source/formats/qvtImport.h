// Small helpers shared by the geo-format readers and importers: the line
// break and escaping of the component's text format, the number check that
// guards every value copied into a shape record, and reading a file whole.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <span>

class QFile;

// Line break of the component's text format.
inline const QString QVLineBreak = QStringLiteral("\r\n");

// A value escaped for a record of the component's text format: ';', '=', CR
// and LF written as "#" + code + "#", so an imported text never adds a key.
QString QVEscapeValue(const QString& text);

// True for a plain decimal number: an optional sign, digits with an optional
// fraction (or a fraction alone), an optional exponent. No blanks, no "inf"
// or "nan", no hexadecimal: the texts the record readers take as numbers.
bool IsNumberText(QStringView text);

// The view without leading and trailing characters of code 32 or below.
QStringView TrimBlanks(QStringView text);

// The whole file read as UTF-8 (line breaks kept; a UTF-8 byte-order mark is
// dropped). False when the file does not exist or cannot be read.
bool ReadUtf8File(const QString& fileName, QString& text);

// Text reserved for at least capacity characters; a large one is advised to
// come in huge pages (AdviseLargeBuffer), so filling it costs few faults.
// Reserving more than is written costs address space only.
void ReserveLargeText(QString& text, qsizetype capacity);

// A piece of a joined text: a literal, or a text the join may take over.
struct TTextPiece {
    QStringView Literal;
    QString* Text = nullptr;
    qsizetype Size() const { return Text ? Text->size() : Literal.size(); }
};

// The pieces joined in order. The longest text whose buffer has room for
// the whole result lends its buffer: its characters are moved up in place
// and the other pieces written around them, so the largest part of a big
// result is neither copied into fresh memory nor faulted in again. A text
// piece may be left empty.
QString JoinTextPieces(std::span<const TTextPiece> pieces);

// The same text as QString::fromUtf8(bytes) (a byte-order mark at the start
// dropped, invalid sequences replaced), decoded in one pass into a buffer
// advised as large.
QString Utf8ToText(QByteArrayView bytes);

// The rest of an open file in one buffer advised as large (a file that grows
// while read is read to its end). False on a read error.
bool ReadFileBytes(QFile& file, QByteArray& bytes);
