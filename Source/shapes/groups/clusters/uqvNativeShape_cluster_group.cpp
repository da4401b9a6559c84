// A group's clusters: the clustering of its draw-list pass, the pruning of
// clusters of one member, the drawing of the discs and the hover test.
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_set.h"

#include "uqvGraphics.h"
#include "uqvMapUtil.h"

#include <algorithm>
#include <cmath>

namespace {

// Sizes are given for a screen of scale 1; a view without a scale of its
// own (0, or not a number) counts as 1.
double ClusterScaleOf(const TQVWorldInfo& world)
{
    const double scale = world.Scale();
    return scale > 0 ? scale : 1;
}

} // namespace

void TQVShapes::ClearClusters()
{
    FClusterManager->ForgetHover();
    FClusterGrid.Clear();
    FClusterPass.Active = false;
    FClusters->Clear();
}

void TQVShapes::ForgetCluster(TQVCluster* cluster)
{
    ++FClusterGeneration;
    if (FClusterManager->HoverCluster() == cluster)
        FClusterManager->ForgetHover();
    if (FClusterPass.Asked == cluster)
        FClusterPass.Asked = nullptr;
    if (FClusterPass.Active)
        FClusterGrid.Remove(cluster);
}

void TQVShapes::StartClustering()
{
    ClearClusters();
    FClusterPass = {};
    const TQVWorldInfo* w = World();
    if (!FClusterable || !w || !FOwner)
        return;
    // The zoom range of the manager within the map's: at the map's highest
    // zoom every shape stands alone.
    const int32_t minZ = std::max<int32_t>(FClusterManager->MinZoom(), w->MinZoom());
    int32_t maxZ = FClusterManager->MaxZoom();
    if (maxZ > w->MaxZoom())
        maxZ = int32_t(w->MaxZoom()) - 1;
    if (w->Zoom() < minZ || w->Zoom() > maxZ)
        return;
    const double scale = ClusterScaleOf(*w);
    FClusterPass.Active = true;
    FClusterPass.JoinDistance = Round(FClusterManager->MaxPixelDistance() * scale);
    FClusterPass.DiscSize = Round(FClusterManager->WidthHeight() * scale);
    FClusterGrid.Reset(FClusterPass.JoinDistance, w->Width(), w->Height());
}

bool TQVShapes::ClusterShape(TQVShape* shape)
{
    // The dragged shape follows the pointer on its own.
    if (!shape->Clusterable() || (FOwner && shape == FOwner->ShapeDrag()))
        return true;
    const double lat = shape->Latitude();
    const double lng = shape->Longitude();
    // A position that is no number stands alone: a centre averaged with it
    // would be no number either, its disc drawn at a made-up point, and
    // every such cluster would pile up there.
    if (!std::isfinite(lat) || !std::isfinite(lng))
        return true;
    FClusterPass.Current = shape;
    const TOnAddShapeToCluster& onAdd = FClusterManager->OnAddShapeToCluster;
    if (TQVCluster* cluster = FClusterGrid.Nearest(shape->X(), shape->Y())) {
        bool cancel = false;
        FClusterPass.Asked = cluster;
        if (onAdd) {
            auto handler = onAdd;
            handler(cluster, shape, cancel);
        }
        // A cancelled join hides the shape for this pass; so does a handler
        // that freed the shape, the cluster or every cluster.
        if (cancel || !FClusterPass.Active || !FClusterPass.Current || !FClusterPass.Asked)
            return false;
        FClusterGrid.Join(cluster, lat, lng, *World());
        if (cluster->FFirstItem)
            DropFirstItem(cluster);
        return false;
    }
    std::unique_ptr<TQVCluster> made = TQVCluster::Make(shape, lat, lng, shape->X(), shape->Y(), FClusterPass.DiscSize);
    // The shape is appended right after this answer.
    made->FFirstIndex = FShapesDraw.size();
    bool cancel = false;
    if (onAdd) {
        auto handler = onAdd;
        handler(made.get(), shape, cancel);
    }
    if (!FClusterPass.Current)
        return false;
    // A cancelled new cluster is freed here; its shape is drawn all the same.
    if (!cancel && FClusterPass.Active)
        FClusterGrid.Insert(FClusters->Add(std::move(made)));
    return true;
}

