#include "pipeline/FileMapping.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "app/Frame.h"
#include "app/Guarded.h"
#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/Tick.h"
#include "platform/Utf16.h"
#include "platform/ipc/SharedEvent.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/SharedMutex.h"

namespace {

using platform::SharedEvent;
using platform::SharedMemory;
using platform::SharedMutex;
using platform::SharedMutexLock;

constexpr uint32_t kStaleAfterMs = 500;
constexpr int kMaxNameLength = 63;
// No operation holds the mutex for longer than one frame copy; a holder that stops for this
// long is stuck, and the operation gives up instead of freezing its thread.
constexpr auto kMutexTimeout = std::chrono::milliseconds(2000);
constexpr auto kNotifierWakeInterval = std::chrono::milliseconds(500);

// Which processes hold read locks on which slot, and which process serves. It lives beside
// the mutex, not in the section, whose layout is fixed; only the mutex's holder touches it.
struct SlotReader {
    int32_t pid;
    int32_t count;
};
constexpr int kReadersPerSlot = 128;
struct ChannelProcesses {
    int32_t serverPid;
    int32_t padding;
    SlotReader readers[kFileMappingSlotCount][kReadersPerSlot];
};

std::string MutexName(const std::string& name) { return name + "_AccessMutex"; }
std::string ServerEventName(const std::string& name) { return name + "_ServerEvent"; }
std::string ClientEventName(const std::string& name) { return name + "_ClientEvent"; }

bool ProcessAlive(int32_t pid) {
    if (pid <= 0) return false;
    return kill(pid, 0) == 0 || errno == EPERM;
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kFileMappingSlotCount; }

size_t SlotOffset(int slot) { return kFileMappingDataOffset + static_cast<size_t>(slot) * kFileMappingSlotSize; }

size_t SlotCapacity(int slot) {
    return std::min(kFileMappingSlotSize, kFileMappingSize - SlotOffset(slot));
}

// UTF-16 name cut to the record's 63 characters, never between the halves of a pair.
std::u16string RecordName(const std::string& utf8) {
    std::u16string name = platform::ToUtf16(utf8);
    if (name.size() > kMaxNameLength) {
        size_t length = kMaxNameLength;
        if (name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF) --length;
        name.resize(length);
    }
    return name;
}

// A record's name as stored, read within the record even when a foreign writer left no NUL,
// and cut like a new name so that long names compare equal to their stored form.
std::u16string StoredName(const ClientInfo& client) {
    size_t length = 0;
    while (length < kMaxNameLength && client.name[length] != 0) ++length;
    return std::u16string(client.name, length);
}

void StoreName(ClientInfo& client, const std::u16string& name) {
    std::memset(client.name, 0, sizeof client.name);
    std::memcpy(client.name, name.data(), name.size() * sizeof(char16_t));
}

// Copies a frame into a slot with stores that go past the cache. The slot's lines were last
// read by a client, in the cache of another core: ordinary stores fetch each line back
// before they write it, which made a 1280 x 720 frame's copy take four times as long.
void CopyIntoSlot(uint8_t* slot, const uint8_t* frame, size_t bytes) {
#if defined(__x86_64__)
    constexpr size_t kAlign = 16, kStep = 64;
    const size_t head = std::min(bytes, (kAlign - reinterpret_cast<uintptr_t>(slot) % kAlign) % kAlign);
    std::memcpy(slot, frame, head);
    size_t done = head;
    for (; done + kStep <= bytes; done += kStep)
        for (size_t part = 0; part < kStep; part += kAlign)
            _mm_stream_si128(reinterpret_cast<__m128i*>(slot + done + part),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + done + part)));
    std::memcpy(slot + done, frame + done, bytes - done);
    _mm_sfence();  // the frame is whole before the mutex is released
#else
    std::memcpy(slot, frame, bytes);
#endif
}

}  // namespace

struct CFileMapping::Impl {
    // Everything the object's own lock guards. The lock is recursive: SetMediaSample and
    // GetMediaSampleData call NotifyServerAboutClientConnection while they hold it.
    struct State {
        bool server = false;
        WindowHandle window = 0;
        std::string name;
        SharedMemory section;
        SharedMutex access;
        SharedEvent serverEvent;
        SharedEvent clientEvent;
        std::string initFailure;  // why the last Init failed; empty after one that worked
    };
    Guarded<State, std::recursive_mutex> state;
    std::thread notifier;
    std::atomic<bool> stopNotifier{false};
    std::atomic<size_t> refusedSize{0};  // the size of the last frame refused as too large

