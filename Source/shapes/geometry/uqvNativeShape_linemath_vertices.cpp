// The vertex list of a line: positions in one array, the rarely used data
// in parts made on first use, vertex handles made on demand.
#include "uqvNativeShape_linemath_vertices.h"

#include <algorithm>

namespace {
// Every vertex without a text gets this one empty string, so Text can return a reference that
// stays valid.
const QString& VerticesNoText()
{
    static const QString none;
    return none;
}

// First entry of a list sorted by index whose index is at least `index`.
template <class TEntries, class TIndexOf> auto VerticesFirstFrom(TEntries& entries, int32_t index, TIndexOf indexOf)
{
    // Binary search, so entries must stay sorted by index; it returns end when every entry's index
    // is below `index`.
    return std::partition_point(
        entries.begin(), entries.end(), [&](const auto& entry) { return indexOf(entry) < index; });
}

int32_t VerticesTextIndex(const std::pair<int32_t, QString>& entry) { return entry.first; }
int32_t VerticesHandleIndex(const std::unique_ptr<TQVPointLine>& handle) { return handle->Index(); }
} // namespace

// ---------------------------------------------------------------------------
// TQVPointLine

double TQVPointLine::Lat() const { return FList ? FList->Lat(FIndex) : FLat; }

// A handle writes through to its list at its current FIndex, so the change shows in the line at
// once; a standalone vertex keeps the value itself.
void TQVPointLine::setLat(double value)
{
    if (FList)
        FList->setLat(FIndex, value);
    else
        FLat = value;
}

double TQVPointLine::Lng() const { return FList ? FList->Lng(FIndex) : FLng; }

void TQVPointLine::setLng(double value)
{
    if (FList)
        FList->setLng(FIndex, value);
    else
        FLng = value;
}

double TQVPointLine::Alt() const { return FList ? FList->Alt(FIndex) : FAlt; }

void TQVPointLine::setAlt(double value)
{
    if (FList)
        FList->setAlt(FIndex, value);
    else
        FAlt = value;
}

int32_t TQVPointLine::Distance() const { return FList ? FList->Distance(FIndex) : FDistance; }

void TQVPointLine::setDistance(int32_t value)
{
    if (FList)
        FList->setDistance(FIndex, value);
    else
        FDistance = value;
}

const QString& TQVPointLine::Text() const { return FList ? FList->Text(FIndex) : FText; }

void TQVPointLine::setText(const QString& value)
{
    if (FList)
        FList->setText(FIndex, value);
    else
        FText = value;
}

// ---------------------------------------------------------------------------
// TQVPointLines

TQVPointLines::TQVPointLines(TQVPointLines&& other) noexcept
    : FPositions(std::move(other.FPositions))
    , FAlts(std::move(other.FAlts))
    , FDistances(std::move(other.FDistances))
    , FTexts(std::move(other.FTexts))
    , FHandles(std::move(other.FHandles))
{
    // Clearing leaves `other` an empty, usable list. Rebind is needed because the moved handles
    // still have FList pointing at `other`.
    other.clear();
    Rebind();
}

TQVPointLines& TQVPointLines::operator=(TQVPointLines&& other) noexcept
{
    // Without this guard, `other.clear()` would wipe this list's own vertices.
    if (this == &other)
        return *this;
    FPositions = std::move(other.FPositions);
    FAlts = std::move(other.FAlts);
    FDistances = std::move(other.FDistances);
    FTexts = std::move(other.FTexts);
    FHandles = std::move(other.FHandles);
    other.clear();
    Rebind();
    return *this;
}

TQVPointLines::~TQVPointLines() = default;

void TQVPointLines::Rebind()
{
    for (const auto& handle : FHandles)
        handle->FList = this;
}

void TQVPointLines::shrink_to_fit()
{
    FPositions.shrink_to_fit();
    FAlts.shrink_to_fit();
    FDistances.shrink_to_fit();
    FTexts.shrink_to_fit();
    FHandles.shrink_to_fit();
}

void TQVPointLines::clear()
{
    // Swapped out rather than cleared: a cleared line gives its memory back.
    std::vector<TLatLng>().swap(FPositions);
    std::vector<double>().swap(FAlts);
    std::vector<int32_t>().swap(FDistances);
    std::vector<TText>().swap(FTexts);
    std::vector<std::unique_ptr<TQVPointLine>>().swap(FHandles);
}

