// A group's GeoJSON loading: its parser, its worker, and what the tile
// server sees of a vector-tile group.
#include "uqvNativeShape_loader.h"
#include "uqvNativeShape_set.h"

void TQVShapes::AddGeoJSON(TGeoJSONEntry entry)
{
    if (FDestroying)
        return;
    // A text being read into the group on the main thread (this may come
    // from its handler or its pump) is not filled by a worker at the same
    // time: the entry waits for the read's end.
    if (FReadingText && !FGeoJSONWorker) {
        FGeoJSONAfterRead.push_back(std::move(entry));
        return;
    }
    if (FGeoJSONWorker && !FGeoJSONWorker->Aborted()) {
        FGeoJSONWorker->Add(std::move(entry));
        return;
    }
    if (FGeoJSONWorker)
        return; // aborted: the group is on its way out
    FGeoJSONWorker = TThreadShapesgeoJson::Start(this, std::move(entry));
}

void TQVShapes::MarkForRemoval()
{
    if (!HasLoaders())
        return; // loaded by another hand: its own end releases it
    FRemoveWhenLoaded = true;
    FVisible = false; // hidden at once, removed when the last loader ends
    if (FGeoJSONWorker)
        FGeoJSONWorker->Abort();
    AbortConvertWorkers();
    if (FOwner)
        FOwner->Repaint();
}

void TQVShapes::Remove()
{
    if (!FOwner || this == FOwner->HintShapes() || FName.isEmpty())
        return;
    FisLoading = true;
    if (HasLoaders()) {
        MarkForRemoval(); // the last worker to end removes it
        return;
    }
    // No worker fills it: the set takes it now (it refuses a loading group).
    FisLoading = false;
    FOwner->RemoveShapes(this);
}

void TQVShapes::GeoJSONWorkerDone(TThreadShapesgeoJson* worker)
{
    if (FGeoJSONWorker.get() != worker)
        return;
    HandOffLoader(std::move(FGeoJSONWorker));
    WakeConvertWorkers();
    // A conversion still under way keeps the group loading (and marked).
    if (!FConvertWorkers.empty())
        return;
    FisLoading = false;
    FRemoveWhenLoaded = false;
}

void TQVShapes::HandOffLoader(std::unique_ptr<TShapesLoader> loader)
{
    // Not joined here: the worker's thread waits for this very hand-over.
    if (FOwner)
        FOwner->KeepEndedLoader(std::move(loader));
    else
        FEndedLoaders.push_back(std::move(loader));
}

void TQVShapes::PrepareForTile(int32_t z)
{
    setSerialize(false);
    setMaxZoom(uint8_t(std::clamp(z + 1, 0, 255)));
    setMinZoom(uint8_t(std::clamp(z - 1, 0, 255)));
    Tag = z;
    setZIndex(VectorTileZIndex);
    RemoveIfZoomOut = true;
    setVisible(true);
}

void TQVShapes::LoadFromFile(const QString& path)
{
    if (FisLoading || Count() > 0)
        return;
    AddGeoJSON(TGeoJSONEntry::FromSource(path));
}
