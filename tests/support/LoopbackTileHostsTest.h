// A test of the whole window or map that must never reach the network: every
// built-in tile host points at a loopback server (404 for everything) while
// the test runs; the hosts and the start defaults are restored after it.
#pragma once

#include "LoopbackServer.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <gtest/gtest.h>

class LoopbackTileHostsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < TileHostCount; ++i)
            setTileHostSetting(TTileHost(i), Server.BaseUrl());
    }
    void TearDown() override
    {
        ResetTileHostSettings();
        AssignStartDefaults();
    }
    LoopbackServer Server;
};
