// The vertices of a line or a polygon: one contiguous array of positions,
// the data most lines never carry (altitudes, distances, texts) in parts made
// on first use, and the vertex objects (TQVPointLine) made only when a caller
// asks for one.
//
// A million-vertex track costs its 16-byte positions and nothing more until
// a vertex gets an altitude (8 bytes a vertex from then on), a distance
// (4 bytes) or a text (an entry for that vertex alone).
#pragma once

#include "qvTypes.h"

#include <QString>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class TQVPointLines;

/* One vertex of a line or a polygon, in one of two states:
   - standalone: made by its caller (new, make_unique), it holds its own
     values;
   - a handle: made by its list on first use (TQVShapeLine::getPoints,
     TQVPointLines::Handle, operator[].get()); it reads and writes through
     to the list, so a change shows in the line at once.
   A handle follows its vertex: vertices inserted or removed before it change
   its Index, not the vertex it stands for. The list owns its handles: a
   handle is freed with its vertex (removed, dropped by a reduction or a
   shorter path, the list cleared or freed), as the vertex object itself was
   when each vertex lived on its own. A standalone vertex given to a list
   (push_back) becomes the handle of the vertex it was made into. */
class TQVPointLine : public TObject {
public:
    TQVPointLine() = default;
    TQVPointLine(double lat, double lng, double alt = NoAltitude)
        : FLat(lat)
        , FLng(lng)
        , FAlt(alt)
    {
    }
    TQVPointLine(const TQVPointLine&) = delete;
    TQVPointLine& operator=(const TQVPointLine&) = delete;

    double Lat() const;
    void setLat(double value);
    double Latitude() const { return Lat(); }
    void setLatitude(double value) { setLat(value); }
    double Lng() const;
    void setLng(double value);
    double Longitude() const { return Lng(); }
    void setLongitude(double value) { setLng(value); }
    // Metres; NoAltitude (-9999) when unknown.
    double Alt() const;
    void setAlt(double value);
    // Whole kilometres from the start, written by LineDistance (or a route
    // point's distance when the line took a route).
    int32_t Distance() const;
    void setDistance(int32_t value);
    // Shown as the hint of the vertex's handle. The reference stays good
    // until the next change of the list's texts.
    const QString& Text() const;
    void setText(const QString& value);

    // The list that holds the vertex (nil for a standalone vertex) and the
    // vertex's index there (-1 standalone).
    const TQVPointLines* List() const { return FList; }
    int32_t Index() const { return FIndex; }

private:
    friend class TQVPointLines;

    TQVPointLines* FList = nullptr;
    int32_t FIndex = -1;
    // The values of a standalone vertex (unused by a handle).
    double FLat = 0;
    double FLng = 0;
    double FAlt = NoAltitude;
    int32_t FDistance = 0;
    QString FText;
};

/* The owned vertex list of a line. Reads and writes go by index (Lat, setAlt,
   ...) or through a TRef, a position-sized reference that operator[], front,
   back and the iterators hand out without making anything. Handles
   (TQVPointLine) are made on demand and kept in step with inserts and
   removals (see TQVPointLine). Altitudes, distances and texts keep to their
   vertex through every insert, removal, reduction and resize. */
class TQVPointLines {
public:
    // A vertex by its current index; valid until the list's size changes.
    class TRef {
    public:
        TRef(const TQVPointLines* list, int32_t index)
            : FList(const_cast<TQVPointLines*>(list))
            , FIndex(index)
        {
        }
        double Lat() const { return FList->Lat(FIndex); }
        double Latitude() const { return Lat(); }
        double Lng() const { return FList->Lng(FIndex); }
        double Longitude() const { return Lng(); }
        double Alt() const { return FList->Alt(FIndex); }
        int32_t Distance() const { return FList->Distance(FIndex); }
        const QString& Text() const { return FList->Text(FIndex); }
        void setLat(double value) const { FList->setLat(FIndex, value); }
        void setLng(double value) const { FList->setLng(FIndex, value); }
        void setAlt(double value) const { FList->setAlt(FIndex, value); }
        void setDistance(int32_t value) const { FList->setDistance(FIndex, value); }
        void setText(const QString& value) const { FList->setText(FIndex, value); }
        int32_t Index() const { return FIndex; }
        // The vertex's handle, made on first use.
        TQVPointLine* get() const { return FList->Handle(FIndex); }
        // `ref->Lat()` reads like the vertex pointers it stands for.
        const TRef* operator->() const { return this; }

    private:
        TQVPointLines* FList;
        int32_t FIndex;
    };

    class TIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TRef;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TRef;
        TIterator() = default;
        TIterator(const TQVPointLines* list, int32_t index)
            : FList(list)
            , FIndex(index)
        {
        }
        TRef operator*() const { return TRef(FList, FIndex); }
        TIterator& operator++()
        {
            ++FIndex;
            return *this;
        }
        TIterator operator++(int)
        {
            TIterator before = *this;
            ++FIndex;
            return before;
        }
        friend bool operator==(const TIterator& a, const TIterator& b) { return a.FIndex == b.FIndex; }

