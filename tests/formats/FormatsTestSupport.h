// Helpers of the geo-format tests: readable QString failures and CR LF texts.
#pragma once

#include <QString>
#include <ostream>

// GoogleTest prints a QString as its text (CR and LF shown as \r and \n).
inline void PrintTo(const QString& s, std::ostream* os)
{
    QString shown = s;
    shown.replace(QStringLiteral("\r"), QStringLiteral("\\r")).replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    *os << '"' << shown.toStdString() << '"';
}

// The text with every "\n" turned into CR LF, the line break of the component's format.
inline QString Crlf(const char* text)
{
    return QString::fromUtf8(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
}
