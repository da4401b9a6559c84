// The lists of lines and polygons: adding, freeing, bounds and drawing.
#include "uqvNativeShape_lists_lines.h"

#include <algorithm>
#include <stdexcept>

// ---------------------------------------------------------------------------
// What both lists share

template <class TShape> void TQVLineKindList<TShape>::CheckPairs(const std::vector<double>& dLatLngs)
{
    // The check runs before any shape is built, so an odd count adds nothing.
    if (dLatLngs.size() % 2 != 0)
        throw std::invalid_argument("incomplete data");
}

template <class TShape>
void TQVLineKindList<TShape>::LineListBounds(
    const std::vector<std::unique_ptr<TQVShape>>& shapes, double& latSW, double& lngSW, double& latNE, double& lngNE)
{
    // The list must not be empty. The box starts at the first shape's first vertex whether or not
    // that shape is visible; an empty first line starts it at 0,0.
    auto* first = static_cast<TQVShapeLine*>(shapes.front().get());
    latSW = latNE = first->Count() > 0 ? first->Points().Lat(0) : 0;
    lngSW = lngNE = first->Count() > 0 ? first->Points().Lng(0) : 0;
    for (const std::unique_ptr<TQVShape>& s : shapes) {
        if (!s->Visible())
            continue;
        // Each visible shape's own box is refreshed before it is merged.
        s->getBounds();
        auto* line = static_cast<TQVShapeLine*>(s.get());
        if (line->Count() == 1) {
            // Its bounds stay those of an earlier path (or none): its one
            // vertex is its place.
            const TQVPointLines::TRef p = line->Points().front();
            latNE = std::max(latNE, p.Lat());
            lngNE = std::max(lngNE, p.Lng());
            latSW = std::min(latSW, p.Lat());
            lngSW = std::min(lngSW, p.Lng());
            continue;
        }
        // A line of two or more vertices merges its refreshed box.
        latNE = std::max(latNE, s->NorthEastLatitude());
        lngNE = std::max(lngNE, s->NorthEastLongitude());
        latSW = std::min(latSW, s->SouthWestLatitude());
        lngSW = std::min(lngSW, s->SouthWestLongitude());
    }
}

// These are the two instantiations the header declares extern.
template class TQVLineKindList<TQVShapeLine>;
template class TQVLineKindList<TQVShapePolygone>;

// ---------------------------------------------------------------------------
// Lines and polygons (small forms)

int32_t TQVShapeLineList::Add(double dLatitude, double dLongitude)
{
    return AddOnce(
        [&] {
            auto line = std::make_unique<TQVShapeLine>(this);
            // The line gets its vertex before it joins the list.
            line->Insert(0, dLatitude, dLongitude, 0);
            return Append(std::move(line), dLatitude, dLongitude, false);
        },
        false);
}

int32_t TQVShapeLineList::Add(const std::vector<double>& dLatLngs)
{
    CheckPairs(dLatLngs);
    return AddOnce(
        [&] {
            auto line = std::make_unique<TQVShapeLine>(this);
            line->Add(dLatLngs);
            // A multi-vertex line is appended with 0,0 as its position.
            return Append(std::move(line), 0, 0, false);
        },
        false);
}

void TQVShapeLineList::Draw() { DrawAll("TQVShapeLineList.Draw", false); }

int32_t TQVShapePolygoneList::Add(double dLatitude, double dLongitude)
{
    return AddOnce(
        [&] {
            auto owned = std::make_unique<TQVShapePolygone>(this);
            // A raw pointer is kept because the owning pointer moves into the list, which owns the
            // polygon from then on.
            TQVShapePolygone* poly = owned.get();
            const int32_t index = Append(std::move(owned), dLatitude, dLongitude, false);
            // Unlike a line, the polygon gets its vertex only after it is in the list.
            poly->Insert(0, dLatitude, dLongitude, 0);
            return index;
        },
        true);
}

int32_t TQVShapePolygoneList::Add(const std::vector<double>& dLatLngs)
{
    CheckPairs(dLatLngs);
    return AddOnce(
        [&] {
            auto owned = std::make_unique<TQVShapePolygone>(this);
            TQVShapePolygone* poly = owned.get();
            const int32_t index = Append(std::move(owned), 0, 0, false);
            poly->Add(dLatLngs);
            return index;
        },
        true);
}

TQVShape* TQVShapePolygoneList::ShapeByLatLng(double Lat, double Lng) const
{
    // Polygons are searched in list order, hidden ones included.
    for (const std::unique_ptr<TQVShape>& shape : FList)
        if (static_cast<TQVShapePolygone*>(shape.get())->ContainsLatLng(Lat, Lng))
            return shape.get();
    return nullptr;
}

// Errors pass unchanged: polygons report their own.
void TQVShapePolygoneList::Draw()
{
    const int32_t count = Count();
    // Count is read again on each step, so a draw that removes polygons cannot index past the end;
    // count caps the loop at the starting number, so polygons added during the loop are not drawn.
    for (int32_t i = 0; i < count && i < Count(); ++i)
        FList[size_t(i)]->Draw();
}
