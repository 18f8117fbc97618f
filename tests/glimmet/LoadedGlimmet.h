#pragma once
// A private instance of the effects library: a copy of build/bin/libglimmet.so opened with
// dlopen, so every test starts with a freshly loaded engine.
#include <cstdint>
#include <string>
#include <vector>

#include "glimmet/GlimmetExports.h"
#include "tests/common/TestSupport.h"

class LoadedGlimmet {
public:
    LoadedGlimmet();
    ~LoadedGlimmet();
    LoadedGlimmet(const LoadedGlimmet&) = delete;
    LoadedGlimmet& operator=(const LoadedGlimmet&) = delete;

    static std::string BuiltLibraryPath();

    // A data folder holding GMdata with the face and, when asked, the eye cascade.
    std::string MakeDataFolder(bool withEyeCascade = true);
    // Initialises with a data folder holding both cascades; true when the library said so.
    bool InitReady(int width, int height);

    glimmet::InitFn init = nullptr;
    glimmet::ProcessColorFn processColor = nullptr;
    glimmet::ProcessLensFn processLens = nullptr;
    glimmet::ProcessFireFn processFire = nullptr;
    glimmet::SetMaskImageFn setMaskImage = nullptr;
    glimmet::TestMaskImageFn testMaskImage = nullptr;
    glimmet::ProcessMaskFn processMask = nullptr;
    glimmet::GetBkgSnapshotFn getBkgSnapshot = nullptr;
    glimmet::SetBkgFn setBkg = nullptr;
    glimmet::ProcessBkgFn processBkg = nullptr;
    glimmet::CheckDinamicBkgFn checkDinamicBkg = nullptr;

private:
    testsupport::TempFolder folder_;
    void* handle_ = nullptr;
};

// Packed B,G,R test pictures (noise and ramps only, nothing face-like).
using Pixels = std::vector<uint8_t>;
// Every byte from a fixed pseudo-random sequence.
Pixels NoiseFrame(int width, int height, uint32_t seed = 7);
// Pixel i holds its own index in B (low), G, R (high), so a moved pixel tells where it came from.
Pixels IndexFrame(int width, int height);
inline int PixelIndex(const uint8_t* pixel) { return pixel[0] | (pixel[1] << 8) | (pixel[2] << 16); }