    static FileMappingHeader* Header(State& s) { return static_cast<FileMappingHeader*>(s.section.data()); }
    static uint8_t* SlotData(State& s, int slot) { return static_cast<uint8_t*>(s.section.data()) + SlotOffset(slot); }
    static ChannelProcesses* Processes(State& s) { return static_cast<ChannelProcesses*>(s.access.userData()); }

    static int FindClient(FileMappingHeader* header, const std::u16string& name);
    static void DropDeadReaders(State& s, int slot);

    // A frame's descriptor fields that the server passes through untouched.
    struct Reserved {
        int value = 0;
        int64_t value1 = 0;
        int64_t value2 = 0;
    };
    // SetMediaSample's and WriteMediaSample's work: `write` makes the frame in the slot.
    int Publish(int slot, int width, int height, size_t dataSize, const Reserved& reserved,
                const std::function<void(uint8_t*)>& write);
    static bool AddReader(State& s, int slot);
    static bool RemoveReader(State& s, int slot);
    static std::vector<std::u16string> StaleClients(FileMappingHeader* header);
    template <typename Result, typename Use>
    Result WithHeader(Result fallback, Use use);
    int NotifyConnection(bool connect, const std::u16string& name, int width, int height);
    void RunNotifier();
};

int CFileMapping::Impl::FindClient(FileMappingHeader* header, const std::u16string& name) {
    for (int i = 0; i < kMaxFileMappingClients; ++i) {
        const ClientInfo& client = header->clients[i];
        if (client.inUse == 1 && StoredName(client) == name) return i;
    }
    return -1;
}

// Readers that died between lock and unlock leave the slot's lock count raised: their counts
// are taken off it. Locks the table does not know (a client that keeps only the section's
// count) stay.
void CFileMapping::Impl::DropDeadReaders(State& s, int slot) {
    ChannelProcesses* processes = Processes(s);
    int32_t deadCount = 0;
    for (SlotReader& reader : processes->readers[slot]) {
        if (reader.count <= 0 || ProcessAlive(reader.pid)) continue;
        g_LogFile.PrintLevel(0, "Dropping %d read lock(s) of ended process %d on slot %d.\n", reader.count,
                             reader.pid, slot);
        deadCount += reader.count;
        reader = SlotReader{0, 0};
    }
    int32_t& lockCount = Header(s)->samples[slot].lockCount;
    lockCount = std::max(lockCount - deadCount, 0);
}

bool CFileMapping::Impl::AddReader(State& s, int slot) {
    SlotReader* free = nullptr;
    const int32_t self = getpid();
    for (SlotReader& reader : Processes(s)->readers[slot]) {
        if (reader.count > 0 && reader.pid == self) {
            ++reader.count;
            return true;
        }
        if (reader.count <= 0 && !free) free = &reader;
    }
    if (!free) return false;
    *free = SlotReader{self, 1};
    return true;
}

bool CFileMapping::Impl::RemoveReader(State& s, int slot) {
    const int32_t self = getpid();
    for (SlotReader& reader : Processes(s)->readers[slot]) {
        if (reader.count > 0 && reader.pid == self) {
            if (--reader.count == 0) reader.pid = 0;
            return true;
        }
    }
    return false;
}

std::vector<std::u16string> CFileMapping::Impl::StaleClients(FileMappingHeader* header) {
    std::vector<std::u16string> stale;
    const uint32_t now = TickCount();
    for (const ClientInfo& client : header->clients) {
        if (client.inUse == 1 && TickBefore(client.lastSeen + kStaleAfterMs, now)) stale.push_back(StoredName(client));
    }
    return stale;
}

// Runs `use` on the header under the channel's mutex; `fallback` when the channel is closed
// or the mutex stays held past its time-out.
template <typename Result, typename Use>
Result CFileMapping::Impl::WithHeader(Result fallback, Use use) {
    auto s = state.lock();
    if (!s->section.isOpen()) return fallback;
    SharedMutexLock lock(s->access, kMutexTimeout);
    if (!lock) return fallback;
    return use(*Header(*s));
}

