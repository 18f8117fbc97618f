#pragma once
// A named POSIX shared-memory object, mapped whole for the life of this object.
//
// Names are per user: "/" + name + "." + uid, so two users never meet; the system scope
// leaves the uid out. Objects are created with mode 0600 and are never unlinked by Close:
// whoever opens the name next finds the contents as they were left. An object of the user's
// name that belongs to someone else or that others may open is refused.
//
// Open, Close: the owning thread. data() may be used by any thread under whatever protocol
// the contents follow.
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

enum class IpcScope { User, System };
// What Open does with an existing object smaller than asked for: refuse it, or grow it (the
// added bytes zero) where a later build keeps more behind the same start; those that mapped the
// smaller object keep their mapping of its start.
enum class Smaller { Refuse, Grow };

class SharedMemory {
public:
    // Runs while the object's creation lock is held, in every process that opens the object,
    // before Open returns; it prepares the contents when they are not prepared yet (a fresh
    // object is all zero).
    using Prepare = std::function<void(void* data, size_t size)>;

    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // The kernel object name of `name` in the scope: "/Pelzora_FileMapping.1000".
    static std::string ObjectName(const std::string& name, IpcScope scope = IpcScope::User);

    // Opens the object or creates it with `size` bytes, and maps `size` bytes. False with
    // error() set when it fails (also for a smaller object, unless `smaller` says to grow it);
    // the object is then closed.
    bool Open(const std::string& name, size_t size, const Prepare& prepare = {},
              IpcScope scope = IpcScope::User, Smaller smaller = Smaller::Refuse);
    // Unmaps. The object itself stays.
    void Close();

    bool isOpen() const { return data_ != nullptr; }
    void* data() const { return data_; }
    size_t size() const { return size_; }
    // True when this Open created the object.
    bool createdNew() const { return createdNew_; }
    const std::string& error() const { return error_; }

    // Unlinks the object's name; the mappings that exist stay valid. For tests and tools.
    static bool Remove(const std::string& name, IpcScope scope = IpcScope::User);

private:
    bool MapOpenedObject(int fd, size_t size, const Prepare& prepare, IpcScope scope, Smaller smaller);

    void* data_ = nullptr;
    size_t size_ = 0;
    bool createdNew_ = false;
    std::string error_;
};

}  // namespace platform
