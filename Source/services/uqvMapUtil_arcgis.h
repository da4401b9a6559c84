// ArcGIS World geocoding: the position of a free-text address and the
// address parts of a position. Both keep their answers in a disk cache of
// their own ("ARCGIS" under the given folder): a fresh answer with a result
// is written, one read from the cache is not written again. Both run on the
// calling thread (any thread).
#pragma once

#include <QString>
#include <atomic>

// True when a position was read; lat and lng are then set. A missing "x"
// leaves both untouched, a missing "y" leaves lng set; either gives false.
// stop, when given, aborts the transfer.
bool ArcGisGeocode(const QString& address, const QString& LocalCache, double& Lat, double& Lng,
    const std::atomic<bool>* stop = nullptr);
// The address parts as "name=value" lines (in the answer's order), or empty.
QString ArcGisReverseGeocode(
    const QString& LocalCache, double Lat, double Lng, const std::atomic<bool>* stop = nullptr);

// The readers end, giving nothing, as soon as stop (when given) turns true.
namespace ArcGisAnswers {
// Reads the first "x" and "y" members of a find answer (numbers only).
// Returns 0 without x, 1 with x only (lng set), 2 with both.
int Position(const QString& answer, double& lat, double& lng, const std::atomic<bool>* stop = nullptr);
// The address member's fields as lines, empty for an answer with an error
// member or without an address.
QString AddressParts(const QString& answer, const std::atomic<bool>* stop = nullptr);
} // namespace ArcGisAnswers
