#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <thread>

#include "app/Tick.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/SharedMutex.h"
#include "tests/pipeline/channel/ChannelFixture.h"
#include "tests/platform/ipc/ChildProcess.h"

using namespace std::chrono_literals;
using channeltest::ChannelTest;
using channeltest::ReadFrame;
using testsupport::ChildProcess;
using testsupport::PipeSignal;

namespace {

// A client in another process: Init, then `body`; exit code 0 means it did what it should.
ChildProcess Client(const std::string& channel, std::function<int(CFileMapping&)> body) {
    return ChildProcess([channel, body] {
        CFileMapping client;
        if (client.Init(false, 0, channel) != 0) return 90;
        return body(client);
    });
}

TEST_F(ChannelTest, ObjectsArePerUserPrivateAndFullSize) {
    for (const std::string suffix : {"", "_AccessMutex", "_Clients", "_ServerEvent", "_ClientEvent"}) {
        struct stat info{};
        std::string path = "/dev/shm" + platform::SharedMemory::ObjectName(name_ + suffix);
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
        if (suffix.empty()) {
            EXPECT_EQ(static_cast<size_t>(info.st_size), kFileMappingSize);
        }
    }
}

TEST_F(ChannelTest, FirstReadRegistersTheClientAndPostsTheCount) {
    ASSERT_EQ(Publish(), 0);
    PipeSignal read;  // the client stays while the table is read: an ended one goes at once
    auto child = Client(name_, [&](CFileMapping& client) {
        std::vector<uint8_t> pixels;
        if (ReadFrame(client, "Camera One", 640, 480, &pixels) != 0) return 1;
        if (pixels.size() != static_cast<size_t>(FrameStride(64) * 48) || pixels[0] != 10 || pixels[2] != 30) return 2;
        read.notify();
        pause();
        return 0;
    });
    ASSERT_TRUE(read.wait(5s)) << "the frame read whole";
    EXPECT_TRUE(WaitForCount(1));
    std::vector<ClientInfo> clients;
    server_.GetClientInfo(clients);
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(CFileMapping::ClientName(clients[0]), "Camera One");
    EXPECT_EQ(clients[0].width, 640);
    EXPECT_EQ(clients[0].height, 480);
}

TEST_F(ChannelTest, ReaderWithoutSizeIsNotRegistered) {
    ASSERT_EQ(Publish(), 0);
    CFileMapping snapshot;
    ASSERT_EQ(snapshot.Init(false, 0, name_), 0);
    EXPECT_EQ(ReadFrame(snapshot, "", 0, 0), 0);
    EXPECT_EQ(server_.GetClientCount(), 0);
}

TEST_F(ChannelTest, ClientThatStopsReadingIsDroppedByTheFirstFrameAfter500ms) {
    ASSERT_EQ(Publish(), 0);
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    ClientInfo& record = static_cast<FileMappingHeader*>(section.data())->clients[0];
    const uint32_t beforeRead = TickCount();
    // A client that stays but reads no more (an ended one goes at once).
    PipeSignal read;
    auto child = Client(name_, [&](CFileMapping& client) {
        if (ReadFrame(client, "Quiet", 320, 240) != 0) return 1;
        read.notify();
        pause();
        return 0;
    });
    ASSERT_TRUE(read.wait(5s));
    EXPECT_LE(TickElapsed(beforeRead, record.lastSeen), TickElapsed(beforeRead, TickCount())) << "stamped by the read";
    // The record's age is set rather than slept into: on a loaded machine the steps between the
    // client's read and the next frame alone can take longer than the limit. Until it is set,
    // the record is dated ahead, so the server's own rounds keep it meanwhile.
    record.lastSeen = TickCount() + 60000;
    ASSERT_TRUE(WaitForCount(1));
    record.lastSeen = TickCount() - 250;
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(server_.GetClientCount(), 1);
    const uint32_t lastSeen = record.lastSeen;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return TickElapsed(lastSeen, TickCount()) > 500; }, 5s));
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(server_.GetClientCount(), 0);
    EXPECT_TRUE(WaitForCount(0));
}

// The client's record in the section, found by name.
ClientInfo* RecordOf(platform::SharedMemory& section, const std::string& name) {
    for (ClientInfo& client : static_cast<FileMappingHeader*>(section.data())->clients)
        if (client.inUse == 1 && CFileMapping::ClientName(client) == name) return &client;
    return nullptr;
}

