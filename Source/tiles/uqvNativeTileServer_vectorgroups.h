// What a tile server needs from the shape groups that show vector tiles: a
// small interface of its own, so the shape groups implement it without
// including the tile server.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

class TTileBodyCheck;

// What a tile server needs from one shape group that shows a vector tile
// (named "_JSON_" followed by the tile's memory key). The shape groups
// implement it; until they do, a server without a set of groups treats
// vector tiles as plain cached data.
class TVectorTileGroup {
public:
    virtual ~TVectorTileGroup() = default;
    virtual int32_t ShapeCount() const = 0;
    // Not being filled by its GeoJSON worker.
    virtual bool Ready() const = 0;
    // Serialize False, MaxZoom z + 1, MinZoom z - 1, Tag z, ZIndex -100,
    // RemoveIfZoomOut True, Visible True.
    virtual void PrepareForTile(int32_t z) = 0;
    // Hands the tile's GeoJSON text to the group's parser (its worker fills it).
    virtual void LoadFromStream(const QByteArray& geojson) = 0;
    // Makes the group's worker read and parse a GeoJSON file (the group's
    // GeoJSON setter given "!" followed by the path).
    virtual void LoadFromFile(const QString& path) = 0;
};

// What a tile server needs from the map's set of shape groups.
class TVectorTileGroups {
public:
    virtual ~TVectorTileGroups() = default;
    // The group of that name, nullptr when there is none.
    virtual TVectorTileGroup* FindGroup(const QString& name) = 0;
    // The group of that name, created when missing.
    virtual TVectorTileGroup* GetGroup(const QString& name) = 0;
    // Frees the group of that name (a group being filled goes once its
    // worker has stopped); nothing when there is none.
    virtual void RemoveGroup(const QString& name) = 0;
    // The check a vector tile's bytes pass on the download thread before
    // they are cached or parsed; null: none.
    virtual std::shared_ptr<const TTileBodyCheck> TileBodyCheck() const = 0;
};
