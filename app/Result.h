#pragma once
// COM-style results of the model and the media classes; the values are fixed.
#include <cstdint>

using HResult = int32_t;

constexpr HResult kOk = 0;
constexpr HResult kFalse = 1;
constexpr HResult kFail = static_cast<HResult>(0x80004005u);
constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057u);
constexpr HResult kOutOfMemory = static_cast<HResult>(0x8007000Eu);
constexpr HResult kNotImpl = static_cast<HResult>(0x80004001u);
constexpr HResult kPointer = static_cast<HResult>(0x80004003u);

constexpr bool Succeeded(HResult hr) { return hr >= 0; }
constexpr bool Failed(HResult hr) { return hr < 0; }
