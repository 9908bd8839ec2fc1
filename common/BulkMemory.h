#pragma once
// Memory a job's open fills in bulk: the hash tables made at a count a file gives, and the
// records a read makes. docs/large-jobs.md ("Fresh memory of the first open") has the figures.
//
// A block of 2 MiB or more is mapped on its own, its start on a 2 MiB boundary, and advised
// into huge pages: each whole 2 MiB of it the kernel may give as one page at its first touch,
// where it would take 512 faults of 4 KiB pages. The block's last part short of 2 MiB lies
// past the mapping's end for a huge page and comes as small pages, so a block touched only in
// part costs no more than the pages touched, as any block does. Smaller blocks come from the
// heap.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace bulk {

// From this size up a block is mapped on its own.
inline constexpr std::size_t kMappedBytes = std::size_t(2) << 20;

// Never null: throws std::bad_alloc when there is no memory.
void *Allocate(std::size_t bytes);
// bytes as given to Allocate.
void Free(void *block, std::size_t bytes) noexcept;

// A block mapped on its own whatever its size (as Allocate maps one of 2 MiB and more, huge pages
// included), for data that holds no pointer to the heap: the leak check does not read it. Never
// null. Unmap takes the block, or a part of it from a page boundary on, with its length in bytes.
void *Map(std::size_t bytes);
void Unmap(void *block, std::size_t bytes) noexcept;
// A mapped block of bytes whose first used bytes are all that will be filled: the pages past them
// go back (with the part of a huge page left unfilled). Returns the bytes it keeps, at least a page.
std::size_t Trim(void *block, std::size_t bytes, std::size_t used) noexcept;

// The blocks a scope fills one after another (its texts, its pieces): the first of 2 MiB, each one
// after it twice the one before, up to 16 MiB.
inline constexpr std::size_t kFirstScopeBlock = std::size_t(2) << 20;
inline constexpr std::size_t kLargestScopeBlock = std::size_t(16) << 20;

// For containers whose arrays a job's open fills whole (hash slots): the arrays of 2 MiB and
// more are mapped as Allocate maps them.
template <class T>
struct TAllocator
{
    using value_type = T;
    TAllocator() noexcept = default;
    template <class U>
    TAllocator(const TAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(Allocate(n * sizeof(T)));
    }
    void deallocate(T *p, std::size_t n) noexcept { Free(p, n * sizeof(T)); }
    friend bool operator==(const TAllocator &, const TAllocator &) noexcept { return true; }
};

// The nodes a read makes of a node container (a list's records), taken side by side from one
// block made for the count the read announces, where each would be a block of the heap of its
// own (its header, and fresh memory scattered by everything else the open allocates). A node
// freed goes to the block's free nodes and is taken again by the next node made; nodes past
// the block's count come from the heap. The block goes with the last allocator that shares it:
// the container's, once the container has freed every node.
//
// An allocator, and the block, belong to one container and are used as the container is: by one
// thread at a time.
class NodeBlock
{
public:
    explicit NodeBlock(std::size_t count) : m_count(count) {}
    NodeBlock(const NodeBlock &) = delete;
    NodeBlock &operator=(const NodeBlock &) = delete;
    ~NodeBlock();

    // A node of bytes (aligned to the default alignment of new).
    void *Take(std::size_t bytes);
    void Give(void *node, std::size_t bytes) noexcept;

    // What the block holds, for tests: nodes it can hold, nodes it gave out and has now.
    std::size_t Count() const { return m_count; }
    std::size_t Used() const { return m_used; }
    bool Holds(const void *node) const;

private:
    struct FreeNode {
        FreeNode *next;
    };

    std::size_t m_count;
    std::size_t m_nodeBytes = 0; // set by the first node taken; nodes of other sizes use the heap
    char *m_base = nullptr;
    std::size_t m_next = 0; // nodes handed out from the block's start so far
    std::size_t m_used = 0;
    FreeNode *m_free = nullptr;
};

template <class T>
class TNodeAllocator
{
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using propagate_on_container_copy_assignment = std::false_type;

    // Without a block every node comes from the heap.
    TNodeAllocator() noexcept = default;
    explicit TNodeAllocator(std::shared_ptr<NodeBlock> block) noexcept : m_block(std::move(block)) {}
    template <class U>
    TNodeAllocator(const TNodeAllocator<U> &other) noexcept : m_block(other.Block())
    {
    }

    T *allocate(std::size_t n)
    {
        if (n == 1 && m_block)
            return static_cast<T *>(m_block->Take(sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        if (n == 1 && m_block)
            m_block->Give(p, sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    // A copied container makes its nodes from the heap.
    TNodeAllocator select_on_container_copy_construction() const { return {}; }

    const std::shared_ptr<NodeBlock> &Block() const noexcept { return m_block; }
    template <class U>
    friend bool operator==(const TNodeAllocator &a, const TNodeAllocator<U> &b) noexcept
    {
        return a.m_block == b.Block();
    }

private:
    std::shared_ptr<NodeBlock> m_block;
};

// Records of one type a read makes by new (an image's record), taken side by side from one block
// made for the count the read announces, while a RecordBlockScope for it is open on the reading
// thread; records made elsewhere, and those past the count, come from the heap. A record's type
// gives its operator new and delete to TakeRecord and GiveRecord. A record freed leaves its place
// unused: the block goes once every record made in it is freed and its scope has closed, from
// whichever thread frees the last.
struct RecordBlock;

class RecordBlockScope
{
public:
    RecordBlockScope(std::size_t count, std::size_t recordBytes);
    ~RecordBlockScope();
    RecordBlockScope(const RecordBlockScope &) = delete;
    RecordBlockScope &operator=(const RecordBlockScope &) = delete;

private:
    RecordBlock *m_block = nullptr;
    RecordBlock *m_outer = nullptr;
};

void *TakeRecord(std::size_t bytes);
void GiveRecord(void *record, std::size_t bytes) noexcept;
// The blocks alive and the records in them, for tests (the records counted once their reads end).
std::size_t RecordBlocks();
std::size_t RecordsInBlocks();

// Pieces of any size a read makes (the bodies of the subjects' value arrays), side by side in
// blocks of their own while a PieceBlockScope is open on the reading thread, where each would be
// a block of the heap. A piece names its block by the number TakePiece gives (0: the heap's),
// which GivePiece takes back with it. A piece given back leaves its place unused: the block goes
// once its scope has closed and every piece made in it is given back, from whichever thread gives
// the last. Pieces of more than a few kilobytes, and those made without a scope, come from the
// heap.
class PieceBlockScope
{
public:
    PieceBlockScope();
    ~PieceBlockScope();
    PieceBlockScope(const PieceBlockScope &) = delete;
    PieceBlockScope &operator=(const PieceBlockScope &) = delete;

private:
    struct PieceScope *m_scope = nullptr;
    struct PieceScope *m_outer = nullptr;
};

// A piece of bytes aligned to align (at most the default alignment of new); never null.
void *TakePiece(std::size_t bytes, std::size_t align, std::uint32_t &block);
void GivePiece(void *piece, std::uint32_t block) noexcept;
// The blocks alive; for tests.
std::size_t PieceBlocks();

} // namespace bulk