// A client that ends without saying so leaves the table at the server's next frame period,
// whatever holds the channel then: no frame written (the output paused, or between two sizes),
// another reader holding the slot so that no frame can be written, or the camera killed while it
// held the slot and left a zombie its parent has not reaped yet. Its record is dated a minute
// ahead, so the half-second rule is not what drops it.
TEST_F(ChannelTest, AClientThatEndsLeavesTheTableAtTheNextFramePeriod) {
    enum class Ends { Exits, Killed, KilledNotReaped };
    struct Case {
        const char* what;
        Ends ends;
        bool otherReaderHoldsTheSlot;
    };
    const Case cases[] = {
        {"exits without saying so, no frame written", Ends::Exits, false},
        {"killed, no frame written", Ends::Killed, false},
        {"killed while another reader holds the slot", Ends::Killed, true},
        {"killed holding the slot, not reaped", Ends::KilledNotReaped, false},
    };
    server_.SetReadHoldLimit(std::chrono::hours(1));  // the other reader holds the slot for good
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Publish(), 0);
        counts_.clear();
        PipeSignal registered, end, holding;
        auto camera = Client(name_, [&](CFileMapping& client) {
            if (ReadFrame(client, "Ending", 640, 480) != 0) return 1;
            registered.notify();
            if (!end.wait(10s)) return 2;
            if (c.ends == Ends::Exits) return 0;
            MediaSampleDesc desc{};
            if (client.LockMediaSample(0, desc) != 0) return 3;
            holding.notify();
            pause();
            return 0;
        });
        ASSERT_TRUE(registered.wait(10s));
        ClientInfo* record = RecordOf(section, "Ending");
        ASSERT_NE(record, nullptr);
        record->lastSeen = TickCount() + 60000;
        ASSERT_TRUE(WaitForCount(1)) << "the camera counted";
        CFileMapping other;
        MediaSampleDesc held{};
        if (c.otherReaderHoldsTheSlot) {
            ASSERT_EQ(other.Init(false, 0, name_), 0);
            ASSERT_EQ(other.LockMediaSample(0, held), 0);
        }
        end.notify();
        if (c.ends == Ends::Exits) {
            ASSERT_EQ(camera.Wait(10s), 0);
        } else {
            ASSERT_TRUE(holding.wait(10s));
            if (c.ends == Ends::Killed) {
                camera.Kill();
            } else {
                ASSERT_EQ(kill(camera.pid(), SIGKILL), 0);
                siginfo_t info{};
                ASSERT_EQ(waitid(P_PID, static_cast<id_t>(camera.pid()), &info, WEXITED | WNOWAIT), 0);
            }
        }
        if (c.otherReaderHoldsTheSlot) {
            EXPECT_EQ(Publish(), -1) << "the slot is held";
        }
        EXPECT_TRUE(WaitForCount(0)) << "the ended camera's record dropped";
        EXPECT_EQ(server_.GetClientCount(), 0);
        if (c.otherReaderHoldsTheSlot) other.UnlockMediaSample(0);
        EXPECT_EQ(Publish(), 0) << "the ended camera's hold on the slot released";
        camera.Kill();
    }
}

// A client that cannot read yet (the program has written no frame since it started) announces
// itself instead: the announcement keeps its record as fresh as a read does, so the client is not
// dropped and registered again by turns while it waits.
TEST_F(ChannelTest, AnAnnouncementKeepsTheRecordAsFreshAsARead) {
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    client.NotifyServerAboutClientConnection(true, "Waiting", 640, 480);
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    ClientInfo* record = RecordOf(section, "Waiting");
    ASSERT_NE(record, nullptr);
    record->lastSeen = TickCount() - 450;  // not old enough to be dropped meanwhile
    const uint32_t before = TickCount();
    client.NotifyServerAboutClientConnection(true, "Waiting", 640, 480);
    EXPECT_LE(TickElapsed(before, record->lastSeen), TickElapsed(before, TickCount())) << "stamped by the announcement";
    EXPECT_EQ(server_.GetClientCount(), 1);
}

// A camera started again under the name of one that is still reading takes the record over: the
// first one ending does not drop it while the second reads.
TEST_F(ChannelTest, ARecordReadByAnotherProcessOfItsNameOutlivesTheOneThatMadeIt) {
    ASSERT_EQ(Publish(), 0);
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    // Dated ahead after each read: only an ended keeper may drop the record here.
    auto keepFresh = [&] {
        ClientInfo* record = RecordOf(section, "Same output");
        ASSERT_NE(record, nullptr);
        record->lastSeen = TickCount() + 60000;
    };
    PipeSignal registered;
    auto first = Client(name_, [&](CFileMapping& client) {
        if (ReadFrame(client, "Same output", 640, 480) != 0) return 1;
        registered.notify();
        pause();
        return 0;
    });
    ASSERT_TRUE(registered.wait(10s));
    keepFresh();
    ASSERT_TRUE(WaitForCount(1));
    PipeSignal reread;
    auto second = Client(name_, [&](CFileMapping& client) {
        if (ReadFrame(client, "Same output", 640, 480) != 0) return 1;
        reread.notify();
        pause();
        return 0;
    });
    ASSERT_TRUE(reread.wait(10s));
    keepFresh();
    first.Kill();
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(server_.GetClientCount(), 1);
    second.Kill();
    EXPECT_TRUE(WaitForCount(0));
}

