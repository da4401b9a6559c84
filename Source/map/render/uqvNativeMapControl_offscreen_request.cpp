// The waiting line of an off-screen render, its check and the progress
// measure: pure functions, tested from tables.
#include "uqvNativeMapControl_offscreen.h"

#include "uqvMapUtil_text.h"

#include <cmath>

namespace OffScreenRequests {

// The kind's number, A and B always come first; the third slot holds the integer zoom for Center,
// C then D for Bounds, or C for Radius, so Parse can split the line by counting fields before
// taking the name.
QString Line(const TOffScreenRequest& request)
{
    const QChar bar = QLatin1Char('|');
    QString line
        = QString::number(int(request.Kind)) + bar + FloatToStrDot(request.A) + bar + FloatToStrDot(request.B) + bar;
    switch (request.Kind) {
    case TOffScreenKind::Center:
        line += QString::number(request.Zoom);
        break;
    case TOffScreenKind::Bounds:
        line += FloatToStrDot(request.C) + bar + FloatToStrDot(request.D);
        break;
    case TOffScreenKind::Radius:
        line += FloatToStrDot(request.C);
        break;
    }
    return line + bar + request.Name;
}

std::optional<TOffScreenRequest> Parse(const QString& line)
{
    QString rest = line;
    const QString kind = PopToken(rest, QLatin1Char('|'));
    TOffScreenRequest request;
    if (kind == QLatin1String("1"))
        request.Kind = TOffScreenKind::Center;
    else if (kind == QLatin1String("2"))
        request.Kind = TOffScreenKind::Bounds;
    else if (kind == QLatin1String("3"))
        request.Kind = TOffScreenKind::Radius;
    else
        return std::nullopt;
    // Bounds carries four numbers after the kind, the other kinds three; everything after them is
    // the name.
    const int numbers = request.Kind == TOffScreenKind::Bounds ? 4 : 3;
    double* fields[] = { &request.A, &request.B, &request.C, &request.D };
    for (int i = 0; i < numbers; ++i) {
        // The name is what follows the numbers, "|" and all.
        const qsizetype bar = rest.indexOf(QLatin1Char('|'));
        const QString token = bar < 0 ? rest : rest.left(bar);
        rest = bar < 0 ? QString() : rest.mid(bar + 1);
        // For Center the third field is the zoom, so C keeps its default 0. A token such as "x" or
        // an empty one gives -1, which Valid refuses.
        if (request.Kind == TOffScreenKind::Center && i == 2) {
            bool ok = false;
            const int zoom = token.trimmed().toInt(&ok);
            request.Zoom = ok ? zoom : -1;
        } else {
            *fields[i] = StrToFloatEx(token.trimmed());
        }
    }
    // When the line ran out before the numbers did, the name is empty.
    request.Name = rest;
    return request;
}

bool Valid(const TOffScreenRequest& request)
{
    auto latitude = [](double v) { return std::isfinite(v) && v >= -90 && v <= 90; };
    auto longitude = [](double v) { return std::isfinite(v) && v >= -180 && v <= 180; };
    switch (request.Kind) {
    case TOffScreenKind::Center:
        return latitude(request.A) && longitude(request.B) && request.Zoom >= 0 && request.Zoom <= 255;
    case TOffScreenKind::Bounds:
        return latitude(request.A) && longitude(request.B) && latitude(request.C) && longitude(request.D)
            && (request.A != request.C || request.B != request.D);
    case TOffScreenKind::Radius:
        // 20,000 km reaches every point of the globe from any other.
        return latitude(request.A) && longitude(request.B) && std::isfinite(request.C) && request.C > 0
            && request.C <= 20000;
    }
    // Reached only for a kind value outside the enum's three members.
    return false;
}

int32_t Progress(int32_t requested, int32_t drawn)
{
    // Also avoids dividing by zero before any tile was asked for.
    if (requested <= 0)
        return 0;
    // Clamping keeps the result within 0..100: requested 3, drawn 2 gives 66.7, rounded to 67;
    // drawn 5 counts as 3 and gives 100.
    return Round(double(std::clamp(drawn, 0, requested)) * 100.0 / double(requested));
}

} // namespace OffScreenRequests
