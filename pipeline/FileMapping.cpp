#include "pipeline/FileMapping.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "app/Frame.h"
#include "app/Guarded.h"
#include "app/LogFile.h"
#include "app/Messages.h"
#include "app/Tick.h"
#include "platform/Fnv1a.h"
#include "platform/ProcessWatch.h"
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
// No operation holds the mutex for longer than one frame copy, and none checks another
// process's life while it holds it. A holder that stops for longer is stuck (a process stopped
// by a signal), and the operation gives up instead of freezing its thread: the server's table
// operations after this long,
constexpr auto kMutexTimeout = std::chrono::milliseconds(2000);
// a client's after two frame periods (it keeps its last frame and tries again at the next),
constexpr auto kClientMutexTimeout = std::chrono::milliseconds(80);
// and the frame pump's write after half a frame period (it skips that frame, and the preview
// goes on).
constexpr auto kFrameMutexTimeout = std::chrono::milliseconds(20);
// The notifier drops the records of clients whose process has ended once per frame period of
// the program (40 ms), whether or not a frame is written meanwhile, while any record or read
// lock is there to check; with none it sleeps until the table changes.
constexpr auto kSweepInterval = std::chrono::milliseconds(40);
constexpr auto kIdleSweepInterval = std::chrono::milliseconds(10000);
// A read lock kept past two frame periods is passed over: the server writes the slot anyway,
// and the reader that kept it (a client stopped by a signal, say) finds on waking that its frame
// was overwritten, and reads the next one.
constexpr uint32_t kReadHoldLimitMs = 80;

