#include "common/HeapRoom.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define QV_HEAP_ROOM 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#ifdef QV_HEAP_ROOM
constexpr std::size_t kSmallest = std::size_t(64) << 20; // below this, growing page by page costs little
constexpr std::size_t kLargest = std::size_t(1) << 30;
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
constexpr int kDefaultTopPad = 128 * 1024; // the C library's own growth step
constexpr std::size_t kProbe = 64 << 10;
constexpr std::size_t kMostProbes = 256;

// True unless the kernel gives huge pages to no one: where it gives them to every mapping, the room
// made at once still lets whole huge pages fit in it.
bool HugePagesGiven()
{
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return setting.open(QIODevice::ReadOnly) && !setting.readAll().contains("[never]");
}
#endif

} // namespace

HeapRoomForLargeBuild::HeapRoomForLargeBuild(std::size_t bytes)
{
#ifdef QV_HEAP_ROOM
    if (bytes < kSmallest || !HugePagesGiven())
        return;
    bytes = std::min(bytes, kLargest);
    if (mallinfo2().keepcost >= bytes)
        return;
    // The next growth of the heap takes the whole room at once; the allocator keeps that much at
    // its top, untrimmed, while the guard lives.
    if (mallopt(M_TOP_PAD, int(bytes)) != 1)
        return;
    m_padSet = true;
    // Blocks are taken until the heap grows (the ones before may come from its free lists), then
    // given back: the room stays at the heap's top for the build.
    std::vector<void *> probes;
    probes.reserve(kMostProbes);
    char *const before = static_cast<char *>(sbrk(0));
    char *after = before;
    while (after == before && probes.size() < kMostProbes) {
        void *block = std::malloc(kProbe);
        if (!block)
            break;
        probes.push_back(block);
        after = static_cast<char *>(sbrk(0));
    }
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
    if (after != reinterpret_cast<char *>(-1) && to > from)
        m_grown = madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE) == 0;
    for (void *block : probes)
        std::free(block);
#else
    (void)bytes;
#endif
}

HeapRoomForLargeBuild::~HeapRoomForLargeBuild()
{
#ifdef QV_HEAP_ROOM
    if (m_padSet)
        mallopt(M_TOP_PAD, kDefaultTopPad);
#endif
}
