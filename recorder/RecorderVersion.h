#pragma once
// The recorder's own version: the installation's manifest records it, and the version check
// compares the newest one offered against it.
namespace recorder {

constexpr int kVersionMajor = 2, kVersionMinor = 23, kVersionFix = 2, kVersionBeta = 0;

}  // namespace recorder
