// Blocks mapped for bulk fills, and nodes made side by side in a block of a read's count.
#include "common/BulkMemory.h"
#include "common/SharedContainers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

TEST(BulkMemory, BlocksOfAnySizeAreWholeAndLargeOnesStartOnAHugePage)
{
    // 2 MiB. The sizes below sit just under, on and just over it, and one ends partway through a
    // page.
    const std::size_t huge = std::size_t(2) << 20;
    for (const std::size_t bytes : {std::size_t(1), std::size_t(4096), huge - 1, huge, huge + 1, 5 * huge + 12345}) {
        SCOPED_TRACE(bytes);
        auto *block = static_cast<unsigned char *>(bulk::Allocate(bytes));
        ASSERT_NE(block, nullptr);
        // Only blocks of at least kMappedBytes promise the alignment and the zeros. A smaller one
        // comes from the heap with undefined contents, so it must not be read before it is filled.
        if (bytes >= bulk::kMappedBytes) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % huge, 0u);
            EXPECT_EQ(block[0], 0) << "mapped memory starts cleared";
            EXPECT_EQ(block[bytes - 1], 0);
        }
        std::memset(block, 0xA5, bytes); // every byte writable (the sanitizers watch the heap ones)
        EXPECT_EQ(block[bytes - 1], 0xA5);
        bulk::Free(block, bytes);
    }
    // A vector through the allocator keeps its elements across growth past the mapped size.
    std::vector<std::uint64_t, bulk::TAllocator<std::uint64_t>> table;
    // 600000 elements of 8 bytes are 4.8 MB, so the vector moves its elements through several ever
    // larger blocks on the way.
    for (std::uint64_t i = 0; i < 600000; ++i)
        table.push_back(i * 3);
    EXPECT_EQ(table[599999], 599999u * 3);
    EXPECT_EQ(table[12345], 12345u * 3);
}

TEST(BulkMemory, NodeBlockGivesItsNodesAgainAndTheHeapTheRest)
{
    // Room for three nodes. Further ones are still handed out, but from the heap, and Used does
    // not count them.
    bulk::NodeBlock block(3);
    void *a = block.Take(40);
    void *b = block.Take(40);
    void *c = block.Take(40);
    void *d = block.Take(40); // past the count
    void *other = block.Take(100); // another size than the block's nodes
    for (void *node : {a, b, c})
        EXPECT_TRUE(block.Holds(node));
    EXPECT_FALSE(block.Holds(d));
    EXPECT_FALSE(block.Holds(other));
    EXPECT_EQ(block.Used(), 3u);
    // 40 bytes are rounded up to 48, the next multiple of 16.
    EXPECT_EQ(static_cast<char *>(b) - static_cast<char *>(a), 48) << "side by side, each aligned as new aligns";

    block.Give(b, 40);
    EXPECT_EQ(block.Used(), 2u);
    EXPECT_EQ(block.Take(40), b) << "a freed node is taken again before the heap";
    // Taking b again filled the block, so this one is from the heap like d.
    void *e = block.Take(40);
    EXPECT_FALSE(block.Holds(e));
    // Give accepts block nodes and heap nodes alike, each with the size it was taken with.
    for (void *node : {a, b, c, d, e})
        block.Give(node, 40);
    block.Give(other, 100);
    EXPECT_EQ(block.Used(), 0u);
}

TEST(BulkMemory, AListWithABlockKeepsItsRecordsThroughErasesMovesAndSwaps)
{
    using List = std::list<std::string, bulk::TNodeAllocator<std::string>>;
    // One node fewer than the five records below, so "five" lands on the heap and the list mixes
    // both kinds.
    auto block = std::make_shared<bulk::NodeBlock>(4);
    List list{bulk::TNodeAllocator<std::string>(block)};
    for (const char *text : {"one", "two", "three", "four", "five"})
        list.emplace_back(text);
    EXPECT_EQ(block->Used(), 4u);
    // Erases "two", which frees a place in the block while "five" stays on the heap.
    list.erase(std::next(list.begin()));
    list.emplace_back("six");
    EXPECT_EQ(block->Used(), 4u) << "the erased record's node made the new one";
    // The address is that of the string, which lies within its node, so Holds has to accept it.
    EXPECT_TRUE(block->Holds(&list.back()));

    // Moved or swapped, the records keep their nodes and the block goes with them.
    List moved = std::move(list);
    List other;
    other.emplace_back("heap");
    // The allocators must change sides along with the nodes. Otherwise each list would later free
    // nodes through an allocator that did not make them.
    other.swap(moved);
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(other.size(), 5u);
    EXPECT_EQ(other.get_allocator().Block(), block);
    const List copy = other; // a copy's nodes come from the heap
    EXPECT_EQ(copy.get_allocator().Block(), nullptr);
    EXPECT_EQ(std::vector<std::string>(copy.begin(), copy.end()),
              (std::vector<std::string>{"one", "three", "four", "five", "six"}));
    // Assigning the empty list frees the five records and also replaces the allocator, dropping
    // its share of the block. An allocator left in place would keep the use count at 2.
    other = List();
    EXPECT_EQ(block->Used(), 0u);
    EXPECT_EQ(block.use_count(), 1) << "no container holds the block any longer";
}