// Every read says whether the server had heard of the reader when it wrote the frame: not at all
// before a server says what it heard, no for frames written before it took the reader into its
// table, yes from the first frame written after. A restarted server has heard of nobody yet.
TEST_F(ChannelTest, AReadTellsWhetherTheServerHadHeardOfTheReader) {
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    auto heard = [&] {
        MediaSampleDesc desc{};
        if (client.LockMediaSample(0, desc) != 0) return std::string("no read");
        ReadDetails details;
        const int read = client.ReadMediaSampleData(0, static_cast<size_t>(desc.dataSize), "Listener", 320, 240,
                                                    [](const uint8_t*) {}, &details);
        client.UnlockMediaSample(0);
        if (read != 0) return std::string("no read");
        const char* names[] = {"unsaid", "no", "yes"};
        return std::string(names[static_cast<int>(details.heard)]);
    };
    std::vector<ClientInfo> records;
    uint32_t table = 0;
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(heard(), "unsaid");
    server_.GetClientInfo(records, &table);
    ASSERT_EQ(records.size(), 1u);
    server_.SetTableHeard(table - 1);
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(heard(), "no") << "heard up to just before the reader joined";
    server_.SetTableHeard(table);
    EXPECT_EQ(heard(), "no") << "a frame written before the server heard";
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(heard(), "yes");
    client.NotifyServerAboutClientConnection(true, "Another", 640, 480);
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(heard(), "yes") << "another client joining";

    server_.Destroy();
    ASSERT_EQ(server_.Init(true, window_->handle(), name_), 0);
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(heard(), "unsaid");
    server_.GetClientInfo(records, &table);
    server_.SetTableHeard(table - 1);
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(heard(), "no") << "the table found at the start not heard yet";
    server_.SetTableHeard(table);
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(heard(), "yes");
    client.NotifyServerAboutClientConnection(false, "Listener", 0, 0);
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(heard(), "no") << "registered again after it left";
}

TEST_F(ChannelTest, ClientSeenAtALaterTickIsNotStale) {
    ASSERT_EQ(Publish(), 0);
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    ASSERT_EQ(ReadFrame(client, "Ahead", 320, 240), 0);
    // Another process may stamp a tick read just after ours; the comparison must not wrap.
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    auto* header = static_cast<FileMappingHeader*>(section.data());
    header->clients[0].lastSeen = TickCount() + 50;
    ASSERT_EQ(Publish(), 0);
    EXPECT_EQ(server_.GetClientCount(), 1);
}

// Frames of every length a slot's copy handles in parts (before its first aligned byte, whole
// blocks, the rest) arrive byte for byte, and nothing after them changes.
TEST_F(ChannelTest, EveryByteOfAFrameArrives) {
    struct Case {
        int width, height;
    };
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    std::mt19937 random(3);
    std::vector<uint8_t> filler(static_cast<size_t>(FrameStride(64)) * 48, 0xA5);
    for (Case c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{30, 3}, Case{64, 48}, Case{1281, 5}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_EQ(server_.SetMediaSample(0, 64, 48, filler.data(), filler.size()), 0);
        std::vector<uint8_t> frame(static_cast<size_t>(FrameStride(c.width)) * c.height);
        for (uint8_t& byte : frame) byte = static_cast<uint8_t>(random());
        ASSERT_EQ(server_.SetMediaSample(0, c.width, c.height, frame.data(), frame.size()), 0);
        MediaSampleDesc desc{};
        ASSERT_EQ(client.LockMediaSample(0, desc), 0);
        std::vector<uint8_t> slot;
        const size_t seen = std::max(frame.size(), filler.size());
        client.ReadMediaSampleData(0, frame.size(), "Reader", 0, 0,
                                   [&](const uint8_t* data) { slot.assign(data, data + seen); });
        client.UnlockMediaSample(0);
        ASSERT_EQ(slot.size(), seen);
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), slot.begin()));
        EXPECT_TRUE(std::all_of(slot.begin() + frame.size(), slot.end(), [](uint8_t b) { return b == 0xA5; }));
    }
}

