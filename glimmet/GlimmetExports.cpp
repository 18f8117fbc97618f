// The library's exported calls. Each hands its arguments to the one engine and turns any
// exception into the call's failure result, so nothing is ever thrown across the boundary.
#include "glimmet/GlimmetExports.h"

#include "glimmet/EffectEngine.h"

namespace {

// Lives from the library's load to its unload.
glimmet::CEffectEngine g_engine;

template <typename Call>
int Guarded(int failure, Call call) noexcept {
    try {
        return call();
    } catch (...) {
        return failure;
    }
}

}  // namespace

extern "C" {

int _GM_init(const char* dataFolder, int width, int height, int, int) {
    return Guarded(0, [&] { return g_engine.Init(dataFolder, width, height); });
}

int _GM_process_color(uint8_t* frame, int kind) {
    return Guarded(0, [&] { return g_engine.ProcessColor(frame, kind); });
}

int _GM_process_lens(uint8_t* frame, int kind) {
    return Guarded(-2, [&] { return g_engine.ProcessLens(frame, kind); });
}

int _GM_process_fire(uint8_t* frame) {
    return Guarded(-2, [&] { return g_engine.ProcessFire(frame); });
}

int _GM_set_mask_image(const uint8_t* bgra, int width, int height, int type, int quality, int, int) {
    return Guarded(-1, [&] { return g_engine.SetMaskImage(bgra, width, height, type, quality); });
}

int _GM_test_mask_image(int width, int height, int type, int quality, int, int) {
    return glimmet::CEffectEngine::TestMaskImage(width, height, type, quality);
}

int _GM_process_mask(uint8_t* frame, int mode, int) {
    return Guarded(0, [&] { return g_engine.ProcessMask(frame, mode); });
}

int _GM_get_bkg_snapshot(uint8_t* frame, int width, int height, int) {
    return Guarded(0, [&] { return g_engine.GetBkgSnapshot(frame, width, height); });
}

int _GM_set_bkg(const void* data, int type, int width, int height, int) {
    return Guarded(0, [&] { return g_engine.SetBkg(data, type, width, height); });
}

int _GM_process_bkg(uint8_t* frame, int snakeEnabled, uint32_t snakeColor, int clipLine, int) {
    return Guarded(0, [&] { return g_engine.ProcessBkg(frame, snakeEnabled, snakeColor, clipLine); });
}

int _GM_check_dinamic_bkg(int) { return 0; }

}  // extern "C"
