#include "common/BulkMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define QV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define QV_LEAK_CHECKED 1
#endif
#endif
#ifdef QV_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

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

void *Map(std::size_t bytes)
{
    const std::size_t length = MappedLength(bytes);
    if (length < kMappedBytes) {
        void *mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        return mapped;
    }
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

void Unmap(void *block, std::size_t bytes) noexcept
{
    if (block && bytes > 0)
        munmap(block, MappedLength(bytes));
}

std::size_t Trim(void *block, std::size_t bytes, std::size_t used) noexcept
{
    const std::size_t page = PageBytes();
    const std::size_t keep = std::max(page, (used + page - 1) / page * page);
    if (keep >= bytes)
        return bytes;
    Unmap(static_cast<char *>(block) + keep, bytes - keep);
    return keep;
}

void *Allocate(std::size_t bytes)
{
    if (bytes < kMappedBytes)
        return ::operator new(bytes);
    void *block = Map(bytes);
#ifdef QV_LEAK_CHECKED
    // The records kept in it hold the heap's blocks: the leak check reads it as it reads the heap.
    __lsan_register_root_region(block, MappedLength(bytes));
#endif
    return block;
}

void Free(void *block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (bytes < kMappedBytes)
        ::operator delete(block);
    else {
#ifdef QV_LEAK_CHECKED
        __lsan_unregister_root_region(block, MappedLength(bytes));
#endif
        munmap(block, MappedLength(bytes));
    }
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
        ::operator delete(node);
        return;
    }
    auto *free = static_cast<FreeNode *>(node);
    free->next = m_free;
    m_free = free;
    --m_used;
}

struct RecordBlock {
    char *base = nullptr;
    std::size_t bytes = 0;
    std::size_t recordBytes = 0;
    std::size_t count = 0;
    std::size_t next = 0;  // records handed out so far (the reading thread's alone)
    // Records not yet freed, under the blocks' lock: while the scope is open, less those freed
    // (the scope adds the records handed out as it closes, so that handing one out takes no lock).
    std::ptrdiff_t live = 0;
    bool open = true;      // under the blocks' lock
};

namespace {

// The blocks whose records may still be freed, by address.
struct Blocks {
    std::mutex lock;
    std::vector<RecordBlock *> all;
};

Blocks &AllBlocks()
{
    static Blocks *blocks = new Blocks; // left for records freed as the process ends
    return *blocks;
}

thread_local RecordBlock *t_reading = nullptr;

void Drop(RecordBlock *block) noexcept
{
    Free(block->base, block->bytes);
    delete block;
}

} // namespace

RecordBlockScope::RecordBlockScope(std::size_t count, std::size_t recordBytes) : m_outer(t_reading)
{
    const std::size_t align = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    recordBytes = (recordBytes + align - 1) / align * align;
    if (count == 0 || recordBytes == 0 || count > std::size_t(-1) / recordBytes)
        return;
    auto block = std::make_unique<RecordBlock>();
    block->recordBytes = recordBytes;
    block->count = count;
    block->bytes = count * recordBytes;
    block->base = static_cast<char *>(Allocate(block->bytes));
    Blocks &blocks = AllBlocks();
    {
        const std::lock_guard held(blocks.lock);
        const auto at = std::lower_bound(blocks.all.begin(), blocks.all.end(), block.get(),
                                         [](const RecordBlock *a, const RecordBlock *b) { return a->base < b->base; });
        try {
            blocks.all.insert(at, block.get());
        } catch (...) {
            Free(block->base, block->bytes);
            throw;
        }
    }
    m_block = block.release();
    t_reading = m_block;
}

RecordBlockScope::~RecordBlockScope()
{
    t_reading = m_outer;
    if (!m_block)
        return;
    Blocks &blocks = AllBlocks();
    {
        const std::lock_guard held(blocks.lock);
        m_block->open = false;
        m_block->live += std::ptrdiff_t(m_block->next);
        if (m_block->live != 0)
            return;
        blocks.all.erase(std::find(blocks.all.begin(), blocks.all.end(), m_block));
    }
    Drop(m_block);
}

void *TakeRecord(std::size_t bytes)
{
    RecordBlock *block = t_reading;
    if (block && block->next < block->count && bytes <= block->recordBytes &&
        bytes + __STDCPP_DEFAULT_NEW_ALIGNMENT__ > block->recordBytes)
        return block->base + block->recordBytes * block->next++;
    return ::operator new(bytes);
}

void GiveRecord(void *record, std::size_t bytes) noexcept
{
    if (!record)
        return;
    Blocks &blocks = AllBlocks();
    RecordBlock *gone = nullptr;
    {
        const std::lock_guard held(blocks.lock);
        const auto *p = static_cast<const char *>(record);
        // The last block starting at or before the record.
        auto at = std::upper_bound(blocks.all.begin(), blocks.all.end(), p,
                                   [](const char *q, const RecordBlock *b) { return q < b->base; });
        if (at != blocks.all.begin() && p < (*std::prev(at))->base + (*std::prev(at))->bytes) {
            RecordBlock *block = *std::prev(at);
            if (--block->live == 0 && !block->open) {
                blocks.all.erase(std::prev(at));
                gone = block;
            }
        } else {
            ::operator delete(record);
            return;
        }
    }
    if (gone)
        Drop(gone);
}

std::size_t RecordBlocks()
{
    Blocks &blocks = AllBlocks();
    const std::lock_guard held(blocks.lock);
    return blocks.all.size();
}

std::size_t RecordsInBlocks()
{
    Blocks &blocks = AllBlocks();
    const std::lock_guard held(blocks.lock);
    std::ptrdiff_t records = 0;
    for (const RecordBlock *block : blocks.all)
        records += block->live;
    return std::size_t(records);
}

