#include "common/TextBlocks.h"

#include "common/BulkMemory.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace bulk {

struct TextBlock {
    char *base = nullptr;
    std::size_t bytes = 0; // mapped
    std::size_t used = 0;  // the texts made in it, from its start
};

namespace {

using Block = TextBlock;
using TextData = QTypedArrayData<char16_t>;
static_assert(sizeof(QArrayData) == 2 * sizeof(void *) && alignof(QArrayData) <= 8,
              "a text's header is two words, its units right after it");

// Longer texts (seldom read in bulk) come from Qt.
constexpr qsizetype kLongestText = 4096;

// A text's place in a block: its header, its units and their terminating zero, to a multiple of 8.
std::size_t TextBytes(qsizetype length)
{
    return sizeof(QArrayData) + ((std::size_t(length) + 1) * sizeof(char16_t) + 7) / 8 * 8;
}

struct Closed {
    std::mutex lock;
    std::vector<Block> blocks;
    std::atomic<std::size_t> alive{0}; // open scopes' blocks too
};

Closed &ClosedBlocks()
{
    static Closed *closed = new Closed; // left for texts held as the process ends
    return *closed;
}

// A block's scope ends: the pages past its last text go back at once (with the part of a huge
// page left unfilled), and the block waits for its texts to be let go.
void Close(Block &block)
{
    if (!block.base)
        return;
    block.bytes = Trim(block.base, block.bytes, block.used);
    Closed &closed = ClosedBlocks();
    {
        const std::lock_guard held(closed.lock);
        try {
            closed.blocks.push_back(block);
            block = {};
            return;
        } catch (const std::bad_alloc &) {
        }
    }
    // Without room to list it, the block stays mapped for good: its texts may be held.
    block = {};
}

bool Unheld(const Block &block)
{
    for (std::size_t at = 0; at < block.used;) {
        const auto *header = reinterpret_cast<const QArrayData *>(block.base + at);
        if (header->ref_.loadAcquire() != 1)
            return false;
        at += TextBytes(header->alloc);
    }
    return true;
}

} // namespace

struct Texts {
    Block block;
    std::size_t nextBytes = kFirstScopeBlock;
};

namespace {

thread_local Texts *t_texts = nullptr;

// Room for a text of length units in the thread's block (a new block when it is full): its
// header made, holding the block's reference and the caller's.
char16_t *Place(Texts &texts, qsizetype length, TextData **data)
{
    const std::size_t bytes = TextBytes(length);
    Block &block = texts.block;
    if (!block.base || block.bytes - block.used < bytes) {
        const std::size_t size = std::max(texts.nextBytes, bytes);
        char *base = static_cast<char *>(Map(size));
        Close(block);
        block.base = base;
        block.bytes = size;
        block.used = 0;
        ClosedBlocks().alive.fetch_add(1, std::memory_order_relaxed);
        texts.nextBytes = std::min(texts.nextBytes * 2, kLargestScopeBlock);
    }
    auto *header = ::new (block.base + block.used) QArrayData;
    header->ref_.storeRelaxed(2);
    header->flags = {};
    header->alloc = length;
    block.used += bytes;
    *data = static_cast<TextData *>(header);
    return reinterpret_cast<char16_t *>(reinterpret_cast<char *>(header) + sizeof(QArrayData));
}

} // namespace

TextBlockScope::TextBlockScope() : m_outer(t_texts)
{
    m_texts = new Texts;
    t_texts = m_texts;
}

TextBlockScope::~TextBlockScope()
{
    t_texts = m_outer;
    Close(m_texts->block);
    delete m_texts;
}

namespace {

// The text of the length units (Latin-1 bytes, or UTF-16 units) in the thread's scope's block;
// from Qt without a scope.
template <typename Unit>
QString Make(const Unit *from, qsizetype length)
{
    Texts *texts = t_texts;
    if (!texts || length <= 0 || length > kLongestText) {
        if constexpr (sizeof(Unit) == 1)
            return QString::fromLatin1(from, length);
        else
            return QString(reinterpret_cast<const QChar *>(from), length);
    }
    TextData *data = nullptr;
    char16_t *to = Place(*texts, length, &data);
    for (qsizetype i = 0; i < length; ++i)
        to[i] = char16_t(std::make_unsigned_t<Unit>(from[i]));
    to[length] = 0;
    return QString(QString::DataPointer(data, to, length));
}

} // namespace

QString MakeText(const char *latin1, qsizetype length) { return Make(latin1, length); }

QString MakeText(const char16_t *units, qsizetype length) { return Make(units, length); }

void FreeUnheldTexts()
{
    Closed &closed = ClosedBlocks();
    const std::lock_guard held(closed.lock);
    const auto kept = std::partition(closed.blocks.begin(), closed.blocks.end(),
                                     [](const Block &block) { return !Unheld(block); });
    for (auto it = kept; it != closed.blocks.end(); ++it) {
        Unmap(it->base, it->bytes);
        closed.alive.fetch_sub(1, std::memory_order_relaxed);
    }
    closed.blocks.erase(kept, closed.blocks.end());
}

std::size_t TextBlockCount() { return ClosedBlocks().alive.load(std::memory_order_relaxed); }

} // namespace bulk