// A frame made where it lies in the slot is published as a copied one is: its size and
// bytes reach the reader, and the writer sees the slot's previous frame to build on.
TEST_F(ChannelTest, AFrameWrittenInPlaceArrivesWithItsSize) {
    ASSERT_EQ(Publish(), 0);
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    const size_t bytes = frame_.byteSize();
    uint8_t previous = 0;
    ASSERT_EQ(server_.WriteMediaSample(0, 64, 48, bytes, [&](uint8_t* slot) {
        previous = slot[0];
        std::memset(slot + bytes / 2, 77, bytes - bytes / 2);
    }), 0);
    EXPECT_EQ(previous, 10);
    std::vector<uint8_t> pixels;
    ASSERT_EQ(ReadFrame(client, "", 0, 0, &pixels), 0);
    ASSERT_EQ(pixels.size(), bytes);
    EXPECT_EQ(pixels.front(), 10);  // the half left as it was
    EXPECT_EQ(pixels.back(), 77);
    MediaSampleDesc desc{};
    ASSERT_EQ(client.LockMediaSample(0, desc), 0);
    client.UnlockMediaSample(0);
    EXPECT_EQ(desc.width, 64);
    EXPECT_EQ(desc.height, 48);
    client.Destroy();
}

TEST_F(ChannelTest, NoFrameIsWrittenIntoASlotAReaderHolds) {
    server_.SetReadHoldLimit(std::chrono::hours(1));  // however slow the machine, the reader is not passed over
    ASSERT_EQ(Publish(), 0);
    PipeSignal locked, released;
    PipeSignal go;
    auto child = Client(name_, [&](CFileMapping& client) {
        MediaSampleDesc desc{};
        if (client.LockMediaSample(0, desc) != 0) return 1;
        locked.notify();
        if (!go.wait(5s)) return 2;
        std::vector<uint8_t> pixels(static_cast<size_t>(desc.dataSize));
        int read = client.GetMediaSampleData(0, pixels.data(), pixels.size(), "Holder", 64, 48);
        client.UnlockMediaSample(0);
        released.notify();
        return read == 0 && pixels[0] == 10 ? 0 : 3;  // still the first frame
    });
    ASSERT_TRUE(locked.wait(5s));
    frame_.fill(99, 99, 99);
    EXPECT_EQ(Publish(), -1);
    bool written = false;
    EXPECT_EQ(server_.WriteMediaSample(0, 64, 48, frame_.byteSize(), [&](uint8_t*) { written = true; }), -1);
    EXPECT_FALSE(written);
    go.notify();
    ASSERT_TRUE(released.wait(5s));
    EXPECT_EQ(child.Wait(5s), 0);
    EXPECT_EQ(Publish(), 0);
}

TEST_F(ChannelTest, ReadWithTheWrongSizeFailsAndTheUnlockStillWorks) {
    ASSERT_EQ(Publish(), 0);
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    server_.SetReadHoldLimit(std::chrono::hours(1));  // the locks below hold however slow the machine
    MediaSampleDesc desc{};
    ASSERT_EQ(client.LockMediaSample(0, desc), 0);
    EXPECT_EQ(desc.width, 64);
    EXPECT_EQ(desc.height, 48);
    std::vector<uint8_t> pixels(static_cast<size_t>(desc.dataSize) + 4);
    EXPECT_EQ(client.GetMediaSampleData(0, pixels.data(), pixels.size() - 8, "Wrong", 64, 48), -1);
    EXPECT_EQ(client.GetMediaSampleData(0, pixels.data(), pixels.size(), "Wrong", 64, 48), -1);
    EXPECT_EQ(Publish(), -1);
    EXPECT_EQ(client.UnlockMediaSample(0), 0);
    EXPECT_EQ(Publish(), 0);
    EXPECT_EQ(server_.GetClientCount(), 0);
    // An unlock without a lock does not release someone else's.
    ASSERT_EQ(client.LockMediaSample(0, desc), 0);
    CFileMapping stray;
    ASSERT_EQ(stray.Init(false, 0, name_), 0);
    auto child = Client(name_, [](CFileMapping& other) { return other.UnlockMediaSample(0); });
    EXPECT_EQ(child.Wait(5s), 0);
    EXPECT_EQ(Publish(), -1);
    client.UnlockMediaSample(0);
}

TEST_F(ChannelTest, ClientsWithOneNameShareARecordAndLongNamesAreCut) {
    ASSERT_EQ(Publish(), 0);
    const std::string longName(100, 'x');
    // The clients stay while the table is read: an ended client's record goes at once.
    std::vector<std::unique_ptr<ChildProcess>> readers;
    for (const std::string& name : {std::string("Shared"), longName}) {
        for (int width : {320, 640}) {
            PipeSignal read;
            readers.push_back(std::make_unique<ChildProcess>([&] {
                CFileMapping client;
                if (client.Init(false, 0, name_) != 0 || ReadFrame(client, name, width, width * 3 / 4) != 0) return 1;
                read.notify();
                pause();
                return 0;
            }));
            EXPECT_TRUE(read.wait(5s));
        }
    }
    std::vector<ClientInfo> clients;
    server_.GetClientInfo(clients);
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(server_.GetClientCount(), 2);
    EXPECT_EQ(CFileMapping::ClientName(clients[0]), "Shared");
    EXPECT_EQ(CFileMapping::ClientName(clients[1]), std::string(63, 'x'));
    EXPECT_EQ(clients[1].name[63], 0);
}