// Which processes hold read locks on which slot, and which process serves. It lives beside
// the mutex, not in the section, whose layout is fixed; only the mutex's holder touches it,
// but for `slotWrites`, which a reader also reads after its read.
struct SlotReader {
    int32_t pid;
    int32_t count;  // read locks the process holds on the slot
};
struct ReaderHold {
    uint32_t since;  // tick at which the process's counted locks on the slot began
    int32_t passed;  // how many of its locks the server passed over: they are no longer in lockCount
};
constexpr int kReadersPerSlot = 128;
struct ChannelProcesses {
    int32_t serverPid;
    int32_t padding;
    SlotReader readers[kFileMappingSlotCount][kReadersPerSlot];
    // Added after the fields above: an object an earlier build made is grown to hold them.
    ReaderHold holds[kFileMappingSlotCount][kReadersPerSlot];
    uint32_t slotWrites[kFileMappingSlotCount];  // frames written into each slot (wraps)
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

// A lock count moved by `change`, kept within what the field holds whatever was written there.
int32_t MovedCount(int32_t count, int64_t change) {
    const int64_t moved = std::max<int64_t>(count, 0) + change;
    return static_cast<int32_t>(std::clamp<int64_t>(moved, 0, std::numeric_limits<int32_t>::max()));
}

int32_t CountedLocks(const SlotReader& reader, const ReaderHold& hold) {
    return static_cast<int32_t>(std::max<int64_t>(int64_t(reader.count) - std::max(hold.passed, 0), 0));
}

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
        // The slot's write count when a thread of this process took its read lock: a frame
        // written since (past a lock held too long) is not the one the lock found.
        std::map<std::pair<std::thread::id, int>, uint32_t> writesAtLock;
        int pendingUnlocks[kFileMappingSlotCount] = {};  // unlocks that found the mutex held too long
        int32_t watchedServer = 0;  // the serving process this client watches
        // When the frame pump last found the mutex held past its wait: clients could not read
        // meanwhile either, and are not dropped as silent for it.
        std::chrono::steady_clock::time_point frameLockMissedAt{};
    };
    Guarded<State, std::recursive_mutex> state;
    std::thread notifier;
    std::atomic<bool> stopNotifier{false};
    std::atomic<size_t> refusedSize{0};  // the size of the last frame refused as too large
    std::atomic<uint32_t> readHoldLimitMs{kReadHoldLimitMs};
    // Other processes' lives, checked outside the channel's mutex.
    platform::ProcessWatch watch;

    static FileMappingHeader* Header(State& s) { return static_cast<FileMappingHeader*>(s.section.data()); }
    static uint8_t* SlotData(State& s, int slot) { return static_cast<uint8_t*>(s.section.data()) + SlotOffset(slot); }
    static ChannelProcesses* Processes(State& s) { return static_cast<ChannelProcesses*>(s.access.userData()); }
    static ChannelClients* Clients(State& s) { return static_cast<ChannelClients*>(s.clients.data()); }
    static std::atomic_ref<uint32_t> SlotWrites(State& s, int slot) {
        return std::atomic_ref<uint32_t>(Processes(s)->slotWrites[slot]);
    }
    // How long an operation waits for the mutex: a client, two frame periods.
    static std::chrono::milliseconds MutexWait(const State& s) { return s.server ? kMutexTimeout : kClientMutexTimeout; }

    static int FindClient(FileMappingHeader* header, const std::u16string& name);
    // The records in use, counted: the header's count is set from them whenever the table is
    // touched, so a count written wrong (by a foreign writer, a crash) does not last.
    static int32_t CountRecords(const FileMappingHeader* header);
    // Takes the counted locks of the slot's readers in `ended` off its lock count.
    static void DropEndedReaders(State& s, int slot, const std::set<pid_t>& ended);
    // Passes over the read locks held for longer than `limitMs`: taken off the lock count, so
    // the slot is written; the reader finds its frame overwritten.
    static void PassOverLongHolds(State& s, int slot, uint32_t limitMs);
    // The client table's records, under the channel's mutex. AddRecord gives the record's
    // index, or -1 when the table is full.
    static int AddRecord(State& s, const std::u16string& name, int width, int height);
    static void RemoveRecord(State& s, int index);
    static void RefreshRecord(State& s, int index);
    // Removes the records of clients that have not read for half a second (the protocol's
    // rule, which goes with the frames written). True when a record went.
    static bool DropSilentClients(State& s);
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
    // Writes the frame into the slot when no counted read lock holds it; under the mutex.
    static bool WriteIfFree(State& s, int slot, int width, int height, size_t dataSize, const Reserved& reserved,
                            const std::function<void(uint8_t*)>& write);
    static bool AddReader(State& s, int slot);
    enum class Removed { None, Counted, Passed };
    static Removed RemoveReader(State& s, int slot);
    // Releases one of this process's read locks; under the mutex.
    static void ReleaseReadLock(State& s, int slot);
    template <typename Result, typename Use>
    Result WithHeader(Result fallback, Use use);
    int NotifyConnection(bool connect, const std::u16string& name, int width, int height);

    // What the notifier's sweep found.
    struct Sweep {
        bool locked = false;    // the mutex was had
        bool dropped = false;   // a record went
        bool watching = false;  // a record or a read lock is there to check next time
        int32_t count = 0;
    };
    // Drops the records and read locks of processes that have ended, their lives checked
    // outside the mutex.
    Sweep SweepEndedClients();
    void RunNotifier();
};

int CFileMapping::Impl::FindClient(FileMappingHeader* header, const std::u16string& name) {
    for (int i = 0; i < kMaxFileMappingClients; ++i) {
        const ClientInfo& client = header->clients[i];
        if (client.inUse == 1 && StoredName(client) == name) return i;
    }
    return -1;
}

int32_t CFileMapping::Impl::CountRecords(const FileMappingHeader* header) {
    return static_cast<int32_t>(std::count_if(std::begin(header->clients), std::end(header->clients),
                                              [](const ClientInfo& client) { return client.inUse == 1; }));
}

// Readers that died between lock and unlock leave the slot's lock count raised: their counts
// are taken off it. Locks the table does not know (a client that keeps only the section's
// count) stay.
void CFileMapping::Impl::DropEndedReaders(State& s, int slot, const std::set<pid_t>& ended) {
    ChannelProcesses* processes = Processes(s);
    int64_t deadCount = 0;
    for (int i = 0; i < kReadersPerSlot; ++i) {
        SlotReader& reader = processes->readers[slot][i];
        if (reader.count <= 0 || !ended.count(reader.pid)) continue;
        g_LogFile.PrintLevel(0, "Dropping %d read lock(s) of ended process %d on slot %d.\n", reader.count,
                             reader.pid, slot);
        deadCount += CountedLocks(reader, processes->holds[slot][i]);
        reader = SlotReader{0, 0};
        processes->holds[slot][i] = ReaderHold{};
    }
    int32_t& lockCount = Header(s)->samples[slot].lockCount;
    lockCount = MovedCount(lockCount, -deadCount);
}

