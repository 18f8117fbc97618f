#pragma once
// The file under an AVI being written. Bytes are appended at the file pointer or written at
// a position; small appends are gathered in a buffer so that a recording of many small
// chunks costs few system calls. Failures throw std::runtime_error whose text is one of
// "File open failure", "File close failure", "File write failure", "File truncate failure",
// "File size failure", followed by the system's reason (": No space left on device"). A write
// that fails gives up the bytes that did not reach the file, the gathered ones included, and
// leaves the file pointer where the bytes on disk end. One thread at a time (the recording's
// thread).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SampleFileIO {
public:
    enum class Holes {
        Never,          // every byte is written; growing the file reserves its space
        ForZeroBlocks,  // for tests: 4 KiB blocks of zeros in large writes are left as holes
    };

    // Creates or truncates `path` for writing; throws "File open failure".
    explicit SampleFileIO(const std::string& path, Holes holes = Holes::Never);
    ~SampleFileIO();
    SampleFileIO(const SampleFileIO&) = delete;
    SampleFileIO& operator=(const SampleFileIO&) = delete;

    void Close();
    void WriteAt(uint64_t position, const void* data, size_t length);
    // Writes at the file pointer and moves it past the bytes.
    void Write(const void* data, size_t length);
    // Hands the gathered bytes to the file.
    void Flush();
    // Moves the file pointer; the bytes gathered before go out first.
    void Seek(uint64_t position);
    // The file pointer: after a write that failed, the end of what reached the file.
    uint64_t position() const { return position_; }
    // Ends the file at the file pointer.
    void Truncate();
    uint64_t GetSize();
    // Grows or shrinks the file without moving the file pointer; false when that failed
    // (a full disk). Growing reserves the space unless holes are wanted.
    bool SetSize(uint64_t size);

    // The system calls that put bytes into the file or change its size, for tests that make
    // them fail as a full disk, a quota or a failing device does.
    enum class Call { Write, Truncate, Allocate };
    // Called before each such call of every file with the bytes it covers (a truncation: the
    // new size and 0): 0 lets it run, an errno value makes it fail with that reason. An empty
    // hook removes it. Set while no file is being written.
    using FailureHook = std::function<int(Call call, uint64_t position, uint64_t length)>;
    static void SetFailureHookForTests(FailureHook hook);

    bool isOpen() const { return fd_ >= 0; }
    // The file has no name left (it, or its folder, was removed while it was written).
    bool Unlinked() const;
    // Bytes actually handed to the file system so far (holes left out).
    uint64_t bytesStored() const { return bytesStored_; }

private:
    void flush();
    void store(uint64_t position, const uint8_t* data, size_t length);
    void storeAll(uint64_t position, const uint8_t* data, size_t length);
    [[noreturn]] void giveUp(uint64_t storedEnd, int reason);

    int fd_ = -1;
    Holes holes_;
    uint64_t position_ = 0;      // the file pointer, buffered bytes included
    uint64_t bufferStart_ = 0;   // file offset of buffer_[0]
    std::vector<uint8_t> buffer_;
    uint64_t bytesStored_ = 0;
};