TEST_F(ChannelTest, ForeignNameWithoutTerminatorIsReadWithinItsRecord) {
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    auto* header = static_cast<FileMappingHeader*>(section.data());
    ClientInfo& record = header->clients[0];
    record.inUse = 1;
    for (char16_t& unit : record.name) unit = u'y';
    record.width = 320;
    record.height = 240;
    record.lastSeen = TickCount();
    header->clientCount = 1;
    std::vector<ClientInfo> clients;
    server_.GetClientInfo(clients);
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(CFileMapping::ClientName(clients[0]), std::string(63, 'y'));
    // The same client reading under its full name finds its record instead of a second one.
    ASSERT_EQ(Publish(), 0);
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    EXPECT_EQ(ReadFrame(client, std::string(64, 'y'), 320, 240), 0);
    EXPECT_EQ(server_.GetClientCount(), 1);
}

TEST_F(ChannelTest, The101stClientReadsButIsNotCounted) {
    ASSERT_EQ(Publish(), 0);
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    for (int i = 0; i < kMaxFileMappingClients; ++i)
        ASSERT_EQ(ReadFrame(client, "Client " + std::to_string(i), 320, 240), 0);
    EXPECT_EQ(server_.GetClientCount(), 100);
    std::vector<uint8_t> pixels;
    EXPECT_EQ(ReadFrame(client, "Client 100", 320, 240, &pixels), 0);
    EXPECT_EQ(pixels[1], 20);
    EXPECT_EQ(server_.GetClientCount(), 100);
    std::vector<ClientInfo> clients;
    server_.GetClientInfo(clients);
    EXPECT_EQ(clients.size(), 100u);
    EXPECT_EQ(CFileMapping::ClientName(clients.back()), "Client 99");
}

TEST_F(ChannelTest, AfterDestroyLocksFailUntilANewServerWritesAndItFindsTheOldTable) {
    ASSERT_EQ(Publish(), 0);
    ASSERT_TRUE(server_.SetForcedFrameSize(800, 600));
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    ASSERT_EQ(ReadFrame(client, "Survivor", 320, 240), 0);
    server_.Destroy();
    MediaSampleDesc desc{};
    EXPECT_EQ(client.LockMediaSample(0, desc), -1);

    CFileMapping restarted;
    ASSERT_EQ(restarted.Init(true, window_->handle(), name_), 0);
    EXPECT_EQ(client.LockMediaSample(0, desc), -1);
    EXPECT_EQ(restarted.GetClientCount(), 1);
    EXPECT_EQ(restarted.GetForcedFrameSize().width, 800);
    EXPECT_EQ(restarted.GetForcedFrameSize().height, 600);
    ASSERT_EQ(restarted.SetMediaSample(0, frame_.width(), frame_.height(), frame_.data(), frame_.byteSize()), 0);
    EXPECT_EQ(ReadFrame(client, "Survivor", 320, 240), 0);
    restarted.Destroy();
}

TEST_F(ChannelTest, ClientKilledWhileItHoldsTheChannelDoesNotStopTheServer) {
    enum class Holds { Mutex, SlotLock, SlotLockAcrossRestart };
    for (Holds holds : {Holds::Mutex, Holds::SlotLock, Holds::SlotLockAcrossRestart}) {
        SCOPED_TRACE(static_cast<int>(holds));
        server_.SetReadHoldLimit(std::chrono::hours(1));  // the lock goes with its process, not with time
        ASSERT_EQ(Publish(), 0);
        PipeSignal holding;
        auto child = Client(name_, [&](CFileMapping& client) {
            platform::SharedMutex mutex;
            if (holds == Holds::Mutex) {
                if (!mutex.Open(name_ + "_AccessMutex") || mutex.lock(1s) != platform::SharedMutex::LockResult::Locked)
                    return 1;
            } else {
                MediaSampleDesc desc{};
                if (client.LockMediaSample(0, desc) != 0) return 2;
            }
            holding.notify();
            pause();
            return 0;
        });
        ASSERT_TRUE(holding.wait(5s));
        EXPECT_EQ(Publish(), -1);
        child.Kill();
        if (holds == Holds::SlotLockAcrossRestart) {
            server_.Destroy();
            ASSERT_EQ(server_.Init(true, window_->handle(), name_), 0);
        }
        auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Publish() == 0; }, 1s));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    }
}