void TQVShapes::DropFirstItem(TQVCluster* cluster)
{
    TQVShape* first = cluster->FFirstItem;
    cluster->FFirstItem = nullptr;
    size_t at = cluster->FFirstIndex;
    // A removal during the pass may have moved the entry.
    if (at >= FShapesDraw.size() || FShapesDraw[at] != first) {
        const auto it = std::find(FShapesDraw.begin(), FShapesDraw.end(), first);
        if (it == FShapesDraw.end())
            return;
        at = size_t(it - FShapesDraw.begin());
    }
    // Emptied now and compacted once at the end of the pass: erasing each
    // entry at once would move the rest of the list for every cluster.
    FShapesDraw[at] = nullptr;
    ++FClusterPass.Holes;
}

void TQVShapes::FinishClustering()
{
    if (FClusterPass.Holes > 0)
        std::erase(FShapesDraw, nullptr);
    FClusterPass.Holes = 0;
    FClusterPass.Active = false;
    FClusterPass.Current = nullptr;
    FLastDrawn = nullptr;
    FClusterGrid.Clear();
    // A lone member is drawn as itself: its cluster goes.
    for (TQVCluster* cluster = FClusters->Head(); cluster;) {
        TQVCluster* next = cluster->Next();
        if (cluster->Count() < 2)
            FClusters->Delete(cluster);
        else
            cluster->FFirstItem = nullptr;
        cluster = next;
    }
}

void TQVShapes::DrawClusters()
{
    TQVCanvas* canvas = FOwner ? FOwner->Canvas() : nullptr;
    const TQVWorldInfo* w = World();
    if (!canvas || !w || !FClusters->Head())
        return;
    const double scale = ClusterScaleOf(*w);
    const TQVClusterManager& manager = *FClusterManager;
    // Fill, stroke and font come back however the drawing ends (a hook may throw).
    canvas->SaveCanvas();
    struct TRestore {
        TQVCanvas* Canvas;
        ~TRestore() { Canvas->RestoreCanvas(); }
    } restore { canvas };
    const uint64_t generation = FClusterGeneration;
    for (TQVCluster *cluster = FClusters->Head(), *next = nullptr; cluster; cluster = next) {
        next = cluster->Next();
        if (cluster->Count() <= 1)
            continue;
        TAlphaColor color = manager.Color();
        TAlphaColor borderColor = manager.BorderColor();
        TAlphaColor textColor = manager.TextColor();
        int32_t size = Round(manager.WidthHeight() * scale);
        int32_t fontSize = Round(manager.FontSize() * scale);
        if (manager.OnColorSizeCluster) {
            auto handler = manager.OnColorSizeCluster;
            handler(cluster, color, borderColor, textColor, size, fontSize);
            // A handler that freed a cluster ends the drawing of them.
            if (generation != FClusterGeneration)
                break;
        }
        cluster->PlaceRect(size);
        TRect rect { cluster->FLeft, cluster->FTop, cluster->FLeft + size, cluster->FTop + size };
        canvas->setOpacity(0.9f);
        canvas->setFillOpacity(float(manager.Opacity()) / 100.0f);
        canvas->Brush().Kind = TBrushKind::Solid;
        canvas->Brush().Color = color;
        canvas->Pen().Color = borderColor;
        canvas->setFontSize(fontSize);
        canvas->PenWidth(manager.BorderSize());
        if (manager.OnDrawCluster) {
            auto handler = manager.OnDrawCluster;
            handler(canvas, rect, cluster);
            if (generation != FClusterGeneration)
                break;
            continue;
        }
        canvas->Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom);
        canvas->Font().setBold(true);
        const QString count = QString::number(cluster->Count());
        const int32_t x = (rect.Left + rect.Right - canvas->TextWidth(count)) / 2;
        const int32_t y = (rect.Top + rect.Bottom - canvas->TextHeight(count)) / 2;
        canvas->setFontColor(textColor);
        canvas->TextRect(rect, x, y, count);
    }
}

TQVCluster* TQVShapes::ClusterAt(int32_t x, int32_t y) const
{
    for (TQVCluster* cluster = FClusters->Head(); cluster; cluster = cluster->Next())
        if (cluster->Contains(x, y))
            return cluster;
    return nullptr;
}

TQVCluster* TQVShapes::HoverCluster(int32_t x, int32_t y)
{
    // The previous one is forgotten first, so every hit raises the over event.
    if (TQVCluster* previous = FClusterManager->HoverCluster())
        previous->FHover = false;
    FClusterManager->ForgetHover();
    if (FBeginUpdate > 0 || FisLoading || FRemoved)
        return nullptr;
    TQVCluster* hit = ClusterAt(x, y);
    if (hit)
        hit->FHover = true;
    FClusterManager->setHoverCluster(hit);
    // A handler may have emptied the clusters.
    return FClusterManager->HoverCluster();
}