int CFileMapping::Impl::NotifyConnection(bool connect, const std::u16string& name, int width, int height) {
    auto s = state.lock();
    if (!s->section.isOpen()) return 0;
    {
        SharedMutexLock lock(s->access, kMutexTimeout);
        if (!lock) return 0;
        FileMappingHeader* header = Header(*s);
        const int found = FindClient(header, name);
        if (connect && found < 0 && !name.empty() && header->clientCount < kMaxFileMappingClients) {
            for (ClientInfo& client : header->clients) {
                if (client.inUse == 1) continue;
                client.inUse = 1;
                StoreName(client, name);
                client.width = width;
                client.height = height;
                client.lastSeen = TickCount();
                header->clientCount = std::max(header->clientCount, 0) + 1;
                break;
            }
        } else if (!connect && found >= 0) {
            ClientInfo& client = header->clients[found];
            client.inUse = 0;
            client.width = 0;
            client.height = 0;
            header->clientCount = std::max(header->clientCount - 1, 0);
        }
    }
    s->clientEvent.set();
    return 0;
}

void CFileMapping::Impl::RunNotifier() {
    WindowHandle window;
    SharedEvent* clientEvent;
    {
        auto s = state.lock();
        window = s->window;
        clientEvent = &s->clientEvent;  // closed by Destroy only after this thread has ended
    }
    while (!stopNotifier.load()) {
        if (!clientEvent->wait(kNotifierWakeInterval) || stopNotifier.load()) continue;
        int count;
        {
            auto s = state.lock();
            if (!s->section.isOpen()) break;
            SharedMutexLock lock(s->access, kMutexTimeout);
            if (!lock) continue;
            count = Header(*s)->clientCount;
        }
        postMessage(window, WM_FILEMAPPING, static_cast<WParam>(count), 0);
    }
}

CFileMapping::CFileMapping() : impl_(std::make_unique<Impl>()) {}

CFileMapping::~CFileMapping() { Destroy(); }

int CFileMapping::Init(bool server, WindowHandle notifyWindow, const std::string& name) {
    CTraceScope trace(0, "CFileMapping::Init");
    {
        auto s = impl_->state.lock();
        s->server = server;
        s->window = notifyWindow;
        s->name = name;
        g_LogFile.PrintLevel(0, "System allocation granularity is %lu.\n",
                             static_cast<unsigned long>(sysconf(_SC_PAGESIZE)));

        s->initFailure.clear();
        auto fail = [&s](const std::string& line, const std::string& what, const std::string& reason) {
            if (!line.empty()) g_LogFile.PrintLevel(0, "%s", line.c_str());
            s->initFailure = what + ": " + reason;
            return 1;
        };
        if (s->access.isOpen() || s->serverEvent.isOpen() || s->clientEvent.isOpen())
            return fail({}, "the channel", "it is open already");
        if (!s->access.Open(MutexName(name), sizeof(ChannelProcesses)))
            return fail("Error creating access mutex.\n", "its lock", s->access.error());
        if (!s->serverEvent.Open(ServerEventName(name), SharedEvent::Reset::Manual))
            return fail("Error creating srv event.\n", "its server event", s->serverEvent.error());
        if (!s->clientEvent.Open(ClientEventName(name), SharedEvent::Reset::Auto))
            return fail("Error creating cli event.\n", "its client event", s->clientEvent.error());
        if (s->clientEvent.createdNew()) g_LogFile.PrintLevel(0, "Creating new cli event.\n");

        if (s->section.isOpen()) return fail({}, "the channel", "it is open already");
        if (!s->section.Open(name, kFileMappingSize))
            return fail("Error creating file mapping: " + s->section.error() + "\n", "its shared memory",
                        s->section.error());
        if (!server) return 0;
        SharedMutexLock lock(s->access, kMutexTimeout);
        if (lock) Impl::Processes(*s)->serverPid = getpid();
    }
    impl_->stopNotifier = false;
    impl_->notifier = std::thread([this] { impl_->RunNotifier(); });
    return 0;
}

std::string CFileMapping::GetInitFailure() { return impl_->state.lock()->initFailure; }

void CFileMapping::Destroy() {
    bool hadThread = impl_->notifier.joinable();
    CTraceScope trace(0, "CFileMapping::Destroy");
    // The notifier takes the object's lock, so it is ended without holding it.
    if (hadThread) {
        impl_->stopNotifier = true;
        {
            auto s = impl_->state.lock();
            s->clientEvent.set();
        }
        impl_->notifier.join();
    }
    auto s = impl_->state.lock();
    if (s->server && s->access.isOpen()) {
        SharedMutexLock lock(s->access, kMutexTimeout);
        ChannelProcesses* processes = Impl::Processes(*s);
        if (lock && processes->serverPid == getpid()) processes->serverPid = 0;
    }
    s->section.Close();
    s->access.Close();
    if (s->server) s->serverEvent.reset();
    s->serverEvent.Close();
    s->clientEvent.Close();
    s->server = false;
    s->window = 0;
}

