// The string list: lines with objects, name=value access, sorted insertion,
// text and delimited text, files; and its ASCII case-insensitive variant.
#include "uqvMapUtil_text.h"
#include "uqvMapUtil_text_internal.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <numeric>

namespace {

// Counts every character up to U+0020 as blank, so control characters as well as spaces; it
// decides quoting and, when the delimiter is not strict, where items split.
bool IsBlank(QChar c) { return c.unicode() <= 32; }

} // namespace

// With ownsObjects set, FreeObject deletes every object the list drops: those removed, replaced,
// cleared, or refused by AddObject and InsertObject.
TStringList::TStringList(bool ownsObjects)
    : FOwnsObjects(ownsObjects)
{
}

TStringList::~TStringList() { Clear(); }

// Find, IndexOf, IndexOfName, AddObject and sorting all go through this comparison, so
// FCaseSensitive governs them all.
int TStringList::CompareStrings(const QString& a, const QString& b) const
{
    return QString::compare(a, b, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

void TStringList::FreeObject(TObject* obj)
{
    if (FOwnsObjects)
        delete obj;
}

QString TStringList::Strings(int32_t index) const
{
    return (index >= 0 && index < Count()) ? FItems[static_cast<size_t>(index)].S : QString();
}

// In a sorted list the line is taken out and added again with its object, so it lands where Find
// places the new text and AddObject's duplicate rules apply to it.
void TStringList::setStrings(int32_t index, const QString& value)
{
    if (index < 0 || index >= Count())
        return;
    if (!FSorted) {
        FItems[static_cast<size_t>(index)].S = value;
        return;
    }
    TObject* obj = FItems[static_cast<size_t>(index)].Obj;
    FItems.erase(FItems.begin() + index);
    AddObject(value, obj);
}

TObject* TStringList::Objects(int32_t index) const
{
    return (index >= 0 && index < Count()) ? FItems[static_cast<size_t>(index)].Obj : nullptr;
}

// The old object is freed only when it differs from the new one, so setting the same pointer twice
// never deletes an object still in use.
void TStringList::setObjects(int32_t index, TObject* value)
{
    if (index < 0 || index >= Count())
        return;
    TObject*& slot = FItems[static_cast<size_t>(index)].Obj;
    if (slot != value)
        FreeObject(slot);
    slot = value;
}

// Checks no bounds; every caller has already checked the index or computed it.
void TStringList::InsertItem(int32_t index, const QString& s, TObject* obj)
{
    FItems.insert(FItems.begin() + index, TItem {s, obj});
}

int32_t TStringList::Add(const QString& s) { return AddObject(s, nullptr); }

// When sorted, Find gives the first equal line or the insertion point, so an accepted duplicate
// goes before its equals; e.g. with "a","c", adding "b" gives index 1. A refused object is freed
// when owned, also before the exception.
int32_t TStringList::AddObject(const QString& s, TObject* obj)
{
    if (!FSorted) {
        InsertItem(Count(), s, obj);
        return Count() - 1;
    }
    int32_t index;
    if (Find(s, index)) {
        if (FDuplicates == dupIgnore) {
            FreeObject(obj);
            return index;
        }
        if (FDuplicates == dupError) {
            FreeObject(obj);
            throw EStringListError("String list does not allow duplicates");
        }
    }
    InsertItem(index, s, obj);
    return index;
}

// An owning list takes only the strings, so no object ends up owned by two lists.
void TStringList::AddStrings(const TStringList& other)
{
    if (&other == this)
        return;
    for (const TItem& item : other.FItems)
        AddObject(item.S, FOwnsObjects ? nullptr : item.Obj);
}

void TStringList::Insert(int32_t index, const QString& s) { InsertObject(index, s, nullptr); }

// A sorted list ignores index; index equal to Count appends; any other out-of-range index refuses
// the line and frees its object when owned.
void TStringList::InsertObject(int32_t index, const QString& s, TObject* obj)
{
    if (FSorted) {
        AddObject(s, obj);
        return;
    }
    if (index < 0 || index > Count()) {
        FreeObject(obj);
        return;
    }
    InsertItem(index, s, obj);
}

void TStringList::Delete(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    TObject* obj = FItems[static_cast<size_t>(index)].Obj;
    FItems.erase(FItems.begin() + index);
    FreeObject(obj);
}

// The items are swapped out first, so the list is already empty while their objects are deleted.
void TStringList::Clear()
{
    std::vector<TItem> items;
    items.swap(FItems);
    for (const TItem& item : items)
        FreeObject(item.Obj);
}

void TStringList::Exchange(int32_t index1, int32_t index2)
{
    if (index1 < 0 || index1 >= Count() || index2 < 0 || index2 >= Count())
        return;
    std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
}

// The item is erased before it is inserted, so newIndex is its final position: Move(0, 2) on a, b,
// c gives b, c, a.
void TStringList::Move(int32_t curIndex, int32_t newIndex)
{
    if (curIndex == newIndex || curIndex < 0 || curIndex >= Count() || newIndex < 0 || newIndex >= Count())
        return;
    TItem item = FItems[static_cast<size_t>(curIndex)];
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, item);
}

// FOwnsObjects itself is not copied; an owning list takes the strings without objects. The stable
// sort keeps other's order among lines this list finds equal.
void TStringList::Assign(const TStringList& other)
{
    if (&other == this)
        return;
    Clear();
    FSorted = other.FSorted;
    FDuplicates = other.FDuplicates;
    FCaseSensitive = other.FCaseSensitive;
    FStrictDelimiter = other.FStrictDelimiter;
    FNameValueSeparator = other.FNameValueSeparator;
    FDelimiter = other.FDelimiter;
    FQuoteChar = other.FQuoteChar;
    FLineBreak = other.FLineBreak;
    FTrailingLineBreak = other.FTrailingLineBreak;
    // Copied as they stand, not through Add: the order of other is kept
    // even when this list's comparison differs.
    FItems.reserve(other.FItems.size());
    for (const TItem& item : other.FItems)
        FItems.push_back(TItem {item.S, FOwnsObjects ? nullptr : item.Obj});
    if (FSorted)
        SortItems();
}

// E.g. "a","b","b","c" searched for "b": mid 1 is equal, hi 0; mid 0 is less, lo 1; index is 1.
// Assumes the lines are in CompareStrings order.
bool TStringList::Find(const QString& s, int32_t& index) const
{
    // Continues to the left on equality, so index is the first equal line
    // (or the insertion point when there is none).
    int32_t lo = 0;
    int32_t hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = CompareStrings(FItems[static_cast<size_t>(mid)].S, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    index = lo;
    return found;
}

// Both paths use CompareStrings, so an unsorted search still follows FCaseSensitive.
int32_t TStringList::IndexOf(const QString& s) const
{
    if (FSorted) {
        int32_t index;
        return Find(s, index) ? index : -1;
    }
    for (int32_t i = 0; i < Count(); ++i) {
        if (CompareStrings(FItems[static_cast<size_t>(i)].S, s) == 0)
            return i;
    }
    return -1;
}

// Splits at the first separator; a line without one never matches. The search is linear even in a
// sorted list, which is ordered by whole lines.
int32_t TStringList::IndexOfName(const QString& name) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        const QString& line = FItems[static_cast<size_t>(i)].S;
        const qsizetype p = line.indexOf(FNameValueSeparator);
        if (p >= 0 && CompareStrings(line.left(p), name) == 0)
            return i;
    }
    return -1;
}

