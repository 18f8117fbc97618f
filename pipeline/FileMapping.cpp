#include "pipeline/FileMapping.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "platform/Fnv1a.h"
#include "platform/ProcWalker.h"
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
// The notifier drops the records of clients whose process has ended once per frame period of
// the program (40 ms), whether or not a frame is written meanwhile.
constexpr auto kSweepInterval = std::chrono::milliseconds(40);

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

// Who keeps each record of the client table, and which state of the table the server's frames
// are made for. It lives in an object of its own beside the section (whose layout is fixed, and
// a companion of an older size may still be open in running processes); only the channel
// mutex's holder touches it. A record made by a client that keeps to the section alone has no
// keeper here, and goes by the half-second rule alone.
struct ClientRecord {
    int32_t pid;        // the process that made or last refreshed the record; 0: not known
    uint32_t nameHash;  // of the record's name then: a record of another name in its place is not its
    uint32_t joined;    // the table change that added it
};
struct ChannelClients {
    uint32_t changes;     // records added or removed so far (wraps)
    uint32_t heard;       // the change up to which the server has taken the table into its frame size
    int32_t serverTells;  // 1 once the serving server has said what it heard
    uint32_t slotHeard[kFileMappingSlotCount];  // `heard` when each slot was last written
    ClientRecord records[kMaxFileMappingClients];
};

std::string MutexName(const std::string& name) { return name + "_AccessMutex"; }
std::string ClientsName(const std::string& name) { return name + "_Clients"; }
std::string ServerEventName(const std::string& name) { return name + "_ServerEvent"; }
std::string ClientEventName(const std::string& name) { return name + "_ClientEvent"; }

// A zombie has ended too: it holds no lock and reads nothing, though its id answers kill().
bool ProcessAlive(int32_t pid) { return pid > 0 && !platform::ProcWalker().hasEnded(pid); }

uint32_t NameHash(const std::u16string& name) {
    const uint64_t hash = platform::Fnv1a(
        std::string_view(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t)));
    return static_cast<uint32_t>(hash ^ hash >> 32);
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
        SharedMemory clients;  // ChannelClients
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
    static ChannelClients* Clients(State& s) { return static_cast<ChannelClients*>(s.clients.data()); }

    static int FindClient(FileMappingHeader* header, const std::u16string& name);
    static void DropDeadReaders(State& s, int slot);
    // The client table's records, under the channel's mutex. AddRecord gives the record's
    // index, or -1 when the table is full.
    static int AddRecord(State& s, const std::u16string& name, int width, int height);
    static void RemoveRecord(State& s, int index);
    static void RefreshRecord(State& s, int index);
    // Removes the records of clients whose keeping process has ended (closed without saying
    // so, killed, or a zombie nobody reaped) and, with `silentToo`, of clients that have not
    // read for half a second (the protocol's rule, which goes with the frames written). True
    // when a record went.
    static bool DropEndedClients(State& s, bool silentToo);
    static HeardOfReader Heard(State& s, int slot, int index);
    // A new server has heard of no client yet: the records already in the table count as
    // joined now, and it does not tell what it heard before it says so.
    static void ForgetWhatWasHeard(State& s);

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

int CFileMapping::Impl::AddRecord(State& s, const std::u16string& name, int width, int height) {
    FileMappingHeader* header = Header(s);
    if (header->clientCount >= kMaxFileMappingClients) return -1;
    for (int index = 0; index < kMaxFileMappingClients; ++index) {
        ClientInfo& client = header->clients[index];
        if (client.inUse == 1) continue;
        client.inUse = 1;
        StoreName(client, name);
        client.width = width;
        client.height = height;
        client.lastSeen = TickCount();
        header->clientCount = std::max(header->clientCount, 0) + 1;
        ChannelClients* clients = Clients(s);
        clients->records[index] = ClientRecord{static_cast<int32_t>(getpid()), NameHash(name), ++clients->changes};
        return index;
    }
    return -1;
}

void CFileMapping::Impl::RemoveRecord(State& s, int index) {
    FileMappingHeader* header = Header(s);
    ClientInfo& client = header->clients[index];
    client.inUse = 0;
    client.width = 0;
    client.height = 0;
    header->clientCount = std::max(header->clientCount - 1, 0);
    ChannelClients* clients = Clients(s);
    clients->records[index] = ClientRecord{};
    ++clients->changes;
}

// The process that reads under a record keeps it: a camera started again under the same name
// takes over the record of one that has ended.
void CFileMapping::Impl::RefreshRecord(State& s, int index) {
    ClientInfo& client = Header(s)->clients[index];
    client.lastSeen = TickCount();
    ClientRecord& record = Clients(s)->records[index];
    record.pid = static_cast<int32_t>(getpid());
    record.nameHash = NameHash(StoredName(client));
}

bool CFileMapping::Impl::DropEndedClients(State& s, bool silentToo) {
    FileMappingHeader* header = Header(s);
    const uint32_t now = TickCount();
    bool dropped = false;
    for (int index = 0; index < kMaxFileMappingClients; ++index) {
        const ClientInfo& client = header->clients[index];
        if (client.inUse != 1) continue;
        const ClientRecord& record = Clients(s)->records[index];
        const bool kept = record.pid > 0 && record.nameHash == NameHash(StoredName(client));
        const bool ended = kept ? !ProcessAlive(record.pid) : false;
        if (!ended && !(silentToo && TickBefore(client.lastSeen + kStaleAfterMs, now))) continue;
        g_LogFile.PrintLevel(0, "Client %s %s.\n", ClientName(client).c_str(),
                             ended ? "has ended" : "has not read for half a second");
        RemoveRecord(s, index);
        dropped = true;
    }
    return dropped;
}

