#pragma once
// The AVI writer's own failures, beside the file layer's texts: code 1 a capture file would
// pass 4 GiB, 2 the file could not be grown for a chunk (a full disk, a quota, a file-size
// limit), 3 a stream's index is full (more standard index chunks than its super index holds),
// 4 a chunk too large for any segment. what() gives a text the recorder can show as it shows
// the file layer's texts, with the system's reason where there is one.
#include <cstdint>
#include <stdexcept>

class VDMediaOutputAVIFileError : public std::runtime_error {
public:
    explicit VDMediaOutputAVIFileError(uint32_t code);
    // With the errno value that made it fail: its text follows the code's.
    VDMediaOutputAVIFileError(uint32_t code, int reason);
    uint32_t code() const { return code_; }

private:
    uint32_t code_;
};