// A client that follows the byte protocol alone (its lock only in the slot's count) keeps its
// lock when the server recovers the locks of readers that died.
TEST_F(ChannelTest, RecoveryDropsOnlyTheLocksOfDeadReaders) {
    server_.SetReadHoldLimit(std::chrono::hours(1));
    ASSERT_EQ(Publish(), 0);
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    MediaSampleDesc& shared = static_cast<FileMappingHeader*>(section.data())->samples[0];
    platform::SharedMutex mutex;
    ASSERT_TRUE(mutex.Open(name_ + "_AccessMutex"));
    auto foreignLock = [&](int change) {
        ASSERT_EQ(mutex.lock(1s), platform::SharedMutex::LockResult::Locked);
        shared.lockCount += change;
        mutex.unlock();
    };
    foreignLock(+1);
    PipeSignal holding;
    auto dying = Client(name_, [&](CFileMapping& client) {
        MediaSampleDesc desc{};
        if (client.LockMediaSample(0, desc) != 0) return 1;
        holding.notify();
        pause();
        return 0;
    });
    ASSERT_TRUE(holding.wait(5s));
    EXPECT_EQ(shared.lockCount, 2);
    dying.Kill();
    EXPECT_EQ(Publish(), -1);  // the foreign reader still holds the slot
    EXPECT_EQ(shared.lockCount, 1);
    foreignLock(-1);
    EXPECT_EQ(Publish(), 0);
}

// The count in the section's header is counted again from the records whenever the table is
// touched, also by a server that starts: a count written wrong (by a foreign writer, a crash)
// neither refuses new cameras for good nor outlives a restart, and a count far below zero does
// not wrap when a record goes.
TEST_F(ChannelTest, AClientCountWrittenWrongIsCountedAgainFromTheRecords) {
    ASSERT_EQ(Publish(), 0);
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    int32_t& count = static_cast<FileMappingHeader*>(section.data())->clientCount;
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    for (const int32_t written : {std::numeric_limits<int32_t>::max(), kMaxFileMappingClients, -1,
                                  std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(written);
        ASSERT_EQ(ReadFrame(client, "First", 320, 240), 0);
        count = written;
        server_.Destroy();
        ASSERT_EQ(server_.Init(true, window_->handle(), name_), 0);
        EXPECT_EQ(count, 1) << "counted again by the server that started";
        count = written;
        ASSERT_EQ(Publish(), 0);
        ASSERT_EQ(ReadFrame(client, "Second", 320, 240), 0);
        EXPECT_NE(RecordOf(section, "Second"), nullptr) << "the new camera accepted";
        EXPECT_EQ(server_.GetClientCount(), 2);
        count = written;
        client.NotifyServerAboutClientConnection(false, "First", 0, 0);
        client.NotifyServerAboutClientConnection(false, "Second", 0, 0);
        EXPECT_EQ(count, 0);
    }
}

namespace {

// The start of the mutex's companion object as a peer sees it: who serves, who reads each slot.
struct ChannelProcessesStart {
    int32_t serverPid;
    int32_t padding;
    struct {
        int32_t pid;
        int32_t count;
    } readers[kFileMappingSlotCount][128];
};

// The id of a process that has ended and been reaped.
pid_t EndedProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

// Lock counts near the ends of their field, left by readers that died or written by a foreign
// one, are added and taken off in a wider type: two dead readers' huge counts do not wrap into
// a raised lock count that drops every later frame, and a lock on a slot whose count is at its
// largest keeps it there rather than wrapping below zero.
TEST_F(ChannelTest, LockCountsAtTheEndsOfTheirFieldDoNotWrap) {
    ASSERT_EQ(Publish(), 0);
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    int32_t& lockCount = static_cast<FileMappingHeader*>(section.data())->samples[0].lockCount;
    platform::SharedMutex mutex;
    ASSERT_TRUE(mutex.Open(name_ + "_AccessMutex", sizeof(ChannelProcessesStart)));
    auto* processes = static_cast<ChannelProcessesStart*>(mutex.userData());
    ASSERT_EQ(mutex.lock(1s), platform::SharedMutex::LockResult::Locked);
    const pid_t dead = EndedProcess();
    processes->readers[0][0] = {dead, std::numeric_limits<int32_t>::max()};
    processes->readers[0][1] = {dead, std::numeric_limits<int32_t>::max()};
    lockCount = 1;
    mutex.unlock();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Publish() == 0; }, 2s)) << "the dead readers' locks dropped";
    EXPECT_EQ(lockCount, 0);

    lockCount = std::numeric_limits<int32_t>::max();  // a foreign reader's count
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    MediaSampleDesc desc{};
    ASSERT_EQ(client.LockMediaSample(0, desc), 0);
    EXPECT_EQ(lockCount, std::numeric_limits<int32_t>::max());
    client.UnlockMediaSample(0);
    EXPECT_GE(lockCount, std::numeric_limits<int32_t>::max() - 1);
    lockCount = 0;
}