int32_t TStringList::IndexOfObject(const TObject* obj) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        if (FItems[static_cast<size_t>(i)].Obj == obj)
            return i;
    }
    return -1;
}

void TStringList::SortItems()
{
    std::stable_sort(
        FItems.begin(), FItems.end(), [this](const TItem& a, const TItem& b) { return CompareStrings(a.S, b.S) < 0; });
}

void TStringList::Sort() { SortItems(); }

// The callback is given this list and two indices into its current order; FSorted is left as it
// is.
void TStringList::CustomSort(const std::function<int(const TStringList&, int32_t, int32_t)>& compare)
{
    if (!compare || Count() < 2)
        return;
    // The comparison reads lines by index, so the permutation is sorted
    // while the lines stay put, then applied at once.
    std::vector<int32_t> order(FItems.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return compare(*this, a, b) < 0; });
    std::vector<TItem> sorted;
    sorted.reserve(FItems.size());
    for (int32_t i : order)
        sorted.push_back(FItems[static_cast<size_t>(i)]);
    FItems.swap(sorted);
}

// Sorts only when switching on; switching off keeps the order as it stands.
void TStringList::setSorted(bool value)
{
    if (value && !FSorted)
        SortItems();
    FSorted = value;
}

// A sorted list is sorted again, because lines equal under one comparison may differ under the
// other.
void TStringList::setCaseSensitive(bool value)
{
    if (value == FCaseSensitive)
        return;
    FCaseSensitive = value;
    if (FSorted)
        SortItems();
}

