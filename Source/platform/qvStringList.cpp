/*
 * Implements a list of strings, each paired with an object pointer, which may be kept sorted, may
 * own its objects, and reads "name=value" lines. Every insertion funnels through AddObject or
 * InsertObject into InsertItem. In a sorted list, AddObject uses the binary search in Find to
 * choose the slot and apply the duplicates rule. Removal goes through Delete or Clear, which
 * delete the objects when FOwnsObjects is set. The Text, delimited and file methods turn the whole
 * list to and from one string or byte array, always through Add, so sorting and duplicates rules
 * hold while loading too.
 */
#include "qvStringList.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

// Goes through Clear so owned objects are deleted with the list.
TStringList::~TStringList() { Clear(); }

void TStringList::CheckIndex(int32_t index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStringList::Assign(const TStringList& source)
{
    // Without this guard, Clear would empty the source before it is copied.
    if (&source == this)
        return;
    Clear();
    FItems.reserve(source.FItems.size());
    for (const auto& item : source.FItems)
        FItems.push_back(item);
    // Object pointers are copied as they are; the copy is re-sorted only when this list keeps
    // order.
    if (FSorted)
        Sort();
}

void TStringList::setCapacity(int32_t value)
{
    if (value > Count())
        FItems.reserve(size_t(value));
}

void TStringList::InsertItem(int32_t index, const QString& s, TObject* obj)
{
    // No bounds check here: InsertObject checks the index, and AddObject takes it from Count or
    // Find.
    FItems.insert(FItems.begin() + index, TItem { s, obj });
}

int32_t TStringList::Add(const QString& s) { return AddObject(s, nullptr); }

int32_t TStringList::AddObject(const QString& s, TObject* obj)
{
    int32_t index = Count();
    // index starts at Count (append) and is only moved by Find in a sorted list. With dupAccept,
    // Find gives the first equal string, so a duplicate goes in before the existing ones.
    if (FSorted && Find(s, index)) {
        if (FDuplicates == dupIgnore)
            return index;
        if (FDuplicates == dupError)
            throw EStringListError("String list does not allow duplicates");
    }
    InsertItem(index, s, obj);
    return index;
}

void TStringList::AddStrings(const TStringList& strings)
{
    // Adding to FItems while iterating it would invalidate the loop, so a copy of the items is
    // walked instead.
    if (&strings == this) {
        const auto copy = FItems;
        for (const auto& item : copy)
            AddObject(item.Str, item.Obj);
        return;
    }
    for (const auto& item : strings.FItems)
        AddObject(item.Str, item.Obj);
}

void TStringList::Insert(int32_t index, const QString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int32_t index, const QString& s, TObject* obj)
{
    // A chosen position would break the order that Find relies on.
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    InsertItem(index, s, obj);
}

void TStringList::Delete(int32_t index)
{
    CheckIndex(index);
    TObject* obj = FItems[size_t(index)].Obj;
    FItems.erase(FItems.begin() + index);
    // The object is deleted only after the item is gone, so its destructor no longer finds it in
    // the list.
    if (FOwnsObjects)
        delete obj;
}

void TStringList::Clear()
{
    // Detach first: an owned object's destructor may look at this list.
    std::vector<TItem> items;
    items.swap(FItems);
    if (FOwnsObjects)
        for (auto& item : items)
            delete item.Obj;
}

void TStringList::Exchange(int32_t index1, int32_t index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
}

void TStringList::Move(int32_t curIndex, int32_t newIndex)
{
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    // Both indices are checked against the list before the erase. A newIndex of Count-1 then
    // equals the size after the erase, which is a valid place to insert.
    CheckIndex(newIndex);
    TItem item = FItems[size_t(curIndex)];
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, item);
}