int CFileMapping::SetMediaSample(int slot, int width, int height, const uint8_t* data, size_t dataSize,
                                 int reserved, int64_t reserved1, int64_t reserved2) {
    CTraceScope trace(3, "CFileMapping::SetMediaSample");
    if (!data && dataSize > 0) return -1;
    return impl_->Publish(slot, width, height, dataSize, {reserved, reserved1, reserved2},
                          [&](uint8_t* slotData) { CopyIntoSlot(slotData, data, dataSize); });
}

int CFileMapping::WriteMediaSample(int slot, int width, int height, size_t dataSize,
                                   const std::function<void(uint8_t*)>& write) {
    CTraceScope trace(3, "CFileMapping::WriteMediaSample");
    return impl_->Publish(slot, width, height, dataSize, {}, write);
}

int CFileMapping::Impl::Publish(int slot, int width, int height, size_t dataSize, const Reserved& reserved,
                                const std::function<void(uint8_t*)>& write) {
    std::vector<std::u16string> stale;
    int result = -1;
    {
        auto s = state.lock();
        if (!s->section.isOpen()) return -1;
        if (!ValidSlot(slot)) return -1;
        if (dataSize > SlotCapacity(slot)) {
            // Once per size: the pump would repeat the line with every frame.
            if (refusedSize.exchange(dataSize) != dataSize)
                g_LogFile.PrintLevel(0, "Frame of %zu bytes does not fit slot %d of %zu bytes; dropped.\n", dataSize,
                                     slot, SlotCapacity(slot));
            return -1;
        }
        {
            SharedMutexLock lock(s->access, kMutexTimeout);
            if (lock) {
                FileMappingHeader* header = Impl::Header(*s);
                MediaSampleDesc& desc = header->samples[slot];
                Impl::Processes(*s)->serverPid = getpid();
                if (desc.lockCount != 0 || lock.recovered()) Impl::DropDeadReaders(*s, slot);
                if (desc.lockCount == 0) {
                    desc.ready = 1;
                    desc.width = width;
                    desc.height = height;
                    desc.reserved = reserved.value;
                    desc.reserved1 = reserved.value1;
                    desc.reserved2 = reserved.value2;
                    desc.dataSize = static_cast<int32_t>(dataSize);
                    stale = Impl::StaleClients(header);
                    if (dataSize > 0) write(Impl::SlotData(*s, slot));
                    result = 0;
                }
            }
        }
        for (const std::u16string& name : stale) NotifyConnection(false, name, 0, 0);
        s->serverEvent.set();
    }
    return result;
}

int CFileMapping::GetClientCount() {
    return impl_->WithHeader(0, [](FileMappingHeader& header) { return int(header.clientCount); });
}

void CFileMapping::GetClientInfo(std::vector<ClientInfo>& clients) {
    CTraceScope trace(0, "CFileMapping::GetClientInfo");
    clients.clear();
    auto s = impl_->state.lock();
    if (!s->section.isOpen()) return;
    SharedMutexLock lock(s->access, kMutexTimeout);
    if (!lock) return;
    for (const ClientInfo& client : Impl::Header(*s)->clients) {
        if (client.inUse != 1) continue;
        clients.push_back(client);
        g_LogFile.PrintLevel(0, "Client %s connected at resolution %dx%d.\n", ClientName(client).c_str(),
                             client.width, client.height);
    }
}

CFileMapping::FrameSize CFileMapping::GetForcedFrameSize() {
    return impl_->WithHeader(FrameSize{}, [](FileMappingHeader& header) {
        return FrameSize{header.forcedWidth, header.forcedHeight};
    });
}

bool CFileMapping::SetForcedFrameSize(int width, int height) {
    return impl_->WithHeader(false, [&](FileMappingHeader& header) {
        header.forcedWidth = width;
        header.forcedHeight = height;
        return true;
    });
}

bool CFileMapping::SetLogoFlag(int flag) {
    return impl_->WithHeader(false, [&](FileMappingHeader& header) {
        header.logoFlag = flag;
        return true;
    });
}

int CFileMapping::GetLogoFlag() {
    return impl_->WithHeader(0, [](FileMappingHeader& header) { return int(header.logoFlag); });
}

