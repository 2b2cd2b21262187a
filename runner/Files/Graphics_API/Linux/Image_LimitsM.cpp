// The memory share image loads stay within, from the machine's physical memory.
#include <unistd.h>

#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Platform/Image_Limits.h"
#include "Platform/MemoryManager.h"

namespace {

int64_t g_Budget = 0;  // 0: half of the physical memory

int64_t HalfOfPhysicalMemory() {
    static const int64_t half = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
        // Unknown: as if the machine had 4 GiB.
        if (pages <= 0 || pageSize <= 0) return int64_t(2) << 30;
        return int64_t(pages) * int64_t(pageSize) / 2;
    }();
    return half;
}

}  // namespace

int64_t Image_MemoryBudget() { return g_Budget > 0 ? g_Budget : HalfOfPhysicalMemory(); }

void Image_SetMemoryBudget(int64_t bytes) { g_Budget = bytes > 0 ? bytes : 0; }

bool Image_LoadFitsInMemory(int64_t width, int64_t height) {
    if (!Image_SizeAllowed(width, height)) return false;
    const int64_t bytes = width * height * 4;
    const int64_t held = MemoryManager_GetTotal();
    if (held + bytes <= Image_MemoryBudget()) return true;
    LogConsole.Output("Image of %lld x %lld refused: the runner would hold more than its share of memory\n",
                      static_cast<long long>(width), static_cast<long long>(height));
    return false;
}
