#include "common/BulkMemory.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace bulk {
namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t PageBytes()
{
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return page;
}

std::size_t MappedLength(std::size_t bytes)
{
    const std::size_t page = PageBytes();
    return (bytes + page - 1) / page * page;
}

} // namespace

void *Allocate(std::size_t bytes)
{
    if (bytes < kMappedBytes)
        return ::operator new(bytes);
    const std::size_t length = MappedLength(bytes);
    // Mapped with a huge page's room to spare, then cut to length from a 2 MiB boundary.
    const std::size_t spare = kHugePage - PageBytes();
    if (length > std::size_t(-1) - spare)
        throw std::bad_alloc();
    void *mapped = mmap(nullptr, length + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = (at + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (start > at)
        munmap(mapped, start - at);
    if (const std::size_t after = at + length + spare - (start + length); after > 0)
        munmap(reinterpret_cast<void *>(start + length), after);
    // Advice refused (a kernel without huge pages) leaves small pages: nothing else changes.
    madvise(reinterpret_cast<void *>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(start);
}

void Free(void *block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes < kMappedBytes)
        ::operator delete(block);
    else
        munmap(block, MappedLength(bytes));
}

NodeBlock::~NodeBlock()
{
    if (m_base)
        Free(m_base, m_count * m_nodeBytes);
}

bool NodeBlock::Holds(const void *node) const
{
    const auto *p = static_cast<const char *>(node);
    return m_base && p >= m_base && p < m_base + m_count * m_nodeBytes;
}

void *NodeBlock::Take(std::size_t bytes)
{
    if (m_nodeBytes == 0 && m_count > 0) {
        // Made at the first node, whose size the container alone knows.
        const std::size_t align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
        const std::size_t nodeBytes = (bytes + align - 1) / align * align;
        if (m_count > std::size_t(-1) / nodeBytes)
            m_count = 0;
        else {
            m_base = static_cast<char *>(Allocate(m_count * nodeBytes));
            m_nodeBytes = nodeBytes;
        }
    }
    if (m_nodeBytes != 0 && bytes <= m_nodeBytes && bytes + __STDCPP_DEFAULT_NEW_ALIGNMENT__ > m_nodeBytes) {
        if (m_free) {
            FreeNode *node = m_free;
            m_free = node->next;
            ++m_used;
            return node;
        }
        if (m_next < m_count) {
            ++m_used;
            return m_base + m_nodeBytes * m_next++;
        }
    }
    return ::operator new(bytes);
}

void NodeBlock::Give(void *node, std::size_t bytes) noexcept
{
    if (!Holds(node)) {
        ::operator delete(node, bytes);
        return;
    }
    auto *free = static_cast<FreeNode *>(node);
    free->next = m_free;
    m_free = free;
    --m_used;
}

} // namespace bulk