void TQVPointLines::push_back(std::unique_ptr<TQVPointLine> vertex)
{
    // A null vertex appends nothing.
    if (!vertex)
        return;
    // The values are read through the vertex's accessors, so a handle of another list gives that
    // list's current values.
    const int32_t index = Append(vertex->Lat(), vertex->Lng(), vertex->Alt());
    setDistance(index, vertex->Distance());
    setText(index, vertex->Text());
    // Releasing keeps this unique_ptr from freeing a handle that the other list still holds in its
    // FHandles.
    if (vertex->FList) {
        // Another list's handle: that list owns it, this one keeps the copy.
        (void)vertex.release();
        return;
    }
    vertex->FList = this;
    vertex->FIndex = index;
    // The text now lives in FTexts; a handle never reads its own fields again.
    vertex->FText.clear();
    FHandles.push_back(std::move(vertex)); // the highest index: order kept
}

int32_t TQVPointLines::Append(double lat, double lng, double alt)
{
    TLatLng p;
    p.Lat = lat;
    p.Lng = lng;
    FPositions.push_back(p);
    // An absent part stays absent. For example, with 3 vertices and no altitudes, Append(lat, lng,
    // 100) skips this step, gets index 3, and setAlt then makes 4 NoAltitude entries and writes
    // 100 at index 3.
    if (!FAlts.empty())
        FAlts.push_back(alt);
    if (!FDistances.empty())
        FDistances.push_back(0);
    const int32_t index = Count() - 1;
    if (FAlts.empty() && alt != NoAltitude)
        setAlt(index, alt);
    return index;
}

void TQVPointLines::Insert(int32_t index, double lat, double lng, double alt)
{
    // An index below 0 inserts at the front, and one past Count appends.
    const int32_t at = std::clamp(index, 0, Count());
    TLatLng p;
    p.Lat = lat;
    p.Lng = lng;
    FPositions.insert(FPositions.begin() + at, p);
    // This is a placeholder; setAlt at the end writes the real altitude, and makes the part only
    // if alt is not NoAltitude.
    if (!FAlts.empty())
        FAlts.insert(FAlts.begin() + at, NoAltitude);
    if (!FDistances.empty())
        FDistances.insert(FDistances.begin() + at, 0);
    // Texts and handles at `at` and after move up by one, so they keep their vertex. The new
    // vertex has no text or handle.
    ShiftSparse(at, 1);
    setAlt(at, alt);
}

void TQVPointLines::Erase(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    FPositions.erase(FPositions.begin() + index);
    if (!FAlts.empty())
        FAlts.erase(FAlts.begin() + index);
    if (!FDistances.empty())
        FDistances.erase(FDistances.begin() + index);
    // The erased vertex's text and handle go first. Shifting first would move the next vertex's
    // entries onto `index`, and DropSparse would then remove those instead.
    DropSparse(index);
    ShiftSparse(index + 1, -1);
}

void TQVPointLines::Resize(size_t n)
{
    const int32_t count = int32_t(n);
    // Texts and handles of the vertices that go, go with them.
    FTexts.erase(VerticesFirstFrom(FTexts, count, VerticesTextIndex), FTexts.end());
    // Erasing the unique_ptrs frees the handles of the dropped vertices.
    FHandles.erase(VerticesFirstFrom(FHandles, count, VerticesHandleIndex), FHandles.end());
    FPositions.resize(n);
    if (!FAlts.empty())
        FAlts.resize(n, NoAltitude);
    if (!FDistances.empty())
        FDistances.resize(n, 0);
}

