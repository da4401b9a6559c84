// The string list of the map component: strings with an optional object each,
// names and values ("name=value"), delimited and line texts, optional sorting.
// Comparisons ignore case unless CaseSensitive is set; positions are 0-based.
#pragma once

#include "qvTypes.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

// Raised for an index outside the list, an insertion into a sorted list or a
// duplicate refused by dupError: faults of the caller, never of outside input.
class EStringListError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// What Add does in a sorted list with a string already present.
enum TDuplicates { dupIgnore, dupAccept, dupError };

// Encoding of LoadFromStream/SaveToStream. teDefault writes UTF-8 without a
// byte-order mark; teUTF8 and teUnicode (UTF-16 LE) write their mark.
enum TTextEncoding { teDefault, teUTF8, teUnicode };

class TStringList : public TObject {
public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects)
        : FOwnsObjects(ownsObjects)
    {
    }
    ~TStringList() override;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    // Strings and objects of another list replace ours (objects are shared,
    // not copied: only one of the two lists should own them).
    void Assign(const TStringList& source);

    int32_t Count() const { return int32_t(FItems.size()); }
    int32_t Capacity() const { return int32_t(FItems.capacity()); }
    // A capacity below Count is ignored.
    void setCapacity(int32_t value);

    // Index of the new string (in a sorted list its sorted place; with
    // dupIgnore the index of the string already present).
    int32_t Add(const QString& s);
    int32_t AddObject(const QString& s, TObject* obj);
    void AddStrings(const TStringList& strings);
    void Insert(int32_t index, const QString& s);
    void InsertObject(int32_t index, const QString& s, TObject* obj);
    // Frees the entry's object when the list owns its objects.
    void Delete(int32_t index);
    // Frees every object when the list owns its objects.
    void Clear();
    void Exchange(int32_t index1, int32_t index2);
    void Move(int32_t curIndex, int32_t newIndex);

    // Binary search of a sorted list: true when s is present; index is its
    // position or where it would be inserted.
    virtual bool Find(const QString& s, int32_t& index) const;
    virtual int32_t IndexOf(const QString& s) const;
    int32_t IndexOfName(const QString& name) const;
    int32_t IndexOfObject(const TObject* obj) const;

    void Sort();
    // Sorts by compare(list, i, j) < 0 (stable).
    void CustomSort(const std::function<int(const TStringList&, int32_t, int32_t)>& compare);

    const QString& Strings(int32_t index) const;
    // Not allowed in a sorted list.
    void setStrings(int32_t index, const QString& s);
    const QString& operator[](int32_t index) const { return Strings(index); }
    TObject* Objects(int32_t index) const;
    // The previous object is not freed.
    void setObjects(int32_t index, TObject* obj);

    // Part before the first NameValueSeparator; empty without one.
    QString Names(int32_t index) const;
    // Part after the first NameValueSeparator of the entry named name; empty without.
    QString Values(const QString& name) const;
    // An empty value deletes the entry; otherwise the entry is replaced or added.
    void setValues(const QString& name, const QString& value);
    QString ValueFromIndex(int32_t index) const;
    void setValueFromIndex(int32_t index, const QString& value);

    // Every string followed by LineBreak.
    QString Text() const;
    // Splits at CR LF, CR or LF; a final line break adds no empty line.
    void setText(const QString& text);
    QString GetText() const { return Text(); }

    // Delimited text with Delimiter and QuoteChar: strings holding a blank or a
    // control character (unless StrictDelimiter), the quote or the delimiter are
    // quoted with inner quotes doubled.
    QString DelimitedText() const;
    void setDelimitedText(const QString& text);
    // DelimitedText with ',' and '"', blanks separating, whatever our settings.
    QString CommaText() const;
    void setCommaText(const QString& text);

    // Decoding honours a byte-order mark (UTF-8, UTF-16 LE/BE); without one the
    // bytes are read as UTF-8. False when the file cannot be read (list unchanged).
    bool LoadFromFile(const QString& fileName);
    void LoadFromStream(const QByteArray& data);
    // Written whole (temporary file, then rename); false on failure.
    bool SaveToFile(const QString& fileName, TTextEncoding encoding = teDefault) const;
    void SaveToStream(QByteArray& data, TTextEncoding encoding = teDefault) const;

    bool Sorted() const { return FSorted; }
    // Setting true sorts the list.
    void setSorted(bool value);
    TDuplicates Duplicates() const { return FDuplicates; }
    void setDuplicates(TDuplicates value) { FDuplicates = value; }
    bool CaseSensitive() const { return FCaseSensitive; }
    // Changing it re-sorts a sorted list.
    void setCaseSensitive(bool value);
    bool OwnsObjects() const { return FOwnsObjects; }
    void setOwnsObjects(bool value) { FOwnsObjects = value; }
    QChar Delimiter() const { return FDelimiter; }
    void setDelimiter(QChar value) { FDelimiter = value; }
    QChar QuoteChar() const { return FQuoteChar; }
    void setQuoteChar(QChar value) { FQuoteChar = value; }
    bool StrictDelimiter() const { return FStrictDelimiter; }
    void setStrictDelimiter(bool value) { FStrictDelimiter = value; }
    QChar NameValueSeparator() const { return FNameValueSeparator; }
    void setNameValueSeparator(QChar value) { FNameValueSeparator = value; }
    QString LineBreak() const { return FLineBreak; }
    void setLineBreak(const QString& value) { FLineBreak = value; }

protected:
    // <0, 0, >0 as s1 sorts before, equal to or after s2.
    virtual int CompareStrings(const QString& s1, const QString& s2) const;

private:
    struct TItem {
        QString Str;
        TObject* Obj = nullptr;
    };
    void CheckIndex(int32_t index) const;
    void InsertItem(int32_t index, const QString& s, TObject* obj);
    // Puts line in place of entry index (valid), keeping its object.
    void ReplaceLine(int32_t index, const QString& line);
    QString DelimitedWith(QChar delimiter, QChar quote, bool strict) const;
    void SetDelimitedWith(const QString& text, QChar delimiter, QChar quote, bool strict);

    std::vector<TItem> FItems;
    bool FSorted = false;
    TDuplicates FDuplicates = dupIgnore;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
    QChar FDelimiter = u',';
    QChar FQuoteChar = u'"';
    bool FStrictDelimiter = false;
    QChar FNameValueSeparator = u'=';
    QString FLineBreak = QStringLiteral("\r\n");
};
