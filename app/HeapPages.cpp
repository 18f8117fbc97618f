#include "app/HeapPages.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>
#include <utility>

#include "app/Guarded.h"

namespace {

Guarded<std::function<void()>>& GiveBackSeen() {
    static Guarded<std::function<void()>> seen;
    return seen;
}

}  // namespace

void HeapPages::GiveBackFree() {
    if (auto seen = GiveBackSeen().lock(); *seen) (*seen)();
    malloc_trim(0);
}

long long HeapPages::Resident() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, residentPages = -1;
    if (!(statm >> pages >> residentPages)) return -1;
    return residentPages * sysconf(_SC_PAGESIZE);
}

void heappages::testing::OnGiveBack(std::function<void()> seen) { *GiveBackSeen().lock() = std::move(seen); }
