#include "tests/glimmet/LoadedGlimmet.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr const char* kCascadeFolder = "/usr/share/opencv4/haarcascades";

template <typename Fn>
void Resolve(void* handle, const char* name, Fn& target) {
    target = reinterpret_cast<Fn>(dlsym(handle, name));
    if (target == nullptr) throw std::runtime_error(std::string("missing export ") + name);
}

}  // namespace

std::string LoadedGlimmet::BuiltLibraryPath() { return testsupport::BuildDir() + "/bin/libglimmet.so"; }

LoadedGlimmet::LoadedGlimmet() {
    static std::atomic<int> copies{0};
    std::string copy = folder_.file("libglimmet-" + std::to_string(copies++) + ".so");
    fs::copy_file(BuiltLibraryPath(), copy);
    handle_ = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    Resolve(handle_, "_GM_init", init);
    Resolve(handle_, "_GM_process_color", processColor);
    Resolve(handle_, "_GM_process_lens", processLens);
    Resolve(handle_, "_GM_process_fire", processFire);
    Resolve(handle_, "_GM_set_mask_image", setMaskImage);
    Resolve(handle_, "_GM_test_mask_image", testMaskImage);
    Resolve(handle_, "_GM_process_mask", processMask);
    Resolve(handle_, "_GM_get_bkg_snapshot", getBkgSnapshot);
    Resolve(handle_, "_GM_set_bkg", setBkg);
    Resolve(handle_, "_GM_process_bkg", processBkg);
    Resolve(handle_, "_GM_check_dinamic_bkg", checkDinamicBkg);
}

LoadedGlimmet::~LoadedGlimmet() {
    if (handle_ != nullptr) dlclose(handle_);
}

std::string LoadedGlimmet::MakeDataFolder(bool withEyeCascade) {
    std::string data = folder_.file("data" + std::to_string(withEyeCascade));
    fs::create_directories(data + "/GMdata");
    fs::copy_file(std::string(kCascadeFolder) + "/haarcascade_frontalface_alt.xml",
                  data + "/GMdata/haarcascade_frontalface_alt.xml", fs::copy_options::overwrite_existing);
    if (withEyeCascade) {
        fs::copy_file(std::string(kCascadeFolder) + "/haarcascade_eye.xml", data + "/GMdata/eye_8.xml",
                      fs::copy_options::overwrite_existing);
    }
    return data;
}

bool LoadedGlimmet::InitReady(int width, int height) {
    return init(MakeDataFolder().c_str(), width, height, 0, 0) == 1;
}

Pixels NoiseFrame(int width, int height, uint32_t seed) {
    Pixels pixels(static_cast<size_t>(width) * height * 3);
    uint32_t state = seed;
    for (uint8_t& byte : pixels) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return pixels;
}

Pixels IndexFrame(int width, int height) {
    Pixels pixels(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        pixels[i * 3] = static_cast<uint8_t>(i);
        pixels[i * 3 + 1] = static_cast<uint8_t>(i >> 8);
        pixels[i * 3 + 2] = static_cast<uint8_t>(i >> 16);
    }
    return pixels;
}