int TStringList::CompareStrings(const QString& s1, const QString& s2) const
{
    return QString::compare(s1, s2, FCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// Returns whether s is present and, in index, the first position whose string is not below s. That
// is also where s would be inserted when it is absent.
bool TStringList::Find(const QString& s, int32_t& index) const
{
    bool found = false;
    int32_t lo = 0;
    int32_t hi = Count() - 1;
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = CompareStrings(FItems[size_t(mid)].Str, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // Without duplicates the first hit is the only one; with them keep
                // going left to return the first of the equal strings.
                if (FDuplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int32_t TStringList::IndexOf(const QString& s) const
{
    // Find assumes the items are in order, which only a sorted list guarantees; otherwise the
    // first match is found by a linear scan.
    if (FSorted) {
        int32_t index = -1;
        return Find(s, index) ? index : -1;
    }
    for (int32_t i = 0; i < Count(); ++i)
        if (CompareStrings(FItems[size_t(i)].Str, s) == 0)
            return i;
    return -1;
}

int32_t TStringList::IndexOfName(const QString& name) const
{
    for (int32_t i = 0; i < Count(); ++i) {
        const QString& s = FItems[size_t(i)].Str;
        // Only the first separator splits a line, and lines without one are never matched by name.
        const qsizetype p = s.indexOf(FNameValueSeparator);
        if (p >= 0 && CompareStrings(s.left(p), name) == 0)
            return i;
    }
    return -1;
}

int32_t TStringList::IndexOfObject(const TObject* obj) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].Obj == obj)
            return i;
    return -1;
}

void TStringList::Sort()
{
    CustomSort([](const TStringList& list, int32_t a, int32_t b) {
        return list.CompareStrings(list.FItems[size_t(a)].Str, list.FItems[size_t(b)].Str);
    });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int32_t, int32_t)>& compare)
{
    if (Count() < 2)
        return;
    // Sort a permutation so that compare sees the list as it stands.
    std::vector<int32_t> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    // A stable sort keeps equal strings in their current relative order. The comparison sees
    // indices into FItems, which stays untouched until the swap.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return compare(*this, a, b) < 0; });
    std::vector<TItem> sorted;
    sorted.reserve(FItems.size());
    for (int32_t i : order)
        sorted.push_back(FItems[size_t(i)]);
    FItems.swap(sorted);
}

const QString& TStringList::Strings(int32_t index) const
{
    CheckIndex(index);
    return FItems[size_t(index)].Str;
}

void TStringList::setStrings(int32_t index, const QString& s)
{
    if (FSorted)
        throw EStringListError("Operation not allowed on sorted list");
    CheckIndex(index);
    FItems[size_t(index)].Str = s;
}

TObject* TStringList::Objects(int32_t index) const
{
    CheckIndex(index);
    return FItems[size_t(index)].Obj;
}

void TStringList::setObjects(int32_t index, TObject* obj)
{
    CheckIndex(index);
    FItems[size_t(index)].Obj = obj;
}

QString TStringList::Names(int32_t index) const
{
    const QString& s = Strings(index);
    const qsizetype p = s.indexOf(FNameValueSeparator);
    // For "a=b=c" the name is "a"; ValueFromIndex gives "b=c".
    return p >= 0 ? s.left(p) : QString();
}

QString TStringList::Values(const QString& name) const
{
    const int32_t i = IndexOfName(name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStringList::setValues(const QString& name, const QString& value)
{
    int32_t i = IndexOfName(name);
    // An empty value removes the line for that name rather than storing "name=".
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const QString line = name + FNameValueSeparator + value;
    if (i < 0)
        Add(line);
    else
        ReplaceLine(i, line);
}

void TStringList::ReplaceLine(int32_t index, const QString& line)
{
    // Writing the new text in place could break the order of a sorted list.
    if (FSorted) {
        // The new line may sort elsewhere: taken out and added again, with its object.
        TObject* obj = FItems[size_t(index)].Obj;
        FItems.erase(FItems.begin() + index);
        AddObject(line, obj);
    } else {
        FItems[size_t(index)].Str = line;
    }
}

QString TStringList::ValueFromIndex(int32_t index) const
{
    const QString& s = Strings(index);
    const qsizetype p = s.indexOf(FNameValueSeparator);
    return p >= 0 ? s.mid(p + 1) : QString();
}

void TStringList::setValueFromIndex(int32_t index, const QString& value)
{
    // As in setValues, an empty value deletes the line.
    if (value.isEmpty()) {
        Delete(index);
        return;
    }
    ReplaceLine(index, Names(index) + FNameValueSeparator + value);
}

QString TStringList::Text() const
{
    QString result;
    qsizetype size = 0;
    for (const auto& item : FItems)
        size += item.Str.size() + FLineBreak.size();
    result.reserve(size);
    for (const auto& item : FItems) {
        result += item.Str;
        result += FLineBreak;
    }
    return result;
}

void TStringList::setText(const QString& text)
{
    Clear();
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            AddObject(text.mid(start, i - start), nullptr);
            // "\r\n" counts as one break, and a lone "\r" or "\n" counts as one each. Example:
            // "a\r\nb\n" gives "a" and "b". A text ending in a break adds no empty last line,
            // which matches Text(), where every line is followed by FLineBreak.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    // The last line has no break after it.
    if (start < n)
        AddObject(text.mid(start), nullptr);
}

QString TStringList::DelimitedWith(QChar delimiter, QChar quote, bool strict) const
{
    // A single empty item gives two quote marks, so it reads back as one empty item rather than
    // none. An empty list gives an empty string.
    if (Count() == 1 && FItems[0].Str.isEmpty())
        return QString(quote) + quote;
    QString result;
    for (int32_t i = 0; i < Count(); ++i) {
        const QString& s = FItems[size_t(i)].Str;
        bool needsQuotes = false;
        for (const QChar c : s) {
            // In non-strict mode, spaces and control characters also force quotes, because
            // SetDelimitedWith splits at blanks there.
            if (c == quote || c == delimiter || c.unicode() == 0 || (!strict && c.unicode() <= u' ')) {
                needsQuotes = true;
                break;
            }
        }
        if (i > 0)
            result += delimiter;
        if (needsQuotes) {
            QString quoted = s;
            // Example: say "hi" becomes "say ""hi""" with the quotes doubled.
            quoted.replace(quote, QString(quote) + quote);
            result += quote + quoted + quote;
        } else {
            result += s;
        }
    }
    return result;
}

void TStringList::SetDelimitedWith(const QString& text, QChar delimiter, QChar quote, bool strict)
{
    Clear();
    // A NUL ends the text, as it ends the C string the format was made for.
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul >= 0 ? nul : text.size();
    auto isBlank = [&](qsizetype i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= u' '; };
    qsizetype p = 0;
    // Non-strict mode skips leading blanks and, below, ends an unquoted item at a blank. So "a b"
    // reads as two items, "a" and "b".
    if (!strict)
        while (isBlank(p))
            ++p;
    while (p < n) {
        QString s;
        if (text[p] == quote) {
            // Quoted: doubled quotes stand for one; the closing quote or the end ends it.
            ++p;
            while (p < n) {
                if (text[p] == quote) {
                    if (p + 1 < n && text[p + 1] == quote) {
                        s += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            const qsizetype from = p;
            // Example: "a,,b" stops at once on the second comma, giving "a", "", "b".
            while (p < n && text[p] != delimiter && (strict || text[p].unicode() > u' '))
                ++p;
            s = text.mid(from, p - from);
        }
        // Add applies the sorting and duplicates rules, so a sorted list may reorder or drop items
        // as it loads.
        Add(s);
        if (!strict)
            while (isBlank(p))
                ++p;
        if (p < n && text[p] == delimiter) {
            // A delimiter at the very end stands for one more, empty, item: "a," reads as "a" and
            // "".
            if (p + 1 >= n)
                Add(QString());
            do {
                ++p;
            } while (!strict && isBlank(p));
        }
    }
}

QString TStringList::DelimitedText() const { return DelimitedWith(FDelimiter, FQuoteChar, FStrictDelimiter); }

void TStringList::setDelimitedText(const QString& text)
{
    SetDelimitedWith(text, FDelimiter, FQuoteChar, FStrictDelimiter);
}

QString TStringList::CommaText() const { return DelimitedWith(u',', u'"', false); }

void TStringList::setCommaText(const QString& text) { SetDelimitedWith(text, u',', u'"', false); }

bool TStringList::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    // An error during the read yields false and leaves the list unchanged.
    if (file.error() != QFileDevice::NoError)
        return false;
    LoadFromStream(data);
    return true;
}

void TStringList::LoadFromStream(const QByteArray& data)
{
    // A byte-order mark picks the encoding; data without one is read as UTF-8.
    auto encoding = QStringConverter::encodingForData(data);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    setText(decoder.decode(data));
}

void TStringList::SaveToStream(QByteArray& data, TTextEncoding encoding) const
{
    const QString text = Text();
    // teUnicode writes UTF-16 little-endian with a byte-order mark. teUTF8 writes UTF-8 after the
    // three-byte UTF-8 mark, and any other value writes UTF-8 without one.
    if (encoding == teUnicode) {
        QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        data = encoder.encode(text);
        return;
    }
    data.clear();
    if (encoding == teUTF8)
        data.append("\xEF\xBB\xBF");
    data.append(text.toUtf8());
}

bool TStringList::SaveToFile(const QString& fileName, TTextEncoding encoding) const
{
    QByteArray data;
    SaveToStream(data, encoding);
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed or
    // short write cancels it, leaving the old file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void TStringList::setSorted(bool value)
{
    // The list is sorted only when sorting is turned on. Turning it off keeps the current order.
    if (value && !FSorted)
        Sort();
    FSorted = value;
}

void TStringList::setCaseSensitive(bool value)
{
    if (value == FCaseSensitive)
        return;
    FCaseSensitive = value;
    // The order depends on case sensitivity, so a sorted list is sorted again.
    if (FSorted)
        Sort();
}
