#pragma once
// The calls the effects library exports, by name, for callers that look them up with dlsym.
// Frames are packed 24-bit B,G,R rows of 3·width bytes, of the size given to the last
// successful _GM_init; a positive height there means the rows run bottom-up. Every call
// returns an integer result and lets no exception out. The library takes no locks: the
// caller serialises all calls (one at a time, from any thread).
#include <cstdint>

#define GLIMMET_EXPORT __attribute__((visibility("default")))

extern "C" {

// 1 ready; 0 failure (invalid size, cascades missing from <dataFolder>/GMdata).
GLIMMET_EXPORT int _GM_init(const char* dataFolder, int width, int height, int, int);
// 1 applied; -1 unknown kind (16, 17, 18, 24, 25 are known); 0 nothing done (no size yet).
GLIMMET_EXPORT int _GM_process_color(uint8_t* frame, int kind);
// 1 applied; -1 kind outside 1..7; -2 no _GM_init yet.
GLIMMET_EXPORT int _GM_process_lens(uint8_t* frame, int kind);
// 1 drawn; -2 engine not ready.
GLIMMET_EXPORT int _GM_process_fire(uint8_t* frame);
// 1 accepted; -1 copy failed; -2 quality, type or size refused; -3 engine not ready.
GLIMMET_EXPORT int _GM_set_mask_image(const uint8_t* bgra, int width, int height, int type, int quality, int, int);
// 1 acceptable; -1 quality not 100; -2 unknown type; -3 wrong size for the type.
GLIMMET_EXPORT int _GM_test_mask_image(int width, int height, int type, int quality, int, int);
// 0 no mask image set; 1 otherwise.
GLIMMET_EXPORT int _GM_process_mask(uint8_t* frame, int mode, int);
// 1 reference stored; 0 otherwise.
GLIMMET_EXPORT int _GM_get_bkg_snapshot(uint8_t* frame, int width, int height, int);
// 1 accepted; 0 refused.
GLIMMET_EXPORT int _GM_set_bkg(const void* data, int type, int width, int height, int);
// -2 no empty-scene reference; -1 no background; 0 replacement failed; 1 replaced.
GLIMMET_EXPORT int _GM_process_bkg(uint8_t* frame, int snakeEnabled, uint32_t snakeColor, int clipLine, int);
// Always 0.
GLIMMET_EXPORT int _GM_check_dinamic_bkg(int);

}  // extern "C"

// The same calls as pointer types, for dlsym.
namespace glimmet {
using InitFn = decltype(&_GM_init);
using ProcessColorFn = decltype(&_GM_process_color);
using ProcessLensFn = decltype(&_GM_process_lens);
using ProcessFireFn = decltype(&_GM_process_fire);
using SetMaskImageFn = decltype(&_GM_set_mask_image);
using TestMaskImageFn = decltype(&_GM_test_mask_image);
using ProcessMaskFn = decltype(&_GM_process_mask);
using GetBkgSnapshotFn = decltype(&_GM_get_bkg_snapshot);
using SetBkgFn = decltype(&_GM_set_bkg);
using ProcessBkgFn = decltype(&_GM_process_bkg);
using CheckDinamicBkgFn = decltype(&_GM_check_dinamic_bkg);
}  // namespace glimmet
