// Reading the vector-tile fixtures of tests/fixtures/vectortile.
#pragma once

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

namespace vectortiletest {

inline QString FixturePath(const char* name)
{
    // Joins QV_FIXTURES_DIR, the vectortile folder and the given name.
    return QStringLiteral(QV_FIXTURES_DIR "/vectortile/") + QString::fromUtf8(name);
}

inline QByteArray FixtureBytes(const char* name)
{
    QFile file(FixturePath(name));
    // A missing fixture fails the test but does not stop it; the unopened file then reads as empty
    // bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

inline QString FixtureText(const char* name) { return QString::fromUtf8(FixtureBytes(name)); }

} // namespace vectortiletest