namespace {

std::set<pid_t> ThreadsOfThisProcess() {
    std::set<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return threads;
}

long VoluntarySwitches(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
    return -1;
}

}  // namespace

// A server nobody reads from does not wake 25 times a second to check the lives of clients it
// has not got: its notifier sleeps until the table changes, and wakes once per frame period
// again once a client registers. Measured as the notifier thread's wake-ups over a second
// (a rate: the machine's load only lowers it).
TEST_F(ChannelTest, TheNotifierSleepsWhileNoRecordIsInUse) {
    const std::string name = name_ + "S";
    const std::set<pid_t> before = ThreadsOfThisProcess();
    CFileMapping idle;
    ASSERT_EQ(idle.Init(true, window_->handle(), name), 0);
    std::set<pid_t> started;
    for (pid_t thread : ThreadsOfThisProcess())
        if (!before.count(thread)) started.insert(thread);
    ASSERT_EQ(started.size(), 1u) << "the notifier";
    const pid_t notifier = *started.begin();
    const long first = VoluntarySwitches(notifier);
    std::this_thread::sleep_for(1s);
    EXPECT_LE(VoluntarySwitches(notifier) - first, 3) << "wake-ups in a second with no client";

    Frame frame(16, 16);
    ASSERT_EQ(idle.SetMediaSample(0, 16, 16, frame.data(), frame.byteSize()), 0);
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name), 0);
    ASSERT_EQ(ReadFrame(client, "Watching", 16, 16), 0);
    const long registered = VoluntarySwitches(notifier);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return VoluntarySwitches(notifier) - registered >= 5; }, 2s))
        << "sweeps once per frame period while a client is there";
    client.Destroy();
    idle.Destroy();
    CFileMapping::RemoveObjects(name);
}

// A client stopped (by a signal, a debugger) while it holds its read lock does not stop the
// frames of the others: past two frame periods its lock is passed over, the frames are written
// and read by the others, and the stopped one on waking finds that the frame its lock found
// has gone, and reads the next one. Its lock, taken off the count when it was passed over, is
// not taken off again when it lets go, which would free a slot another reader holds.
TEST_F(ChannelTest, AReadLockHeldPastTwoFramePeriodsIsPassedOver) {
    ASSERT_EQ(Publish(), 0);
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    const int32_t& lockCount = static_cast<FileMappingHeader*>(section.data())->samples[0].lockCount;
    PipeSignal locked;
    auto stopped = Client(name_, [&](CFileMapping& client) {
        MediaSampleDesc desc{};
        if (client.LockMediaSample(0, desc) != 0) return 1;
        locked.notify();
        raise(SIGSTOP);
        std::vector<uint8_t> pixels(static_cast<size_t>(desc.dataSize));
        const int overwritten = client.GetMediaSampleData(0, pixels.data(), pixels.size(), "Stopped", 64, 48);
        client.UnlockMediaSample(0);
        if (overwritten != -1) return 2;
        std::vector<uint8_t> next;
        if (ReadFrame(client, "Stopped", 64, 48, &next) != 0 || next.empty() || next[0] != 99) return 3;
        return 0;
    });
    ASSERT_TRUE(locked.wait(5s));
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(stopped.pid()), &info, WSTOPPED | WNOWAIT), 0);

    frame_.fill(99, 99, 99);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Publish() == 0; }, 2s)) << "a frame written past the stopped reader";
    CFileMapping other;
    ASSERT_EQ(other.Init(false, 0, name_), 0);
    std::vector<uint8_t> pixels;
    ASSERT_EQ(ReadFrame(other, "Other", 64, 48, &pixels), 0);
    EXPECT_EQ(pixels[0], 99) << "the other client reads the new frame";
    EXPECT_EQ(lockCount, 0);

    MediaSampleDesc held{};
    ASSERT_EQ(other.LockMediaSample(0, held), 0);
    ASSERT_EQ(kill(stopped.pid(), SIGCONT), 0);
    EXPECT_EQ(stopped.Wait(10s), 0) << "the woken client refused the overwritten frame and read the next";
    EXPECT_EQ(lockCount, 1) << "the other reader's lock still counted";
    other.UnlockMediaSample(0);
    EXPECT_EQ(lockCount, 0);
    EXPECT_EQ(Publish(), 0);
}