int CFileMapping::LockMediaSample(int slot, MediaSampleDesc& desc) {
    CTraceScope trace(3, "CFileMapping::LockMediaSample");
    auto s = impl_->state.lock();
    if (!s->section.isOpen() || !ValidSlot(slot)) return -1;
    if (!s->serverEvent.isSet()) return -1;
    SharedMutexLock lock(s->access, kMutexTimeout);
    if (!lock) return -1;
    // A server that was killed could not reset its event; its frames are no longer live.
    const int32_t serverPid = Impl::Processes(*s)->serverPid;
    if (serverPid != 0 && !ProcessAlive(serverPid)) {
        Impl::Processes(*s)->serverPid = 0;
        s->serverEvent.reset();
        return -1;
    }
    MediaSampleDesc& shared = Impl::Header(*s)->samples[slot];
    if (shared.ready != 1) return -1;
    if (!Impl::AddReader(*s, slot)) return -1;
    shared.lockCount = std::max(shared.lockCount, 0) + 1;
    desc = shared;
    return 0;
}

bool FrameFitsSlot(int width, int height) {
    // Each side alone first, so that the product below cannot overflow.
    constexpr int64_t kSlot = static_cast<int64_t>(kFileMappingSlotSize);
    if (width > kSlot / 3 || height > kSlot) return false;
    return static_cast<int64_t>(FrameStride(width)) * height <= kSlot;
}

int CFileMapping::GetMediaSampleData(int slot, uint8_t* destination, size_t size, const std::string& clientName,
                                     int width, int height) {
    CTraceScope trace(3, "CFileMapping::GetMediaSampleData");
    if (!destination) return -1;
    return ReadMediaSampleData(slot, size, clientName, width, height,
                               [&](const uint8_t* frame) { std::memcpy(destination, frame, size); });
}

int CFileMapping::ReadMediaSampleData(int slot, size_t size, const std::string& clientName, int width, int height,
                                      const std::function<void(const uint8_t* frame)>& read, int* logoFlag) {
    auto s = impl_->state.lock();
    if (!s->section.isOpen() || !ValidSlot(slot)) return -1;
    {
        SharedMutexLock lock(s->access, kMutexTimeout);
        if (!lock) return -1;
        FileMappingHeader* header = Impl::Header(*s);
        const MediaSampleDesc& desc = header->samples[slot];
        if (desc.ready != 1 || desc.lockCount <= 0 || desc.dataSize < 0 ||
            static_cast<size_t>(desc.dataSize) != size || size > SlotCapacity(slot))
            return -1;
        const std::u16string name = RecordName(clientName);
        const int found = Impl::FindClient(header, name);
        if (found >= 0) header->clients[found].lastSeen = TickCount();
        else if (width != 0 && height != 0) impl_->NotifyConnection(true, name, width, height);
        if (logoFlag) *logoFlag = header->logoFlag;
    }
    // The frame is read outside the mutex: the slot's read lock (taken by LockMediaSample)
    // keeps the server from writing it meanwhile.
    read(Impl::SlotData(*s, slot));
    return 0;
}

int CFileMapping::UnlockMediaSample(int slot) {
    CTraceScope trace(3, "CFileMapping::UnlockMediaSample");
    auto s = impl_->state.lock();
    if (!s->section.isOpen() || !ValidSlot(slot)) return 0;
    SharedMutexLock lock(s->access, kMutexTimeout);
    if (!lock) return 0;
    // Only a lock this process holds can be released: a stray unlock must not let the
    // server overwrite a frame another reader is copying.
    if (Impl::RemoveReader(*s, slot)) {
        int32_t& count = Impl::Header(*s)->samples[slot].lockCount;
        count = std::max(count - 1, 0);
    }
    return 0;
}

int CFileMapping::NotifyServerAboutClientConnection(bool connect, const std::string& clientName, int width,
                                                    int height) {
    CTraceScope trace(3, "CFileMapping::NotifyServerAboutClientConnection");
    return impl_->NotifyConnection(connect, RecordName(clientName), width, height);
}

std::string CFileMapping::ClientName(const ClientInfo& client) { return platform::ToUtf8(StoredName(client)); }

void CFileMapping::RemoveObjects(const std::string& name) {
    SharedMemory::Remove(name);
    SharedMemory::Remove(MutexName(name));
    SharedMemory::Remove(ServerEventName(name));
    SharedMemory::Remove(ClientEventName(name));
}
