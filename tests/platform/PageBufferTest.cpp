// Buffers on both sides of the size where the pages come straight from the kernel: zeroed,
// writable to the last byte, handed over by moves, and a size no memory can hold refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "platform/PageBuffer.h"

using platform::PageBuffer;

TEST(PageBuffer, ZeroedAndWritableOnBothSidesOfTheMappedSize) {
    for (size_t bytes : {size_t{1}, size_t{4096}, PageBuffer::kMappedFrom - 1, PageBuffer::kMappedFrom,
                         size_t{1280} * 720 * 3 + 5}) {
        PageBuffer buffer(bytes);
        ASSERT_NE(buffer.data(), nullptr) << bytes;
        ASSERT_EQ(buffer.size(), bytes);
        EXPECT_TRUE(std::all_of(buffer.data(), buffer.data() + bytes, [](uint8_t b) { return b == 0; })) << bytes;
        buffer.data()[0] = 1;
        buffer.data()[bytes - 1] = 2;
        EXPECT_EQ(buffer.data()[bytes - 1], 2);
    }
}

TEST(PageBuffer, MovesHandTheMemoryOver) {
    PageBuffer empty(0);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.size(), 0u);

    PageBuffer first(PageBuffer::kMappedFrom);
    first.data()[7] = 42;
    uint8_t* const memory = first.data();
    PageBuffer second(std::move(first));
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(second.data(), memory);
    EXPECT_EQ(second.data()[7], 42);

    PageBuffer small(16);
    small = std::move(second);  // the small one's memory goes, the big one's arrives
    EXPECT_EQ(small.data(), memory);
    EXPECT_EQ(small.size(), PageBuffer::kMappedFrom);
    small = PageBuffer();
    EXPECT_EQ(small.data(), nullptr);
}

TEST(PageBuffer, ASizeNoMemoryHoldsIsRefused) {
    EXPECT_THROW(PageBuffer(std::numeric_limits<size_t>::max() / 2), std::bad_alloc);
}
