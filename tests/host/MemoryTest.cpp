#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/host/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under a sanitizer its own allocator serves malloc, and the C library's figures say nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QS_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QS_OWN_ALLOCATOR 1
#endif
#endif

namespace qs::platform::host {
namespace {

#if defined(QS_OWN_ALLOCATOR)
constexpr bool kCLibraryAllocates = false;
#else
constexpr bool kCLibraryAllocates = true;
#endif

#if defined(__GLIBC__)
// A block the size of a large table's save comes from the heap and goes back to it: a mapped
// block would be unmapped on free and faulted in anew, page by page, by the next save.
TEST(MemoryTest, LargeBlocksStayInTheHeapAfterTheyAreFreed) {
    if (!kCLibraryAllocates) GTEST_SKIP() << "a sanitizer's allocator serves malloc";
    KeepFreedMemoryForReuse();
    constexpr std::size_t kLarge = 64u << 20;
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    auto* block = static_cast<volatile char*>(std::malloc(kLarge));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    block[kLarge - 1] = 1;
    EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "the block was mapped apart";
    std::free(const_cast<char*>(block));
    EXPECT_GE(mallinfo2().arena, kLarge) << "the freed block was handed back to the system";
}

// The many small blocks of a table freed at once merge straight away, not in one long pass
// at some later request that hands them out again in scattered order.
TEST(MemoryTest, SmallFreedBlocksAreNotKeptApartBySize) {
    if (!kCLibraryAllocates) GTEST_SKIP() << "a sanitizer's allocator serves malloc";
    KeepFreedMemoryForReuse();
    std::vector<void*> blocks;
    for (int i = 0; i < 1000; ++i) {
        blocks.push_back(std::malloc(40));
        static_cast<volatile char*>(blocks.back())[0] = 1;
    }
    for (void* block : blocks) std::free(block);
    EXPECT_EQ(mallinfo2().fsmblks, 0u);
}
#endif

}  // namespace
}  // namespace qs::platform::host
