#include "common/HeapRoom.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <malloc.h>
#include <unistd.h>
#define QV_TEST_HEAP_ROOM 1
#endif

namespace {

// The room is made at the heap's top at once: the many small blocks of a build come from it
// without the heap growing again; a small request makes no room at all.
TEST(HeapRoom, ALargeBuildGetsItsRoomAtOnceAndASmallOneNothing)
{
    {
        const HeapRoomForLargeBuild small(1 << 20);
        EXPECT_FALSE(small.Grown());
    }
#ifndef QV_TEST_HEAP_ROOM
    GTEST_SKIP() << "the allocator is not the C library's";
#else
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!setting.open(QIODevice::ReadOnly) || setting.readAll().contains("[never]"))
        GTEST_SKIP() << "the kernel gives no huge pages";
    constexpr std::size_t kRoom = std::size_t(256) << 20;
    std::vector<void *> blocks;
    {
        const HeapRoomForLargeBuild room(kRoom);
        ASSERT_TRUE(room.Grown());
        EXPECT_GE(mallinfo2().keepcost, kRoom / 2);
        const void *end = sbrk(0);
        // 100 MB in blocks of the size of a record.
        for (int i = 0; i < 800000; ++i)
            blocks.push_back(std::malloc(120));
        EXPECT_EQ(sbrk(0), end);
    }
    for (void *block : blocks)
        std::free(block);
#endif
}

} // namespace
