#include "app/HeapPages.h"

#include <malloc.h>
#include <unistd.h>

#include <fstream>

void HeapPages::GiveBackFree() { malloc_trim(0); }

long long HeapPages::Resident() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, residentPages = -1;
    if (!(statm >> pages >> residentPages)) return -1;
    return residentPages * sysconf(_SC_PAGESIZE);
}
