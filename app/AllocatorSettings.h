#pragma once
// The C library allocator's settings for the main program, whose largest blocks are pictures
// at the size the clients ask for (the effects' images and each frame's working pictures, the
// rendering library's among them), a size that changes with every client. glibc keeps a
// freed block for reuse, and once a large block was freed it takes later ones up to that
// size from its heaps rather than mapping them: the pictures of one client's size are left as
// free holes that those of the next size do not fit, resident for good, in every thread's
// heap that made them (the pump's, the rendering library's, the window's). So every thread
// allocates from the one heap, and when a client comes or goes the heap's free pages go back
// to the system once the old size's pictures are let go; the heap keeps its blocks, and
// glibc's threshold for mapping blocks of their own still follows the largest freed, so no
// picture made each frame is mapped and faulted in anew.
//
// Threads: Apply changes process-wide state and is called once, before any thread starts;
// GiveBackFreePages from any thread.
#include <chrono>

class AllocatorSettings {
public:
    // How long after a client comes or goes its old size's pictures have surely been let go
    // (the frame pump makes a frame every 40 ms plus its work).
    static constexpr std::chrono::milliseconds kGiveBackDelay{2000};

    // False when the allocator refuses the setting (a sanitizer build's own allocator does).
    static bool Apply();
    // Gives the free pages of the heap back to the system. It holds the heap's lock while it
    // walks the free blocks.
    static void GiveBackFreePages();
};