    private:
        const TQVPointLines* FList = nullptr;
        int32_t FIndex = 0;
    };

    TQVPointLines() = default;
    TQVPointLines(TQVPointLines&& other) noexcept;
    TQVPointLines& operator=(TQVPointLines&& other) noexcept;
    TQVPointLines(const TQVPointLines&) = delete;
    TQVPointLines& operator=(const TQVPointLines&) = delete;
    ~TQVPointLines();

    size_t size() const { return FPositions.size(); }
    bool empty() const { return FPositions.empty(); }
    int32_t Count() const { return int32_t(FPositions.size()); }
    // Room for n positions (the other parts grow when first used).
    void reserve(size_t n) { FPositions.reserve(n); }
    size_t capacity() const { return FPositions.capacity(); }
    // Gives the room past the vertices back.
    void shrink_to_fit();
    // Frees every vertex, its handle and the list's memory.
    void clear();

    TRef operator[](size_t index) const { return TRef(this, int32_t(index)); }
    TRef front() const { return TRef(this, 0); }
    TRef back() const { return TRef(this, Count() - 1); }
    TIterator begin() const { return TIterator(this, 0); }
    TIterator end() const { return TIterator(this, Count()); }

    // Appends a standalone vertex's values; the vertex becomes its handle.
    void push_back(std::unique_ptr<TQVPointLine> vertex);
    // Appends a vertex; returns its index.
    int32_t Append(double lat, double lng, double alt = NoAltitude);
    // Inserts a vertex before index (0 .. Count).
    void Insert(int32_t index, double lat, double lng, double alt = NoAltitude);
    // Removes the vertex at index (0 .. Count - 1) with its handle.
    void Erase(int32_t index);
    // Keeps the first n vertices (their data and handles stay) or adds
    // vertices at (0, 0) without altitude, distance or text.
    void Resize(size_t n);
    // Keeps the vertices whose flag is set (keep holds one flag a vertex),
    // in order, with their data and handles; the others go.
    void KeepOnly(const std::vector<bool>& keep);

    // By index (0 .. Count - 1; unchecked).
    double Lat(int32_t index) const { return FPositions[size_t(index)].Lat; }
    double Lng(int32_t index) const { return FPositions[size_t(index)].Lng; }
    double Alt(int32_t index) const { return FAlts.empty() ? NoAltitude : FAlts[size_t(index)]; }
    int32_t Distance(int32_t index) const { return FDistances.empty() ? 0 : FDistances[size_t(index)]; }
    const QString& Text(int32_t index) const;
    void setLat(int32_t index, double value) { FPositions[size_t(index)].Lat = value; }
    void setLng(int32_t index, double value) { FPositions[size_t(index)].Lng = value; }
    void setPosition(int32_t index, double lat, double lng)
    {
        FPositions[size_t(index)].Lat = lat;
        FPositions[size_t(index)].Lng = lng;
    }
    void setAlt(int32_t index, double value);
    void setDistance(int32_t index, int32_t value);
    // An empty text removes the vertex's text.
    void setText(int32_t index, const QString& value);
    // Every vertex without altitude again (the altitudes' part goes).
    void ClearAltitudes();

    // The positions in order, as one array.
    std::span<const TLatLng> Positions() const { return FPositions; }
    // HasAltitudes, HasDistances: the part is made (some vertex got an
    // altitude, a distance, since the list was made or its altitudes
    // cleared); HasTexts: some vertex has a text now.
    bool HasAltitudes() const { return !FAlts.empty(); }
    bool HasDistances() const { return !FDistances.empty(); }
    bool HasTexts() const { return !FTexts.empty(); }
    // The vertex's handle, made on first use (index 0 .. Count - 1).
    TQVPointLine* Handle(int32_t index) const;
    // Handles made so far.
    size_t HandleCount() const { return FHandles.size(); }

private:
    using TText = std::pair<int32_t, QString>;
    // Handles and texts from `from` on move by delta.
    void ShiftSparse(int32_t from, int32_t delta);
    // Drops the handle and the text of one vertex.
    void DropSparse(int32_t index);
    // The handles point at this list again (after a move).
    void Rebind();

    std::vector<TLatLng> FPositions;
    // Empty until a vertex gets an altitude other than NoAltitude; then one
    // a vertex.
    std::vector<double> FAlts;
    // Empty until a vertex gets a distance other than 0; then one a vertex.
    std::vector<int32_t> FDistances;
    // The vertices that have a text, by index, in increasing order.
    std::vector<TText> FTexts;
    // The handles made so far, by index, in increasing order.
    mutable std::vector<std::unique_ptr<TQVPointLine>> FHandles;
};