TEST(BulkMemory, PiecesLieSideBySideAndTheirBlockGoesWithTheLastGivenBack)
{
    // The count covers blocks left by other code too, so the checks below are relative to it.
    const std::size_t before = bulk::PieceBlocks();
    // TakePiece reports the piece's block here, 0 meaning the heap. Starting at 7 shows that the 0
    // was really written. GivePiece needs the same number back.
    std::uint32_t heap = 7;
    void *plain = bulk::TakePiece(40, 8, heap);
    EXPECT_EQ(heap, 0u) << "no scope: the heap's";
    bulk::GivePiece(plain, heap);

    std::vector<std::pair<void *, std::uint32_t>> pieces;
    {
        const bulk::PieceBlockScope scope;
        for (const std::size_t bytes : {std::size_t(120), std::size_t(24), std::size_t(8), std::size_t(64)}) {
            std::uint32_t number = 0;
            void *piece = bulk::TakePiece(bytes, 8, number);
            std::memset(piece, 0x5A, bytes);
            pieces.emplace_back(piece, number);
        }
        std::uint32_t number = 0;
        void *large = bulk::TakePiece(std::size_t(64) << 10, 8, number);
        EXPECT_EQ(number, 0u) << "a large piece comes from the heap";
        bulk::GivePiece(large, number);
        std::uint32_t aligned = 0;
        // The pieces so far add up to 216 bytes, 8 past a multiple of 16, so this stricter
        // alignment may need a gap before it.
        void *sixteen = bulk::TakePiece(16, 16, aligned);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sixteen) % 16, 0u);
        pieces.emplace_back(sixteen, aligned);
        EXPECT_EQ(bulk::PieceBlocks(), before + 1);
        // Every piece given back while the scope is open: the block stays for the next ones.
        for (const auto &[piece, block] : pieces)
            bulk::GivePiece(piece, block);
        EXPECT_EQ(bulk::PieceBlocks(), before + 1);
        pieces.clear();
        // These three are deliberately still out when the scope closes, so the block has to
        // outlive the scope.
        for (int i = 0; i < 3; ++i) {
            std::uint32_t n = 0;
            void *piece = bulk::TakePiece(120, 8, n);
            pieces.emplace_back(piece, n);
        }
    }
    EXPECT_NE(pieces[0].second, 0u);
    EXPECT_EQ(static_cast<char *>(pieces[1].first) - static_cast<char *>(pieces[0].first), 120) << "side by side";
    EXPECT_EQ(bulk::PieceBlocks(), before + 1) << "three pieces still out";
    bulk::GivePiece(pieces[0].first, pieces[0].second);
    bulk::GivePiece(pieces[1].first, pieces[1].second);
    EXPECT_EQ(bulk::PieceBlocks(), before + 1);
    // The join comes before the count is read, so the piece is certain to be back by then.
    std::thread([last = pieces[2]] { bulk::GivePiece(last.first, last.second); }).join();
    EXPECT_EQ(bulk::PieceBlocks(), before) << "the last piece, given back on another thread, took its block";

    // A scope that takes nothing leaves no block; one whose pieces all came back goes as it closes.
    { const bulk::PieceBlockScope scope; }
    {
        // The single piece is back before the end, so closing the scope is what releases the block
        // here.
        const bulk::PieceBlockScope scope;
        std::uint32_t n = 0;
        void *piece = bulk::TakePiece(32, 8, n);
        bulk::GivePiece(piece, n);
    }
    EXPECT_EQ(bulk::PieceBlocks(), before);
}

TEST(BulkMemory, SharedArraysMadeInAScopeOutliveItAndAreCopiedOnWrite)
{
    const std::size_t before = bulk::PieceBlocks();
    std::vector<TSharedArray<std::string>> arrays;
    {
        const bulk::PieceBlockScope scope;
        // Some 7 MB of bodies: several blocks.
        for (int i = 0; i < 50000; ++i) {
            TSharedArray<std::string> array;
            // Room for all three values up front, so adding them need not enlarge the body.
            array.Reserve(3);
            for (int k = 0; k < 3; ++k)
                array.Emplace(array.size(), "value " + std::to_string(i * 3 + k) + std::string(40, 'x'));
            arrays.push_back(std::move(array));
        }
        EXPECT_GT(bulk::PieceBlocks(), before + 1);
    }
    // Shares the body of array 123, whose first value is 123 * 3 + 0 = 369.
    TSharedArray<std::string> copy = arrays[123];
    // The scope has closed, so the new body belongs to no block. That is why copy may stay alive
    // while the count below returns to its start.
    copy.ItemForWrite(0) = "changed"; // parts from the shared body
    EXPECT_EQ(arrays[123].Items()[0], "value 369" + std::string(40, 'x'));
    // Copies of the last 10000 arrays share their bodies, so clearing the original vector frees
    // only those of the first 40000.
    std::vector<TSharedArray<std::string>> elsewhere(arrays.begin() + 40000, arrays.end());
    arrays.clear();
    EXPECT_GT(bulk::PieceBlocks(), before) << "the bodies held elsewhere keep their block";
    std::thread([moved = std::move(elsewhere)]() mutable {
        // Entry 9999 was array 49999, and its third value is 49999 * 3 + 2 = 149999.
        EXPECT_EQ(moved[9999].Items()[2], "value 149999" + std::string(40, 'x'));
        moved.clear();
    }).join();
    EXPECT_EQ(bulk::PieceBlocks(), before);
    EXPECT_EQ(copy.Items()[0], "changed");
}