HeardOfReader CFileMapping::Impl::Heard(State& s, int slot, int index) {
    const ChannelClients* clients = Clients(s);
    if (clients->serverTells != 1 || index < 0) return HeardOfReader::Unsaid;
    const bool heard = static_cast<int32_t>(clients->slotHeard[slot] - clients->records[index].joined) >= 0;
    return heard ? HeardOfReader::Yes : HeardOfReader::No;
}

void CFileMapping::Impl::ForgetWhatWasHeard(State& s) {
    ChannelClients* clients = Clients(s);
    const uint32_t now = ++clients->changes;
    for (int index = 0; index < kMaxFileMappingClients; ++index)
        if (Header(s)->clients[index].inUse == 1) clients->records[index].joined = now;
    clients->heard = now - 1;
    for (uint32_t& heard : clients->slotHeard) heard = clients->heard;
    clients->serverTells = 0;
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
        const int found = FindClient(Header(*s), name);
        // A client that announces itself while it cannot read (the server writes nothing yet)
        // is as alive as one that reads: its record must not age out meanwhile.
        if (connect && found >= 0) RefreshRecord(*s, found);
        else if (connect && !name.empty()) AddRecord(*s, name, width, height);
        else if (!connect && found >= 0) RemoveRecord(*s, found);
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
        const bool changed = clientEvent->wait(kSweepInterval);
        if (stopNotifier.load()) break;
        int count;
        bool dropped;
        {
            auto s = state.lock();
            if (!s->section.isOpen()) break;
            SharedMutexLock lock(s->access, kMutexTimeout);
            if (!lock) continue;
            dropped = DropEndedClients(*s, false);
            count = Header(*s)->clientCount;
        }
        if (changed || dropped) postMessage(window, WM_FILEMAPPING, static_cast<WParam>(count), 0);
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
        if (!s->clients.Open(ClientsName(name), sizeof(ChannelClients)))
            return fail("Error creating client records: " + s->clients.error() + "\n", "its client records",
                        s->clients.error());

        if (s->section.isOpen()) return fail({}, "the channel", "it is open already");
        if (!s->section.Open(name, kFileMappingSize))
            return fail("Error creating file mapping: " + s->section.error() + "\n", "its shared memory",
                        s->section.error());
        if (!server) return 0;
        SharedMutexLock lock(s->access, kMutexTimeout);
        if (lock) {
            Impl::Processes(*s)->serverPid = getpid();
            Impl::ForgetWhatWasHeard(*s);
        }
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
        if (lock && processes->serverPid == getpid()) {
            processes->serverPid = 0;
            Impl::Clients(*s)->serverTells = 0;
        }
    }
    s->section.Close();
    s->clients.Close();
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
    int result = -1;
    bool dropped = false;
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
                // Also when the frame is dropped: a reader that holds the slot must not keep
                // an ended client counted.
                dropped = Impl::DropEndedClients(*s, true);
                if (desc.lockCount != 0 || lock.recovered()) Impl::DropDeadReaders(*s, slot);
                if (desc.lockCount == 0) {
                    desc.ready = 1;
                    desc.width = width;
                    desc.height = height;
                    desc.reserved = reserved.value;
                    desc.reserved1 = reserved.value1;
                    desc.reserved2 = reserved.value2;
                    desc.dataSize = static_cast<int32_t>(dataSize);
                    ChannelClients* clients = Impl::Clients(*s);
                    clients->slotHeard[slot] = clients->heard;
                    if (dataSize > 0) write(Impl::SlotData(*s, slot));
                    result = 0;
                }
            }
        }
        if (dropped) s->clientEvent.set();
        s->serverEvent.set();
    }
    return result;
}

int CFileMapping::GetClientCount() {
    return impl_->WithHeader(0, [](FileMappingHeader& header) { return int(header.clientCount); });
}

void CFileMapping::GetClientInfo(std::vector<ClientInfo>& clients, uint32_t* tableChange) {
    CTraceScope trace(0, "CFileMapping::GetClientInfo");
    clients.clear();
    auto s = impl_->state.lock();
    if (!s->section.isOpen()) return;
    SharedMutexLock lock(s->access, kMutexTimeout);
    if (!lock) return;
    if (tableChange) *tableChange = Impl::Clients(*s)->changes;
    for (const ClientInfo& client : Impl::Header(*s)->clients) {
        if (client.inUse != 1) continue;
        clients.push_back(client);
        g_LogFile.PrintLevel(0, "Client %s connected at resolution %dx%d.\n", ClientName(client).c_str(),
                             client.width, client.height);
    }
}

void CFileMapping::SetTableHeard(uint32_t tableChange) {
    auto s = impl_->state.lock();
    if (!s->section.isOpen()) return;
    SharedMutexLock lock(s->access, kMutexTimeout);
    if (!lock) return;
    ChannelClients* clients = Impl::Clients(*s);
    clients->heard = tableChange;
    clients->serverTells = 1;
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
                                      const std::function<void(const uint8_t* frame)>& read, ReadDetails* details) {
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
        // An anonymous read (a snapshot of the slot) refreshes no record.
        int index = name.empty() ? -1 : Impl::FindClient(header, name);
        if (index >= 0) {
            Impl::RefreshRecord(*s, index);
        } else if (width != 0 && height != 0 && !name.empty()) {
            index = Impl::AddRecord(*s, name, width, height);
            s->clientEvent.set();
        }
        if (details) {
            details->logoFlag = header->logoFlag;
            details->heard = Impl::Heard(*s, slot, index);
        }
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
    SharedMemory::Remove(ClientsName(name));
    SharedMemory::Remove(ServerEventName(name));
    SharedMemory::Remove(ClientEventName(name));
}
