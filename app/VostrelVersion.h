// The program's version, defined here only; the User-Agent of every request
// the program makes names it.
#pragma once

#include <QString>

inline constexpr char VostrelVersion[] = "0.1.0";

// "Vostrel/<version>".
inline QString VostrelUserAgent() { return QStringLiteral("Vostrel/") + QLatin1String(VostrelVersion); }
