/*
 * Keeps the one process-wide platform-extensions object behind a mutex and a use count. The first
 * InitPlatformExtensions creates it, the matching last FinalPlatformExtensions frees it, and a
 * static object runs one such pair at start-up and exit.
 */
#include "PlatformExtensions.h"

#include <mutex>

namespace {
std::mutex GInstanceLock;
int32_t GInitCount = 0;
std::unique_ptr<TPlatformExtensions> GInstance;

// Start-up initialisation and finalisation of the unit.
struct TPlatformExtensionsUnit {
    TPlatformExtensionsUnit() { InitPlatformExtensions(); }
    ~TPlatformExtensionsUnit() { FinalPlatformExtensions(); }
};
const TPlatformExtensionsUnit GUnit;
} // namespace

TPlatformExtensions* PlatformExtensionsInstance()
{
    std::scoped_lock lock(GInstanceLock);
    return GInstance.get();
}

void InitPlatformExtensions()
{
    std::scoped_lock lock(GInstanceLock);
    if (GInitCount++ == 0)
        GInstance = CreatePlatformExtensions();
}

void FinalPlatformExtensions()
{
    std::scoped_lock lock(GInstanceLock);
    // An extra Final call at count 0 does nothing.
    if (GInitCount > 0 && --GInitCount == 0)
        GInstance.reset();
}
