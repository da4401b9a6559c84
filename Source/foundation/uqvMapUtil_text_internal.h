// Internals shared by the text routines' source files (not for other units).
#pragma once

#include <QString>
#include <cstdint>

// Unicode characters of the Windows-1252 bytes 0x80 to 0x9F; the five
// unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to themselves.
inline constexpr uint16_t CP1252High[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

// Reads a whole text as a decimal number with the given decimal separator:
// optional blanks around, optional sign, digits with at most one separator,
// optional exponent "E" or "e" with optional sign. No infinity, no NaN, no
// thousands separator; a value beyond the double range does not read.
bool TryReadFloat(const QString& text, QChar separator, double& value);
