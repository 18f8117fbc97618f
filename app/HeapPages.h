#pragma once
// The free pages of the C library's heaps. The main program's largest blocks are pictures at
// the size the clients ask for (the effects' images and each frame's working pictures, the
// rendering library's among them), a size that changes with every client. glibc keeps a freed
// block for reuse, and once a large block was freed it takes later ones up to that size from
// its heaps rather than mapping them: the pictures of one client's size are left as free holes
// that those of the next size do not fit, resident for good in every thread's heap that made
// them. A long call with clients of many sizes would keep them all. Giving the free pages back
// keeps the blocks where they are (no picture made each frame is mapped anew) and lets the
// system take the pages no block uses.
//
// Threads: any.
#include <chrono>
#include <functional>

class HeapPages {
public:
    // How long after a client comes or goes its old size's pictures have surely been let go
    // (the frame pump makes a frame every 40 ms plus its work).
    static constexpr std::chrono::milliseconds kGiveBackDelay{2000};

    // Gives the free pages of every heap back to the system. Each heap is locked while its
    // free blocks are walked, a few milliseconds for the program's heaps.
    static void GiveBackFree();
    // The process's resident bytes, or -1 when the system does not say.
    static long long Resident();
};

namespace heappages::testing {
// Calls `seen` on the thread of each give-back, before it; an empty function calls nothing.
void OnGiveBack(std::function<void()> seen);
}  // namespace heappages::testing
