// Generated GeoJSON texts shared by tests and benchmarks.
#pragma once

#include <QString>

// A feature collection of n small squares (each a ring of five positions),
// rows of 300 from (lng0, lat0), step apart, each of side step / 2.
inline QString GeoJSONSquares(int n, double lng0 = 2.0, double lat0 = 48.0, double step = 0.0002)
{
    QString features;
    features.reserve(qsizetype(n) * 170);
    for (int i = 0; i < n; ++i) {
        const double x = lng0 + (i % 300) * step;
        const double y = lat0 + (i / 300) * step;
        if (i)
            features += QLatin1Char(',');
        features += QStringLiteral(R"({"type":"Feature","properties":{"id":%1},"geometry":{"type":"Polygon",)"
                                   R"("coordinates":[[[%2,%3],[%4,%3],[%4,%5],[%2,%5],[%2,%3]]]}})")
                        .arg(i)
                        .arg(x, 0, 'f', 5)
                        .arg(y, 0, 'f', 5)
                        .arg(x + step / 2, 0, 'f', 5)
                        .arg(y + step / 2, 0, 'f', 5);
    }
    return QStringLiteral(R"({"type":"FeatureCollection","features":[)") + features + QStringLiteral("]}");
}
