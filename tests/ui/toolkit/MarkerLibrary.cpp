// A library that leaves a marker file when it is loaded: markup that names it must never
// load it.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void WriteMarker() {
    const char* path = std::getenv("PELZORA_MARKER_FILE");
    if (!path) return;
    if (FILE* file = std::fopen(path, "w")) {
        std::fputs("loaded\n", file);
        std::fclose(file);
    }
}
