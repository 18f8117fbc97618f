// A stand-in for the effects library with some exports missing: it answers lens and colour
// calls by writing the kind into the frame's first byte and counts its initialisations.
// The background calls are absent; built once more without _GM_init.
#include <cstdint>

namespace {
int g_initCalls = 0;
}  // namespace

extern "C" {

#ifndef STUB_WITHOUT_INIT
__attribute__((visibility("default"))) int _GM_init(const char*, int, int, int, int) {
    ++g_initCalls;
    return 1;
}
#endif

__attribute__((visibility("default"))) int _GM_process_lens(uint8_t* frame, int kind) {
    frame[0] = static_cast<uint8_t>(kind);
    return 1;
}

__attribute__((visibility("default"))) int _GM_process_color(uint8_t* frame, int kind) {
    frame[0] = static_cast<uint8_t>(kind);
    return 1;
}

__attribute__((visibility("default"))) int StubInitCalls() { return g_initCalls; }

}  // extern "C"