void CFileMapping::Impl::PassOverLongHolds(State& s, int slot, uint32_t limitMs) {
    ChannelProcesses* processes = Processes(s);
    const uint32_t now = TickCount();
    int64_t passedOver = 0;
    for (int i = 0; i < kReadersPerSlot; ++i) {
        SlotReader& reader = processes->readers[slot][i];
        ReaderHold& hold = processes->holds[slot][i];
        const int32_t counted = reader.count > 0 ? CountedLocks(reader, hold) : 0;
        if (counted == 0 || TickElapsed(hold.since, now) <= limitMs) continue;
        g_LogFile.PrintLevel(0, "Process %d has held slot %d for %u ms; its read lock is passed over.\n", reader.pid,
                             slot, TickElapsed(hold.since, now));
        passedOver += counted;
        hold.passed = reader.count;
    }
    int32_t& lockCount = Header(s)->samples[slot].lockCount;
    if (passedOver > 0) lockCount = MovedCount(lockCount, -passedOver);
}

bool CFileMapping::Impl::AddReader(State& s, int slot) {
    ChannelProcesses* processes = Processes(s);
    int free = -1;
    const int32_t self = getpid();
    for (int i = 0; i < kReadersPerSlot; ++i) {
        SlotReader& reader = processes->readers[slot][i];
        ReaderHold& hold = processes->holds[slot][i];
        if (reader.count > 0 && reader.pid == self) {
            if (reader.count == std::numeric_limits<int32_t>::max()) return false;
            if (CountedLocks(reader, hold) == 0) hold.since = TickCount();  // counted again from now
            ++reader.count;
            return true;
        }
        if (reader.count <= 0 && free < 0) free = i;
    }
    if (free < 0) return false;
    processes->readers[slot][free] = SlotReader{self, 1};
    processes->holds[slot][free] = ReaderHold{TickCount(), 0};
    return true;
}

CFileMapping::Impl::Removed CFileMapping::Impl::RemoveReader(State& s, int slot) {
    ChannelProcesses* processes = Processes(s);
    const int32_t self = getpid();
    for (int i = 0; i < kReadersPerSlot; ++i) {
        SlotReader& reader = processes->readers[slot][i];
        ReaderHold& hold = processes->holds[slot][i];
        if (reader.count <= 0 || reader.pid != self) continue;
        // The oldest locks are the ones passed over.
        const bool passed = hold.passed > 0;
        if (passed) --hold.passed;
        if (--reader.count == 0) {
            reader.pid = 0;
            hold = ReaderHold{};
        }
        return passed ? Removed::Passed : Removed::Counted;
    }
    return Removed::None;
}

void CFileMapping::Impl::ReleaseReadLock(State& s, int slot) {
    // Only a lock this process holds can be released: a stray unlock must not let the
    // server overwrite a frame another reader is copying. One passed over is off the count.
    if (RemoveReader(s, slot) == Removed::Counted) {
        int32_t& count = Header(s)->samples[slot].lockCount;
        count = MovedCount(count, -1);
    }
}

int CFileMapping::Impl::AddRecord(State& s, const std::u16string& name, int width, int height) {
    FileMappingHeader* header = Header(s);
    for (int index = 0; index < kMaxFileMappingClients; ++index) {
        ClientInfo& client = header->clients[index];
        if (client.inUse == 1) continue;
        client.inUse = 1;
        StoreName(client, name);
        client.width = width;
        client.height = height;
        client.lastSeen = TickCount();
        header->clientCount = CountRecords(header);
        ChannelClients* clients = Clients(s);
        clients->records[index] = ClientRecord{static_cast<int32_t>(getpid()), NameHash(name), ++clients->changes};
        return index;
    }
    header->clientCount = CountRecords(header);
    return -1;
}

