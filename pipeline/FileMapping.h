#pragma once
// The shared-memory frame channel between the program (the server, which writes every output
// frame into slot 0 and keeps the table of connected clients) and the virtual camera clients
// (which copy the latest frame out and keep their registration fresh by reading).
//
// The layout below is a fixed contract with the clients: do not reorder or resize anything.
// Named objects (per user, "/<name>.<uid>", mode 0600):
//   "Pelzora_FileMapping"               the section: header, then the frame slots
//   "Pelzora_FileMapping_AccessMutex"   robust recursive mutex; its object also keeps which
//                                       processes hold slot locks, so a reader that dies does
//                                       not block its slot for good
//   "Pelzora_FileMapping_Clients"       which process keeps each client record, so the record
//                                       of one that ended goes at once; which table state the
//                                       server's frames are made for (guarded by the mutex)
//   "Pelzora_FileMapping_ServerEvent"   manual reset: the server is alive and has written
//   "Pelzora_FileMapping_ClientEvent"   auto reset: the client table changed
// The objects are never unlinked: a restarted server finds the old client table.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Messages.h"
#include "platform/ui/MessageTarget.h"

struct ClientInfo {
    int32_t inUse;       // 1 = registered, 0 = free
    char16_t name[64];   // UTF-16, NUL-terminated, at most 63 characters
    int32_t width;       // frame size the client wants
    int32_t height;
    uint32_t lastSeen;   // tick count of the client's last registration or read
};

struct MediaSampleDesc {
    uint8_t ready;       // 1 once the server has written a frame into the slot
    uint8_t padding1[3];
    int32_t lockCount;   // clients currently reading the slot
    int32_t width;
    int32_t height;
    int32_t reserved;
    int32_t padding2;
    int64_t reserved1;
    int64_t reserved2;
    int32_t dataSize;    // bytes of frame data in the slot
    int32_t padding3;
};

constexpr int kMaxFileMappingClients = 100;
constexpr int kMediaSampleDescCount = 1024;

struct FileMappingHeader {
    uint8_t reserved[8];
    int32_t clientCount;
    ClientInfo clients[kMaxFileMappingClients];
    int32_t forcedWidth;   // 0 = not forced
    int32_t forcedHeight;
    int32_t logoFlag;
    MediaSampleDesc samples[kMediaSampleDescCount];
};

static_assert(sizeof(ClientInfo) == 144);
static_assert(offsetof(ClientInfo, inUse) == 0 && offsetof(ClientInfo, name) == 4 &&
              offsetof(ClientInfo, width) == 132 && offsetof(ClientInfo, height) == 136 &&
              offsetof(ClientInfo, lastSeen) == 140);
static_assert(sizeof(MediaSampleDesc) == 48);
static_assert(offsetof(MediaSampleDesc, ready) == 0 && offsetof(MediaSampleDesc, lockCount) == 4 &&
              offsetof(MediaSampleDesc, width) == 8 && offsetof(MediaSampleDesc, height) == 12 &&
              offsetof(MediaSampleDesc, reserved) == 16 && offsetof(MediaSampleDesc, reserved1) == 24 &&
              offsetof(MediaSampleDesc, reserved2) == 32 && offsetof(MediaSampleDesc, dataSize) == 40);
static_assert(offsetof(FileMappingHeader, clientCount) == 0x0008 &&
              offsetof(FileMappingHeader, clients) == 0x000C &&
              offsetof(FileMappingHeader, forcedWidth) == 0x384C &&
              offsetof(FileMappingHeader, forcedHeight) == 0x3850 &&
              offsetof(FileMappingHeader, logoFlag) == 0x3854 &&
              offsetof(FileMappingHeader, samples) == 0x3858);
static_assert(sizeof(FileMappingHeader) == 0xF858);

constexpr size_t kFileMappingSize = 0x640F858;    // 104,921,176 bytes
constexpr size_t kFileMappingSlotSize = 0xF00000;  // one 2560 x 2048 frame of 24 bits
constexpr size_t kFileMappingDataOffset = sizeof(FileMappingHeader);
// Slots whose data lies (at least partly) inside the section: 0-5 whole, 6 with 10 MiB.
constexpr int kFileMappingSlotCount = 7;
static_assert(kFileMappingDataOffset + 6 * kFileMappingSlotSize + 10 * 1024 * 1024 == kFileMappingSize);

// Whether one slot holds a B,G,R frame of this size (rows padded to 4 bytes). Sides of any
// size are safe to ask about (no overflow). Any thread.
bool FrameFitsSlot(int width, int height);

// Whether the server had heard of the reading client when it wrote the frame read: it tells
// the table state it has taken into its frame size (SetTableHeard), and a frame written after
// that was made for every client in the table then. A server that has not said so leaves it
// Unsaid, as does a read that is no client (no size, or the table full).
enum class HeardOfReader { Unsaid, No, Yes };

// What a read learns besides the frame.
struct ReadDetails {
    int logoFlag = 0;  // the program's logo flag, as GetLogoFlag gives it
    HeardOfReader heard = HeardOfReader::Unsaid;
};

// The name of the program's channel; tests use names of their own.
inline constexpr const char* kFileMappingName = "Pelzora_FileMapping";

// LockMediaSample's answer when another process held the channel's mutex past a client's wait
// (two frame periods): the server may be serving, and the client tries again at its next frame.
inline constexpr int kChannelBusy = -2;

class CFileMapping {
public:
    struct FrameSize {
        int width = 0;
        int height = 0;
    };

