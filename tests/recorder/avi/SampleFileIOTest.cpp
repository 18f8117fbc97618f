// The AVI writer's file layer: appends gathered in its buffer, large writes straight through,
// writes at a position, growth that keeps the file pointer, and zero blocks left as holes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "recorder/avi/SampleFileIO.h"
#include "tests/common/TestSupport.h"

namespace {

using testsupport::TempFolder;

// Bytes that differ from write to write, so that a byte landing at the wrong place shows.
std::string Piece(size_t length, int seed) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = char((i * 31 + size_t(seed) * 7 + 1) % 251 + 1);
    return bytes;
}

TEST(SampleFileIO, MixedAppendSizesLandInOrder) {
    // Sizes around the buffer's thresholds: small ones gathered, large ones written directly,
    // in every order a recording produces them (a chunk header before a large frame).
    const std::vector<std::vector<size_t>> cases = {
        {8, 40000, 1, 8, 40000},
        {100, 32768, 65536, 3, 70000, 8},
        {65535, 1, 32767, 32768, 8},
        {8, 6 << 20, 8, 1, 2000},
    };
    for (const auto& sizes : cases) {
        TempFolder folder;
        const std::string path = folder.file("mixed.bin");
        std::string expected;
        {
            SampleFileIO file(path);
            for (size_t i = 0; i < sizes.size(); ++i) {
                std::string piece = Piece(sizes[i], int(i));
                file.Write(piece.data(), piece.size());
                expected += piece;
            }
            file.Close();
        }
        EXPECT_TRUE(testsupport::ReadFile(path) == expected) << "case starting " << sizes[0];
    }
}

TEST(SampleFileIO, WriteAtAndGrowthKeepTheAppendPoint) {
    TempFolder folder;
    const std::string path = folder.file("at.bin");
    SampleFileIO file(path);
    std::string head = Piece(12, 1);
    file.Write(head.data(), head.size());
    ASSERT_TRUE(file.SetSize(8 << 20));  // grown ahead; appends go on at byte 12
    EXPECT_EQ(file.GetSize(), uint64_t(8) << 20);
    std::string body = Piece(50000, 2);
    file.Write(body.data(), body.size());
    file.WriteAt(4, "SIZE", 4);
    std::string tail = Piece(5, 3);
    file.WriteAt(head.size() + body.size(), tail.data(), tail.size());
    file.Truncate();  // at the file pointer: the growth beyond the data goes
    file.Close();

    std::string expected = head + body + tail;
    expected.replace(4, 4, "SIZE");
    EXPECT_TRUE(testsupport::ReadFile(path) == expected);
}

TEST(SampleFileIO, ZeroBlocksBecomeHolesOnlyWhenAsked) {
    for (auto holes : {SampleFileIO::Holes::Never, SampleFileIO::Holes::ForZeroBlocks}) {
        TempFolder folder;
        const std::string path = folder.file("holes.bin");
        std::string data(32 << 20, '\0');
        data[(16 << 20) + 5] = 'x';
        {
            SampleFileIO file(path, holes);
            file.Write(data.data(), data.size());
            file.Truncate();  // the final size reaches past the trailing hole
            file.Close();
        }
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(uint64_t(info.st_size), data.size());
        EXPECT_TRUE(testsupport::ReadFile(path) == data);
        const uint64_t stored = uint64_t(info.st_blocks) * 512;
        if (holes == SampleFileIO::Holes::Never)
            EXPECT_GE(stored, data.size());
        else
            EXPECT_LT(stored, 1u << 20);
    }
}

// A write the file system refuses gives up the bytes that did not reach the file, those
// gathered before it included, and leaves the file pointer where the bytes on disk end: the
// writer above writes on from there, and nothing refused turns up later.
TEST(SampleFileIO, ARefusedWriteLeavesThePointerWhereTheStoredBytesEnd) {
    struct Case {
        const char* name;
        size_t refusedLength;  // the write during which the file system refuses
    };
    const Case cases[] = {{"gathered", 100}, {"straight through", 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("refused.bin");
        SampleFileIO file(path);
        const std::string stored = Piece(70000, 1);  // stored at once: larger than the buffer
        file.Write(stored.data(), stored.size());
        const std::string gathered = Piece(300, 2);
        file.Write(gathered.data(), gathered.size());
        const std::string refused = Piece(c.refusedLength, 3);
        int calls = 0;
        SampleFileIO::SetFailureHookForTests([&calls](SampleFileIO::Call, uint64_t, uint64_t) {
            return ++calls == 1 ? EDQUOT : 0;
        });
        try {
            file.Write(refused.data(), refused.size());
            file.Flush();
            FAIL() << "no failure";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "File write failure: Disk quota exceeded");
        }
        SampleFileIO::SetFailureHookForTests(nullptr);
        EXPECT_EQ(file.position(), stored.size());
        const std::string after = Piece(10, 4);
        file.Write(after.data(), after.size());
        file.Truncate();
        file.Close();
        EXPECT_TRUE(testsupport::ReadFile(path) == stored + after);
    }
}

}  // namespace
