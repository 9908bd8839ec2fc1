#pragma once
// The directory of a compound file: its entries, the names they go by and the format's order
// of those names, and what loading the directory gathers for the walk of its trees.
//
// In memory each storage keeps its children as a list sorted in name order; the red-black
// trees of the file are walked when it is loaded and built again from those lists when a
// storage's children changed (DirectoryTree.cpp, members of CompoundFile).

#include "platform/com/HResult.h"
#include "platform/storage/CfbFormat.h"

#include <QString>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::cfb {

// The format's order of element names: shorter names first, names of equal length by
// their upper-cased UTF-16 units. Lookups use it, so "@LIST" finds "@List".
int CompareNames(std::u16string_view a, std::u16string_view b);
// Equal for names that CompareNames holds equal.
std::uint64_t HashName(std::u16string_view name);

// An element's name, held in the entry itself: a name has at most MaxNameLength units, so
// the directory of a job with many thousand elements loads without an allocation per name,
// and comparing two names reads the two entries alone.
class EntryName
{
public:
    EntryName() = default;
    // Keeps the first MaxNameLength units; callers check names with ValidateName first.
    EntryName(std::u16string_view units) { Assign(units.data(), units.size()); }
    EntryName &operator=(std::u16string_view units)
    {
        Assign(units.data(), units.size());
        return *this;
    }
    void Assign(const char16_t *units, std::size_t count)
    {
        m_size = std::uint8_t(count < MaxNameLength ? count : MaxNameLength);
        for (std::size_t i = 0; i < m_size; ++i)
            m_units[i] = units[i];
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const char16_t *data() const { return m_units; }
    char16_t operator[](std::size_t i) const { return m_units[i]; }
    operator std::u16string_view() const { return {m_units, m_size}; }

private:
    std::uint8_t m_size = 0; // first: a short name and its length share the entry's first bytes
    char16_t m_units[MaxNameLength] = {};
};

// STG_E_INVALIDNAME unless 1-31 units without '/', '\\', ':' or '!': the names an element may be
// given. An element read from a file is found by whatever name it was stored under.
HRESULT ValidateName(const QString &name);

struct Entry {
    EntryName name;
    // What a directory load and a look-up read first, beside the name.
    std::uint8_t type = TypeFree;
    std::uint8_t color = 1;
    bool treeChanged = false;
    std::uint32_t parent = NOSTREAM;
    // The red-black tree as stored; rebuilt for a storage whose children changed.
    std::uint32_t left = NOSTREAM;
    std::uint32_t right = NOSTREAM;
    std::uint32_t child = NOSTREAM;
    std::uint32_t stateBits = 0;
    std::uint64_t size = 0;
    // Sectors of a stream (mini sectors while size < MiniStreamCutoff); for the root, the
    // regular sectors of the mini stream.
    std::vector<std::uint32_t> chain;
    // The ids of the children of a storage or of the root, in the format's name order of
    // their names: a flat array, which a job's open fills in order without a node or a copy
    // of the name per element, and which a look-up searches by bisection.
    std::vector<std::uint32_t> children;
    std::uint8_t clsid[16] = {};
    std::uint64_t ctime = 0;
    std::uint64_t mtime = 0;
};

// The tree links and types once more, packed: the walk of the trees visits the entries in
// name order, all over the directory, and a job of many thousand images keeps these in cache.
// The walk goes from node to node by the left and right links, each step waiting for the
// one before, and checks each node's kind: those are held apart (8 bytes and 1 byte an
// entry), so that they stay in the nearest caches for a storage of 20,000 elements.
struct Branches {
    std::uint32_t left, right;
};
enum : std::uint8_t { WalkNone = 0, WalkStream = 1, WalkStorage = 2 }; // WalkNone: no child element

// What a load of the directory gathers beside the entries, one slot an entry, from reading the
// entries (ReadDirectory) through the walk of the trees (WalkTrees, FillChildren) to the
// streams' chains.
struct DirectoryLinks {
    std::uint32_t entryCount = 0;
    std::vector<std::uint32_t> starts; // each entry's first sector as stored
    std::vector<Branches> branches;
    std::vector<std::uint8_t> walkKinds;
    std::vector<std::uint32_t> childTrees;
    std::vector<std::uint8_t> reached;                          // entries the walk reached; the others are free
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order; // (entry, its storage), in each storage's name order
    std::vector<std::uint32_t> parents;
};

} // namespace qv::cfb