void CFileMapping::Impl::RemoveRecord(State& s, int index) {
    FileMappingHeader* header = Header(s);
    ClientInfo& client = header->clients[index];
    client.inUse = 0;
    client.width = 0;
    client.height = 0;
    header->clientCount = CountRecords(header);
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

bool CFileMapping::Impl::DropSilentClients(State& s) {
    FileMappingHeader* header = Header(s);
    const uint32_t now = TickCount();
    bool dropped = false;
    for (int index = 0; index < kMaxFileMappingClients; ++index) {
        const ClientInfo& client = header->clients[index];
        if (client.inUse != 1 || !TickBefore(client.lastSeen + kStaleAfterMs, now)) continue;
        g_LogFile.PrintLevel(0, "Client %s has not read for half a second.\n", ClientName(client).c_str());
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
    SharedMutexLock lock(s->access, MutexWait(*s));
    if (!lock) return fallback;
    return use(*Header(*s));
}

int CFileMapping::Impl::NotifyConnection(bool connect, const std::u16string& name, int width, int height) {
    auto s = state.lock();
    if (!s->section.isOpen()) return 0;
    {
        SharedMutexLock lock(s->access, MutexWait(*s));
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

CFileMapping::Impl::Sweep CFileMapping::Impl::SweepEndedClients() {
    struct Kept {
        int index;
        int32_t pid;
        uint32_t nameHash;
    };
    std::vector<Kept> records;
    std::set<pid_t> seen;
    Sweep sweep;
    auto s = state.lock();
    if (!s->section.isOpen()) return sweep;
    {
        SharedMutexLock lock(s->access, kClientMutexTimeout);
        if (!lock) return sweep;
        FileMappingHeader* header = Header(*s);
        header->clientCount = CountRecords(header);
        sweep.count = header->clientCount;
        for (int index = 0; index < kMaxFileMappingClients; ++index) {
            const ClientInfo& client = header->clients[index];
            if (client.inUse != 1) continue;
            sweep.watching = true;
            // A record made by a client that keeps to the section alone has no keeper here,
            // and goes by the half-second rule alone.
            const ClientRecord& record = Clients(*s)->records[index];
            if (record.pid > 0 && record.nameHash == NameHash(StoredName(client))) {
                records.push_back({index, record.pid, record.nameHash});
                seen.insert(record.pid);
            }
        }
        for (const auto& slot : Processes(*s)->readers)
            for (const SlotReader& reader : slot)
                if (reader.count > 0) {
                    sweep.watching = true;
                    if (reader.pid > 0) seen.insert(reader.pid);
                }
    }
    sweep.locked = true;
    watch.Keep(seen);
    std::set<pid_t> ended;
    for (pid_t pid : seen)
        if (watch.hasEnded(pid)) ended.insert(pid);
    if (ended.empty()) return sweep;
    SharedMutexLock lock(s->access, kClientMutexTimeout);
    if (!lock) return sweep;
    FileMappingHeader* header = Header(*s);
    for (const Kept& kept : records) {
        const ClientRecord& record = Clients(*s)->records[kept.index];
        // The record may have changed hands since it was seen.
        if (!ended.count(kept.pid) || header->clients[kept.index].inUse != 1 || record.pid != kept.pid ||
            record.nameHash != kept.nameHash)
            continue;
        g_LogFile.PrintLevel(0, "Client %s has ended.\n", ClientName(header->clients[kept.index]).c_str());
        RemoveRecord(*s, kept.index);
        sweep.dropped = true;
    }
    for (int slot = 0; slot < kFileMappingSlotCount; ++slot) DropEndedReaders(*s, slot, ended);
    sweep.count = header->clientCount = CountRecords(header);
    return sweep;
}

void CFileMapping::Impl::RunNotifier() {
    WindowHandle window;
    SharedEvent* clientEvent;
    {
        auto s = state.lock();
        window = s->window;
        clientEvent = &s->clientEvent;  // closed by Destroy only after this thread has ended
    }
    bool watching = true;
    bool changed = false;  // told since the last sweep that had the mutex
    while (!stopNotifier.load()) {
        changed |= clientEvent->wait(watching ? kSweepInterval : kIdleSweepInterval);
        if (stopNotifier.load()) break;
        const Sweep sweep = SweepEndedClients();
        // A change told while the mutex was held too long is posted by the next sweep.
        if (!sweep.locked) {
            watching = true;
            continue;
        }
        watching = sweep.watching;
        if (changed || sweep.dropped) postMessage(window, WM_FILEMAPPING, static_cast<WParam>(sweep.count), 0);
        changed = false;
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
            FileMappingHeader* header = Impl::Header(*s);
            header->clientCount = Impl::CountRecords(header);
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
    bool written = false;
    bool dropped = false;
    std::vector<pid_t> holders;
    auto s = state.lock();
    if (!s->section.isOpen()) return -1;
    if (!ValidSlot(slot)) return -1;
    if (dataSize > SlotCapacity(slot)) {
        // Once per size: the pump would repeat the line with every frame.
        if (refusedSize.exchange(dataSize) != dataSize)
            g_LogFile.PrintLevel(0, "Frame of %zu bytes does not fit slot %d of %zu bytes; dropped.\n", dataSize, slot,
                                 SlotCapacity(slot));
        return -1;
    }
    {
        // A holder stopped by a signal costs this frame, not the pump's next ones.
        SharedMutexLock lock(s->access, kFrameMutexTimeout);
        if (!lock) {
            s->frameLockMissedAt = std::chrono::steady_clock::now();
            return -1;
        }
        Impl::Processes(*s)->serverPid = getpid();
        // Also when the frame is dropped. Not while the mutex was held too long lately: the
        // clients could not read either.
        if (std::chrono::steady_clock::now() - s->frameLockMissedAt > std::chrono::milliseconds(kStaleAfterMs))
            dropped = Impl::DropSilentClients(*s);
        if (Impl::Header(*s)->samples[slot].lockCount != 0) PassOverLongHolds(*s, slot, readHoldLimitMs.load());
        written = WriteIfFree(*s, slot, width, height, dataSize, reserved, write);
        if (!written)
            for (const SlotReader& reader : Processes(*s)->readers[slot])
                if (reader.count > 0) holders.push_back(reader.pid);
    }
    // The readers that hold the slot may have ended: their lives are checked outside the mutex,
    // which is taken again only when one has.
    std::set<pid_t> ended;
    for (pid_t pid : holders)
        if (watch.hasEnded(pid)) ended.insert(pid);
    if (!ended.empty()) {
        SharedMutexLock lock(s->access, kFrameMutexTimeout);
        if (lock) {
            DropEndedReaders(*s, slot, ended);
            written = WriteIfFree(*s, slot, width, height, dataSize, reserved, write);
        }
    }
    if (dropped) s->clientEvent.set();
    s->serverEvent.set();
    return written ? 0 : -1;
}

bool CFileMapping::Impl::WriteIfFree(State& s, int slot, int width, int height, size_t dataSize,
                                     const Reserved& reserved, const std::function<void(uint8_t*)>& write) {
    MediaSampleDesc& desc = Header(s)->samples[slot];
    if (desc.lockCount != 0) return false;
    // Counted before the frame changes, with a locked instruction that also orders the frame's
    // stores after it: a reader passed over compares the count after its read.
    SlotWrites(s, slot).fetch_add(1, std::memory_order_seq_cst);
    desc.ready = 1;
    desc.width = width;
    desc.height = height;
    desc.reserved = reserved.value;
    desc.reserved1 = reserved.value1;
    desc.reserved2 = reserved.value2;
    desc.dataSize = static_cast<int32_t>(dataSize);
    ChannelClients* clients = Clients(s);
    clients->slotHeard[slot] = clients->heard;
    if (dataSize > 0) write(SlotData(s, slot));
    return true;
}

int CFileMapping::GetClientCount() {
    return impl_->WithHeader(0, [](FileMappingHeader& header) { return int(Impl::CountRecords(&header)); });
}

void CFileMapping::GetClientInfo(std::vector<ClientInfo>& clients, uint32_t* tableChange) {
    CTraceScope trace(0, "CFileMapping::GetClientInfo");
    clients.clear();
    auto s = impl_->state.lock();
    if (!s->section.isOpen()) return;
    SharedMutexLock lock(s->access, Impl::MutexWait(*s));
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
    SharedMutexLock lock(s->access, Impl::MutexWait(*s));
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
    int32_t serverPid;
    {
        SharedMutexLock lock(s->access, Impl::MutexWait(*s));
        if (!lock) return kChannelBusy;
        for (int held = 0; held < kFileMappingSlotCount; ++held)
            for (; s->pendingUnlocks[held] > 0; --s->pendingUnlocks[held]) Impl::ReleaseReadLock(*s, held);
        serverPid = Impl::Processes(*s)->serverPid;
        MediaSampleDesc& shared = Impl::Header(*s)->samples[slot];
        if (shared.ready != 1) return -1;
        if (!Impl::AddReader(*s, slot)) return -1;
        shared.lockCount = MovedCount(shared.lockCount, 1);
        desc = shared;
        s->writesAtLock[{std::this_thread::get_id(), slot}] = Impl::SlotWrites(*s, slot).load();
    }
    if (serverPid != s->watchedServer) {
        impl_->watch.Keep({serverPid});
        s->watchedServer = serverPid;
    }
    // A server that was killed could not reset its event; its frames are no longer live. Its
    // life is checked outside the mutex, and the mutex taken again only when it has ended.
    if (serverPid == 0 || !impl_->watch.hasEnded(serverPid)) return 0;
    SharedMutexLock lock(s->access, Impl::MutexWait(*s));
    if (lock) {
        Impl::ReleaseReadLock(*s, slot);
        if (Impl::Processes(*s)->serverPid == serverPid) {
            Impl::Processes(*s)->serverPid = 0;
            s->serverEvent.reset();
        }
    } else {
        ++s->pendingUnlocks[slot];
    }
    s->writesAtLock.erase({std::this_thread::get_id(), slot});
    return -1;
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
    const auto lockedWrites = s->writesAtLock.find({std::this_thread::get_id(), slot});
    uint32_t writesBefore;
    {
        SharedMutexLock lock(s->access, Impl::MutexWait(*s));
        if (!lock) return -1;
        FileMappingHeader* header = Impl::Header(*s);
        const MediaSampleDesc& desc = header->samples[slot];
        writesBefore = Impl::SlotWrites(*s, slot).load();
        // A frame written since this thread's lock (which was passed over) is not the one
        // the lock's descriptor tells of.
        if (lockedWrites != s->writesAtLock.end() && lockedWrites->second != writesBefore) return -1;
        if (desc.ready != 1 || desc.dataSize < 0 || static_cast<size_t>(desc.dataSize) != size ||
            size > SlotCapacity(slot))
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
    // keeps the server from writing it meanwhile, unless the lock is held so long that it is
    // passed over: the frame is then refused.
    read(Impl::SlotData(*s, slot));
    std::atomic_thread_fence(std::memory_order_acquire);
    return Impl::SlotWrites(*s, slot).load() == writesBefore ? 0 : -1;
}

int CFileMapping::UnlockMediaSample(int slot) {
    CTraceScope trace(3, "CFileMapping::UnlockMediaSample");
    auto s = impl_->state.lock();
    if (!s->section.isOpen() || !ValidSlot(slot)) return 0;
    s->writesAtLock.erase({std::this_thread::get_id(), slot});
    SharedMutexLock lock(s->access, Impl::MutexWait(*s));
    if (lock) Impl::ReleaseReadLock(*s, slot);
    else ++s->pendingUnlocks[slot];  // released by the next lock
    return 0;
}

int CFileMapping::NotifyServerAboutClientConnection(bool connect, const std::string& clientName, int width,
                                                    int height) {
    CTraceScope trace(3, "CFileMapping::NotifyServerAboutClientConnection");
    return impl_->NotifyConnection(connect, RecordName(clientName), width, height);
}

void CFileMapping::SetReadHoldLimit(std::chrono::milliseconds limit) {
    impl_->readHoldLimitMs = static_cast<uint32_t>(std::clamp<int64_t>(limit.count(), 0, INT32_MAX));
}

std::string CFileMapping::ClientName(const ClientInfo& client) { return platform::ToUtf8(StoredName(client)); }

void CFileMapping::RemoveObjects(const std::string& name) {
    SharedMemory::Remove(name);
    SharedMemory::Remove(MutexName(name));
    SharedMemory::Remove(ClientsName(name));
    SharedMemory::Remove(ServerEventName(name));
    SharedMemory::Remove(ClientEventName(name));
}