// Empty both for a line without a separator and for an index out of range.
QString TStringList::Names(int32_t index) const
{
    const QString line = Strings(index);
    const qsizetype p = line.indexOf(FNameValueSeparator);
    return p < 0 ? QString() : line.left(p);
}

// Everything after the first separator, so "a=b=c" gives "b=c".
QString TStringList::ValueFromIndex(int32_t index) const
{
    const QString line = Strings(index);
    const qsizetype p = line.indexOf(FNameValueSeparator);
    return p < 0 ? QString() : line.mid(p + 1);
}

QString TStringList::Values(const QString& name) const
{
    const int32_t i = IndexOfName(name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

// An empty value deletes the named line; Delete ignores the -1 of a missing name. Otherwise the
// line is replaced in place, or moved when sorted, or appended.
void TStringList::setValues(const QString& name, const QString& value)
{
    const int32_t i = IndexOfName(name);
    if (value.isEmpty()) {
        Delete(i);
        return;
    }
    const QString line = name + FNameValueSeparator + value;
    if (i < 0)
        Add(line);
    else
        setStrings(i, line);
}

// The name comes from Names, so a line without a separator becomes one with an empty name.
void TStringList::setValueFromIndex(int32_t index, const QString& value)
{
    if (index < 0 || index >= Count())
        return;
    if (value.isEmpty())
        Delete(index);
    else
        setStrings(index, Names(index) + FNameValueSeparator + value);
}

// A break follows the last line only with FTrailingLineBreak; an empty list gives an empty string.
QString TStringList::Text() const
{
    QString result;
    for (size_t i = 0; i < FItems.size(); ++i) {
        result += FItems[i].S;
        if (FTrailingLineBreak || i + 1 < FItems.size())
            result += FLineBreak;
    }
    return result;
}

// With a break of CR LF, LF, CR or none, all three endings are accepted and CR LF counts once:
// "a\r\nb\n" gives "a","b" and "a\n\nb" gives "a","","b". A final break adds no empty line. Lines
// go through Add, so a sorted list orders them.
void TStringList::setText(const QString& value)
{
    Clear();
    const qsizetype n = value.size();
    qsizetype start = 0;
    const bool anyBreak = FLineBreak == QLatin1String("\r\n") || FLineBreak == QLatin1String("\n")
        || FLineBreak == QLatin1String("\r") || FLineBreak.isEmpty();
    while (start < n) {
        qsizetype p;
        qsizetype next;
        if (anyBreak) {
            p = start;
            while (p < n && value.at(p) != QLatin1Char('\r') && value.at(p) != QLatin1Char('\n'))
                ++p;
            next = p + 1;
            if (p < n && value.at(p) == QLatin1Char('\r') && p + 1 < n && value.at(p + 1) == QLatin1Char('\n'))
                next = p + 2;
        } else {
            p = value.indexOf(FLineBreak, start);
            if (p < 0)
                p = n;
            next = p + FLineBreak.size();
        }
        Add(value.mid(start, p - start));
        start = next;
    }
}

// Each quote inside is doubled: ab"c with a double quote gives "ab""c".
static QString QuotedStr(const QString& s, QChar quote)
{
    QString r(quote);
    for (const QChar c : s) {
        r += c;
        if (c == quote)
            r += c;
    }
    r += quote;
    return r;
}

// A single empty line is written as two quotes, so it reads back as one empty line rather than
// none; an empty list gives an empty string.
static QString DelimitedTextOf(const TStringList& list, QChar delimiter, QChar quote, bool strict)
{
    if (list.Count() == 1 && list.Strings(0).isEmpty())
        return QString(2, quote);
    QString result;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const QString s = list.Strings(i);
        const bool needsQuotes = std::any_of(s.begin(), s.end(), [&](QChar c) {
            return c == quote || c == delimiter || c.unicode() == 0 || (!strict && IsBlank(c));
        });
        if (i > 0)
            result += delimiter;
        result += needsQuotes ? QuotedStr(s, quote) : s;
    }
    return result;
}

// Unless strict, blanks split items like the delimiter and are skipped around them. E.g. a b,"c,d"
// gives "a","b","c,d", and a,,b gives "a","","b".
static void SetDelimitedTextOf(TStringList& list, const QString& value, QChar delimiter, QChar quote, bool strict)
{
    list.Clear();
    const qsizetype n = value.size();
    qsizetype p = 0;
    auto skipBlanks = [&] {
        if (!strict)
            while (p < n && IsBlank(value.at(p)))
                ++p;
    };
    skipBlanks();
    while (p < n) {
        QString s;
        if (value.at(p) == quote) {
            // Quoted: doubled quotes stand for one; without a closing quote
            // the rest of the text is taken.
            ++p;
            while (p < n) {
                if (value.at(p) == quote) {
                    if (p + 1 < n && value.at(p + 1) == quote) {
                        s += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += value.at(p++);
            }
        } else {
            const qsizetype from = p;
            while (p < n && value.at(p) != delimiter && (strict || !IsBlank(value.at(p))))
                ++p;
            s = value.mid(from, p - from);
        }
        list.Add(s);
        skipBlanks();
        // A delimiter that ends the text adds an empty last item.
        if (p < n && value.at(p) == delimiter) {
            if (p + 1 == n)
                list.Add(QString());
            ++p;
            skipBlanks();
        }
    }
}

// Always comma, double quote and non-strict, whatever FDelimiter, FQuoteChar and FStrictDelimiter
// say.
QString TStringList::CommaText() const
{
    return DelimitedTextOf(*this, QLatin1Char(','), QLatin1Char('"'), false);
}

void TStringList::setCommaText(const QString& value)
{
    SetDelimitedTextOf(*this, value, QLatin1Char(','), QLatin1Char('"'), false);
}

QString TStringList::DelimitedText() const { return DelimitedTextOf(*this, FDelimiter, FQuoteChar, FStrictDelimiter); }

void TStringList::setDelimitedText(const QString& value)
{
    SetDelimitedTextOf(*this, value, FDelimiter, FQuoteChar, FStrictDelimiter);
}

// A UTF-8, UTF-16 LE or UTF-16 BE byte-order mark is stripped and decides the decoding; without
// one, strict UTF-8 is tried and any invalid sequence makes the whole text go through FromCP1252.
void TStringList::LoadFromStream(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringConverter::Utf16LE);
        text = dec(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(QStringConverter::Utf16BE);
        text = dec(bytes.mid(2));
    } else {
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = dec(bytes);
        if (dec.hasError())
            text = FromCP1252(bytes);
    }
    setText(text);
}

// Replaces what bytes held; the text is always UTF-8, with a byte-order mark only when asked.
void TStringList::SaveToStream(QByteArray& bytes, bool writeBom) const
{
    bytes.clear();
    if (writeBom)
        bytes.append("\xEF\xBB\xBF");
    bytes.append(Text().toUtf8());
}

// False only when the file cannot be opened; decoding itself never fails.
bool TStringList::LoadFromFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    LoadFromStream(f.readAll());
    return true;
}

// QSaveFile writes beside the target and replaces it on commit, so a short write, cancelled here,
// leaves the old file as it was.
bool TStringList::SaveToFile(const QString& fileName, bool writeBom) const
{
    QByteArray bytes;
    SaveToStream(bytes, writeBom);
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

// Lines compare through CompareTextAscii, whatever FCaseSensitive says.
int TFStringList::CompareStrings(const QString& a, const QString& b) const { return CompareTextAscii(a, b); }

int32_t TFStringList::SubIndexOf(const QString& s) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        if (Strings(i).contains(s, Qt::CaseSensitive))
            return i;
    }
    return -1;
}