void TQVPointLines::KeepOnly(const std::vector<bool>& keep)
{
    // Vertices past the end of keep count as not kept, because `out` only advances for kept ones.
    const size_t n = std::min(keep.size(), FPositions.size());
    // newIndex(i): where vertex i lands, counted as the sparse entries are
    // walked in order (both are sorted by index).
    size_t out = 0;
    size_t text = 0, handle = 0, textOut = 0, handleOut = 0;
    for (size_t i = 0; i < n; ++i) {
        const bool kept = keep[i];
        // Both sparse lists are sorted, so each entry is visited once and compacted in place. For
        // example, with keep {true, false, true}, a text at vertex 2 becomes the text of vertex 1.
        for (; text < FTexts.size() && FTexts[text].first == int32_t(i); ++text) {
            if (kept) {
                FTexts[text].first = int32_t(out);
                if (textOut != text)
                    FTexts[textOut] = std::move(FTexts[text]);
                ++textOut;
            }
        }
        for (; handle < FHandles.size() && FHandles[handle]->FIndex == int32_t(i); ++handle) {
            if (kept) {
                FHandles[handle]->FIndex = int32_t(out);
                if (handleOut != handle)
                    FHandles[handleOut] = std::move(FHandles[handle]);
                ++handleOut;
            }
        }
        if (!kept)
            continue;
        // `out` never exceeds `i`, so copying forward in place never overwrites a vertex that has
        // not been read yet.
        FPositions[out] = FPositions[i];
        if (!FAlts.empty())
            FAlts[out] = FAlts[i];
        if (!FDistances.empty())
            FDistances[out] = FDistances[i];
        ++out;
    }
    // Vertices past the flags are dropped too.
    FTexts.resize(textOut);
    FHandles.resize(handleOut);
    FPositions.resize(out);
    if (!FAlts.empty())
        FAlts.resize(out);
    if (!FDistances.empty())
        FDistances.resize(out);
}

const QString& TQVPointLines::Text(int32_t index) const
{
    const auto it = VerticesFirstFrom(FTexts, index, VerticesTextIndex);
    return it != FTexts.end() && it->first == index ? it->second : VerticesNoText();
}

void TQVPointLines::setAlt(int32_t index, double value)
{
    // Writing NoAltitude when there is no altitude part changes nothing and allocates nothing. Any
    // other value makes the whole part, one NoAltitude a vertex.
    if (FAlts.empty()) {
        if (value == NoAltitude)
            return;
        FAlts.assign(FPositions.size(), NoAltitude);
    }
    FAlts[size_t(index)] = value;
}

void TQVPointLines::setDistance(int32_t index, int32_t value)
{
    if (FDistances.empty()) {
        if (value == 0)
            return;
        // The distance part works the same way as the altitudes: a 0 makes nothing, and any other
        // value fills the part with 0 for every vertex first.
        FDistances.assign(FPositions.size(), 0);
    }
    FDistances[size_t(index)] = value;
}

void TQVPointLines::setText(int32_t index, const QString& value)
{
    const auto it = VerticesFirstFrom(FTexts, index, VerticesTextIndex);
    const bool has = it != FTexts.end() && it->first == index;
    // An empty text removes the entry, so HasTexts reports only vertices that have a text now.
    if (value.isEmpty()) {
        if (has)
            FTexts.erase(it);
    } else if (has) {
        it->second = value;
    } else {
        // Inserting at the partition point keeps FTexts sorted, which the binary searches rely on.
        FTexts.emplace(it, index, value);
    }
}

// Swapping with an empty vector gives the memory back, not just the elements.
void TQVPointLines::ClearAltitudes() { std::vector<double>().swap(FAlts); }

TQVPointLine* TQVPointLines::Handle(int32_t index) const
{
    // The index is not checked; a handle made past Count reads out of range.
    const auto it = VerticesFirstFrom(FHandles, index, VerticesHandleIndex);
    if (it != FHandles.end() && (*it)->FIndex == index)
        return it->get();
    auto handle = std::make_unique<TQVPointLine>();
    // The method is const, but a handle needs a writable list, and FHandles is mutable for this
    // reason.
    handle->FList = const_cast<TQVPointLines*>(this);
    handle->FIndex = index;
    // Inserting at the search position keeps FHandles sorted by index.
    return FHandles.insert(it, std::move(handle))->get();
}

void TQVPointLines::DropSparse(int32_t index)
{
    const auto text = VerticesFirstFrom(FTexts, index, VerticesTextIndex);
    if (text != FTexts.end() && text->first == index)
        FTexts.erase(text);
    const auto handle = VerticesFirstFrom(FHandles, index, VerticesHandleIndex);
    if (handle != FHandles.end() && (*handle)->FIndex == index)
        FHandles.erase(handle);
}

void TQVPointLines::ShiftSparse(int32_t from, int32_t delta)
{
    // Every entry from `from` on moves by the same delta, so the order holds. The callers make
    // sure no shifted entry lands on an index that is still in use.
    for (auto it = VerticesFirstFrom(FTexts, from, VerticesTextIndex); it != FTexts.end(); ++it)
        it->first += delta;
    for (auto it = VerticesFirstFrom(FHandles, from, VerticesHandleIndex); it != FHandles.end(); ++it)
        (*it)->FIndex += delta;
}
