#include "recorder/avi/VDMediaOutputAVIFileError.h"

#include <cstring>
#include <string>

namespace {

std::string TextFor(uint32_t code) {
    switch (code) {
    case 1: return "AVI file error 1: the capture file would reach 4 GiB";
    case 2: return "AVI file error 2: the file could not be grown";
    case 3: return "AVI file error 3: the index is full: the file takes no more chunks";
    case 4: return "AVI file error 4: a chunk too large for an AVI segment";
    default: return "AVI file error " + std::to_string(code);
    }
}

}  // namespace

VDMediaOutputAVIFileError::VDMediaOutputAVIFileError(uint32_t code) : std::runtime_error(TextFor(code)), code_(code) {}

VDMediaOutputAVIFileError::VDMediaOutputAVIFileError(uint32_t code, int reason)
    : std::runtime_error(TextFor(code) + ": " + std::strerror(reason)), code_(code) {}