// ---- Pieces of any size ----

struct PieceBlock {
    char *base = nullptr;
    std::size_t bytes = 0;
    // Pieces not given back, and kScopeHold while the scope is open (it adds the pieces it handed
    // out as it closes, so that handing one out takes no atomic operation).
    std::atomic<std::int64_t> live{0};
};

namespace {

constexpr std::int64_t kScopeHold = std::int64_t(1) << 62;
constexpr std::uint32_t kPieceNumbers = 1u << 12;
constexpr std::size_t kLargestPiece = std::size_t(4) << 10;

struct PieceTable {
    std::mutex lock;
    std::atomic<PieceBlock *> blocks[kPieceNumbers] = {};
    std::uint32_t next = 1; // where the search for a free number starts; 0 is the heap's
    std::size_t alive = 0;
};

PieceTable &Pieces()
{
    static PieceTable *table = new PieceTable; // left for pieces given back as the process ends
    return *table;
}

// The pieces' blocks hold the heap's blocks (the elements' texts): the leak check reads them. They
// are then kept whole, as registered.
void MapPieces(PieceBlock &block, std::size_t bytes)
{
    block.base = static_cast<char *>(Map(bytes));
    block.bytes = MappedLength(bytes);
#ifdef QV_LEAK_CHECKED
    __lsan_register_root_region(block.base, block.bytes);
#endif
}

void DropPieceBlock(std::uint32_t number) noexcept
{
    PieceTable &table = Pieces();
    PieceBlock *block = nullptr;
    {
        const std::lock_guard held(table.lock);
        block = table.blocks[number].exchange(nullptr, std::memory_order_acq_rel);
        --table.alive;
    }
#ifdef QV_LEAK_CHECKED
    __lsan_unregister_root_region(block->base, block->bytes);
#endif
    Unmap(block->base, block->bytes);
    delete block;
}

} // namespace

struct PieceScope {
    PieceBlock *block = nullptr;
    std::uint32_t number = 0;
    std::size_t used = 0;
    std::int64_t taken = 0;
    std::size_t nextBytes = kFirstScopeBlock;
};

namespace {

thread_local PieceScope *t_pieces = nullptr;

// The scope's block is done with: the pages past its last piece go back at once (with the part of
// a huge page left unfilled), and it goes now if every piece is given back already.
void ClosePieces(PieceScope &scope) noexcept
{
    PieceBlock *block = scope.block;
    if (!block)
        return;
#ifndef QV_LEAK_CHECKED
    block->bytes = Trim(block->base, block->bytes, scope.used);
#endif
    const std::int64_t taken = scope.taken;
    const std::uint32_t number = scope.number;
    scope.block = nullptr;
    scope.number = 0;
    scope.used = 0;
    scope.taken = 0;
    if (block->live.fetch_add(taken - kScopeHold, std::memory_order_acq_rel) == kScopeHold - taken)
        DropPieceBlock(number);
}

// A new block for the scope, of at least bytes; false (the scope left without one) when no
// number is free.
bool OpenPieces(PieceScope &scope, std::size_t bytes)
{
    auto block = std::make_unique<PieceBlock>();
    MapPieces(*block, std::max(scope.nextBytes, bytes));
    block->live.store(kScopeHold, std::memory_order_relaxed);
    PieceTable &table = Pieces();
    std::uint32_t number = 0;
    {
        const std::lock_guard held(table.lock);
        for (std::uint32_t i = 0; i < kPieceNumbers - 1 && number == 0; ++i) {
            const std::uint32_t at = 1 + (table.next - 1 + i) % (kPieceNumbers - 1);
            if (!table.blocks[at].load(std::memory_order_relaxed))
                number = at;
        }
        if (number != 0) {
            table.blocks[number].store(block.get(), std::memory_order_release);
            table.next = number + 1;
            ++table.alive;
        }
    }
    if (number == 0) {
#ifdef QV_LEAK_CHECKED
        __lsan_unregister_root_region(block->base, block->bytes);
#endif
        Unmap(block->base, block->bytes);
        return false;
    }
    scope.block = block.release();
    scope.number = number;
    scope.nextBytes = std::min(scope.nextBytes * 2, kLargestScopeBlock);
    return true;
}

} // namespace

PieceBlockScope::PieceBlockScope() : m_outer(t_pieces)
{
    m_scope = new PieceScope;
    t_pieces = m_scope;
}

PieceBlockScope::~PieceBlockScope()
{
    t_pieces = m_outer;
    ClosePieces(*m_scope);
    delete m_scope;
}

void *TakePiece(std::size_t bytes, std::size_t align, std::uint32_t &number)
{
    PieceScope *scope = t_pieces;
    if (scope && bytes > 0 && bytes <= kLargestPiece && align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
        std::size_t at = (scope->used + align - 1) / align * align;
        if (!scope->block || at + bytes > scope->block->bytes) {
            ClosePieces(*scope);
            at = 0;
            if (!OpenPieces(*scope, bytes)) {
                number = 0;
                return ::operator new(bytes);
            }
        }
        scope->used = at + bytes;
        ++scope->taken;
        number = scope->number;
        return scope->block->base + at;
    }
    number = 0;
    return ::operator new(bytes);
}

void GivePiece(void *piece, std::uint32_t number) noexcept
{
    if (number == 0) {
        ::operator delete(piece);
        return;
    }
    PieceBlock *block = Pieces().blocks[number].load(std::memory_order_acquire);
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        DropPieceBlock(number);
}

std::size_t PieceBlocks()
{
    PieceTable &table = Pieces();
    const std::lock_guard held(table.lock);
    return table.alive;
}

} // namespace bulk