// A client stopped while it holds the channel's mutex costs the frame pump one frame, not a
// freeze: the write gives up within two frame periods and the pump goes on, as do the other
// clients' reads, which say the channel is busy rather than that the program is not serving.
// Those clients could not read meanwhile, and are not dropped as silent when it comes back.
TEST_F(ChannelTest, AClientStoppedHoldingTheMutexHoldsNoOneUp) {
    constexpr auto kTwoFramePeriods = 80ms;
    ASSERT_EQ(Publish(), 0);
    platform::SharedMemory section;
    ASSERT_TRUE(section.Open(name_, kFileMappingSize));
    CFileMapping watcher;
    ASSERT_EQ(watcher.Init(false, 0, name_), 0);
    ASSERT_EQ(ReadFrame(watcher, "Watcher", 64, 48), 0);
    PipeSignal holding;
    auto stopped = Client(name_, [&](CFileMapping&) {
        platform::SharedMutex mutex;
        if (!mutex.Open(name_ + "_AccessMutex") || mutex.lock(1s) != platform::SharedMutex::LockResult::Locked)
            return 1;
        holding.notify();
        raise(SIGSTOP);
        mutex.unlock();
        return 0;
    });
    ASSERT_TRUE(holding.wait(5s));
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(stopped.pid()), &info, WSTOPPED | WNOWAIT), 0);

    // The waits end after half a frame period (the pump) and two (a client); a loaded machine
    // may give the thread back later, never anywhere near the mutex's holder's time.
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Publish(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, testsupport::Scaled(kTwoFramePeriods))
        << "the frame pump's wait";
    started = std::chrono::steady_clock::now();
    MediaSampleDesc desc{};
    EXPECT_EQ(watcher.LockMediaSample(0, desc), kChannelBusy);
    EXPECT_LT(std::chrono::steady_clock::now() - started, testsupport::Scaled(2 * kTwoFramePeriods))
        << "a client's wait";

    // The pump tries at every frame while the watcher's record ages past the half second.
    const ClientInfo* record = RecordOf(section, "Watcher");
    ASSERT_NE(record, nullptr);
    const uint32_t lastSeen = record->lastSeen;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return Publish() == -1 && TickElapsed(lastSeen, TickCount()) > 600; }, 5s));
    ASSERT_EQ(kill(stopped.pid(), SIGCONT), 0);
    ASSERT_EQ(stopped.Wait(10s), 0);
    EXPECT_EQ(Publish(), 0);
    EXPECT_EQ(server_.GetClientCount(), 1) << "the watcher kept";
    EXPECT_EQ(ReadFrame(watcher, "Watcher", 64, 48), 0);
}

TEST_F(ChannelTest, FramesThatDoNotFitASlotAndBadSlotsAreRefused) {
    std::vector<uint8_t> big(kFileMappingSlotSize + 1, 7);
    EXPECT_EQ(server_.SetMediaSample(0, 2561, 2048, big.data(), big.size()), -1);
    EXPECT_EQ(server_.SetMediaSample(6, 2560, 2048, big.data(), 10 * 1024 * 1024 + 1), -1);
    EXPECT_EQ(server_.SetMediaSample(6, 2560, 1365, big.data(), 10 * 1024 * 1024), 0);
    EXPECT_EQ(server_.SetMediaSample(7, 64, 48, frame_.data(), frame_.byteSize()), -1);
    EXPECT_EQ(server_.SetMediaSample(-1, 64, 48, frame_.data(), frame_.byteSize()), -1);
    EXPECT_EQ(server_.SetMediaSample(0, 2560, 2048, big.data(), kFileMappingSlotSize), 0);
    MediaSampleDesc desc{};
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_), 0);
    EXPECT_EQ(client.LockMediaSample(7, desc), -1);
}

TEST_F(ChannelTest, ClientStopsReadingWhenTheServerProcessIsKilled) {
    PipeSignal published;
    ChildProcess otherServer([&] {
        CFileMapping server;
        if (server.Init(true, 0, name_ + "K") != 0) return 1;
        Frame frame(16, 16);
        if (server.SetMediaSample(0, 16, 16, frame.data(), frame.byteSize()) != 0) return 2;
        published.notify();
        pause();
        return 0;
    });
    ASSERT_TRUE(published.wait(5s));
    CFileMapping client;
    ASSERT_EQ(client.Init(false, 0, name_ + "K"), 0);
    EXPECT_EQ(ReadFrame(client, "Watcher", 16, 16), 0);
    otherServer.Kill();
    EXPECT_EQ(ReadFrame(client, "Watcher", 16, 16), -1);
    client.Destroy();
    CFileMapping::RemoveObjects(name_ + "K");
}

}  // namespace