    CFileMapping();
    ~CFileMapping();  // runs Destroy
    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;

    // Opens or creates the mutex, the events and the section and, in the server role, starts
    // the notifier thread, which posts WM_FILEMAPPING (wParam = client count) to
    // `notifyWindow` whenever the client table changes. Once per frame period (40 ms) while
    // the table holds a record or a slot a read lock, the notifier also removes the records and
    // locks of clients whose process has ended (a camera that closed without saying so, one
    // killed, a zombie nobody reaped), whether or not frames are written meanwhile; with none it
    // sleeps until the table changes. The client count is counted from the records whenever
    // the table is touched, also when the server starts. 0, or 1 when a step fails.
    // The owning (GUI) thread.
    int Init(bool server, WindowHandle notifyWindow, const std::string& name = kFileMappingName);
    // Why the last Init failed, for a person: the part of the channel and the system's reason
    // ("its lock: shm_open ...: Permission denied"); empty after one that worked. Any thread.
    std::string GetInitFailure();
    // Unmaps, closes and, in the server role, resets the server event (clients stop reading)
    // and ends the notifier thread. The owning thread; not from the notifier's handler.
    void Destroy();

    // --- Server role. Any thread (the frame pump writes, the GUI thread reads the table).

    // Writes a frame (B,G,R, rows bottom-up, padded to 4) into `slot` and sets the server
    // event. 0 when written; -1 when dropped (a reader holds the slot, the frame does not
    // fit it, the channel's mutex stayed held for half a frame period, the channel is
    // unavailable). A read lock held for longer than two frame periods (a client stopped by a
    // signal) is passed over: the frame is written, and that reader's read of the slot fails.
    // Removes the records of clients that have not read for 500 ms (not while the mutex was
    // held too long lately), also when the frame is dropped, and the read locks of readers
    // that have ended.
    int SetMediaSample(int slot, int width, int height, const uint8_t* data, size_t dataSize,
                       int reserved = 0, int64_t reserved1 = 0, int64_t reserved2 = 0);
    // The same, with `write` making the frame's `dataSize` bytes where they lie in the slot,
    // so a frame composed for the channel alone is not composed elsewhere and copied. `write`
    // runs under the channel's locks, which readers wait for: it must be quick, and must not
    // wait for another thread that uses the channel. Not called when the frame is dropped.
    int WriteMediaSample(int slot, int width, int height, size_t dataSize, const std::function<void(uint8_t*)>& write);
    int GetClientCount();
    // Replaces `clients` with the records in use, in table order; `tableChange`, when given,
    // receives the table's state as read with them (a number that grows with every record
    // added or removed).
    void GetClientInfo(std::vector<ClientInfo>& clients, uint32_t* tableChange = nullptr);
    // Says that the frames written from now on are made for the table as it stood at
    // `tableChange`: the server has chosen its frame size for those clients. A camera that has
    // just registered shows frames of another size at once once they are made for it, and
    // holds back older ones. The thread that chooses the frame size.
    void SetTableHeard(uint32_t tableChange);
    // 0 x 0 when not forced or not available.
    FrameSize GetForcedFrameSize();
    bool SetForcedFrameSize(int width, int height);
    bool SetLogoFlag(int flag);
    // The program's logo flag, for the camera to draw the logo the preview shows (1 on,
    // 0 off or not available). Either role, any thread.
    int GetLogoFlag();

    // --- Client role. Any thread.

    // Takes a read lock on `slot` and copies its descriptor out. 0, -1 when the server is
    // not serving or the slot holds no frame yet, kChannelBusy when another process held the
    // channel's mutex past two frame periods.
    int LockMediaSample(int slot, MediaSampleDesc& desc);
    // Copies the locked slot's frame (exactly `size` bytes, the descriptor's data size) to
    // `destination`, and registers the client under `clientName` with the size it wants, or
    // refreshes its registration. Width and height 0 read without registering. 0 or -1.
    int GetMediaSampleData(int slot, uint8_t* destination, size_t size, const std::string& clientName,
                           int width, int height);
    // The same, handing the frame to `read` where it lies instead of copying it out. `read`
    // runs under the slot's read lock only (the server writes other slots meanwhile) and must
    // not call back into the channel. -1 also when the frame was overwritten since the lock or
    // during `read` (the lock was held so long that the server passed it over): what `read`
    // saw is then not a whole frame. `details`, when given, are filled before `read` runs,
    // under the mutex this read takes anyway.
    int ReadMediaSampleData(int slot, size_t size, const std::string& clientName, int width, int height,
                            const std::function<void(const uint8_t* frame)>& read, ReadDetails* details = nullptr);
    // Releases one read lock of this process on `slot`; call once after every successful
    // LockMediaSample, also when the read failed. 0.
    int UnlockMediaSample(int slot);
    // Registers (connect) or removes a client by name, then sets the client event. A client
    // already registered is refreshed as by a read. 0.
    int NotifyServerAboutClientConnection(bool connect, const std::string& clientName, int width, int height);

    // How long a read lock is kept before the server passes it over (two frame periods); tests
    // that hold a lock on purpose make it longer. The server role, any thread.
    void SetReadHoldLimit(std::chrono::milliseconds limit);

    // A record's name as UTF-8, read within the record's bounds.
    static std::string ClientName(const ClientInfo& client);
    // Unlinks the channel's named objects. For tests and tools only: the program never does.
    static void RemoveObjects(const std::string& name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
