// The directory tree: the format's names and their order, the entries read from the
// directory's sectors, the walk of the stored red-black trees, the elements' operations, and
// the trees and the directory built again for a commit.

#include "platform/storage/SectorTable.h"

#include <QChar>

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv::cfb {

namespace {

char16_t Upper(char16_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c;
    if (QChar::isSurrogate(c))
        return c;
    const char32_t u = QChar::toUpper(char32_t(c));
    return u > 0xFFFF ? c : char16_t(u);
}

// Four units of a name, each upper-cased as CompareNames does, packed into one word the same
// way however they were found: ASCII ones four at a time, others one by one.
std::uint64_t UpperWord(const char16_t *units, std::size_t count)
{
    std::uint64_t word = 0;
    if (count == 4) {
        std::memcpy(&word, units, 8);
        if ((word & 0xFF80FF80FF80FF80ull) == 0) {
            // Every unit below 0x80: a unit's 0x80 bit is set after adding 0x1F when it is 'a' or
            // more, and after adding 0x05 when it is past 'z'; neither sum carries into the next unit.
            constexpr std::uint64_t ones = 0x0001000100010001ull;
            const std::uint64_t lower = ((word + 0x1F * ones) & ~(word + 0x05 * ones)) & (0x80 * ones);
            return word - (lower >> 2);
        }
    }
    std::uint16_t upper[4] = {};
    for (std::size_t i = 0; i < count; ++i)
        upper[i] = Upper(units[i]);
    std::memcpy(&word, upper, 8);
    return word;
}

} // namespace

int CompareNames(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t x = Upper(a[i]);
        const char16_t y = Upper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::uint64_t HashName(std::u16string_view name)
{
    // The upper-cased units four to a word, the length first, each word mixed in by a multiply,
    // the whole mixed again at the end so that its top bits and its bottom bits both spread.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    std::size_t at = 0;
    for (; at + 4 <= name.size(); at += 4)
        h = (std::rotl(h, 29) ^ UpperWord(name.data() + at, 4)) * 0xBF58476D1CE4E5B9ull;
    if (at < name.size())
        h = (std::rotl(h, 29) ^ UpperWord(name.data() + at, name.size() - at)) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 29;
    return h;
}

HRESULT ValidateName(const QString &name)
{
    if (name.isEmpty() || name.size() > int(MaxNameLength))
        return STG_E_INVALIDNAME;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return STG_E_INVALIDNAME;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Loading.

// The entries, read from the directory's chain; each is built once, in place, while the bytes
// it comes from are still in cache, and its links and kind go into the packed arrays of links.
HRESULT CompoundFile::ReadDirectory(const FileHeader &header, SectorClaims &claims, DirectoryLinks &links)
{
    HRESULT hr = claims.Walk(header.firstDir, UINT64_MAX, m_dirChain);
    if (FAILED(hr))
        return hr;
    if (m_dirChain.empty())
        return STG_E_DOCFILECORRUPT;
    const std::size_t dirBytes = m_dirChain.size() * std::size_t(m_sectorSize);
    const std::uint32_t entryCount = std::uint32_t(dirBytes / DirEntrySize);
    links.entryCount = entryCount;
    m_entries.clear();
    m_entries.reserve(entryCount);
    std::vector<std::uint32_t> &starts = links.starts;
    std::vector<Branches> &branches = links.branches;
    std::vector<std::uint8_t> &walkKinds = links.walkKinds;
    std::vector<std::uint32_t> &childTrees = links.childTrees;
    starts.assign(entryCount, 0);
    branches.assign(entryCount, Branches{NOSTREAM, NOSTREAM});
    walkKinds.assign(entryCount, WalkNone);
    childTrees.assign(entryCount, NOSTREAM);
    auto parseEntry = [&](const std::uint8_t *d) -> HRESULT {
        const std::uint32_t id = std::uint32_t(m_entries.size());
        Entry &e = m_entries.emplace_back();
        const std::uint8_t type = d[66];
        if (type != TypeStorage && type != TypeStream && type != TypeRoot)
            return S_OK; // free (unknown types are treated as free)
        const std::uint16_t nameBytes = Get16(d + 64);
        if (nameBytes > 64 || (nameBytes & 1))
            return STG_E_DOCFILECORRUPT;
        std::uint32_t units = nameBytes >= 2 ? nameBytes / 2 - 1 : 0;
        while (units > 0 && Get16(d + 2 * (units - 1)) == 0)
            --units;
        char16_t name[MaxNameLength];
        for (std::uint32_t i = 0; i < units; ++i)
            name[i] = char16_t(Get16(d + 2 * i));
        e.name.Assign(name, units);
        e.type = type;
        e.color = d[67];
        e.left = Get32(d + 68);
        e.right = Get32(d + 72);
        e.child = Get32(d + 76);
        std::memcpy(e.clsid, d + 80, 16);
        e.stateBits = Get32(d + 96);
        e.ctime = Get64(d + 100);
        e.mtime = Get64(d + 108);
        starts[id] = Get32(d + 116);
        e.size = m_version == 3 ? Get32(d + 120) : Get64(d + 120);
        branches[id] = Branches{e.left, e.right};
        childTrees[id] = e.child;
        if (units > 0 && units <= MaxNameLength)
            walkKinds[id] = type == TypeStorage ? WalkStorage : type == TypeStream ? WalkStream : WalkNone;
        return S_OK;
    };
    // The directory is read in runs of adjacent sectors, a piece at a time, and each piece is
    // parsed at once. A writable file keeps the bytes as committed (a commit writes only the
    // sectors that differ from them); a read-only one never commits and reads every piece
    // into the same buffer.
    {
        const std::size_t pieceSectors = std::max<std::size_t>(1, (std::size_t(64) << 10) >> m_shift);
        std::vector<std::uint8_t> piece;
        m_cDir.clear();
        if (m_writable)
            m_cDir.reserve(dirBytes);
        else
            m_cDir.shrink_to_fit();
        for (std::size_t i = 0; i < m_dirChain.size();) {
            std::size_t run = 1;
            while (run < pieceSectors && i + run < m_dirChain.size() && m_dirChain[i + run] == m_dirChain[i] + run)
                ++run;
            const std::size_t bytes = run * m_sectorSize;
            std::uint8_t *at;
            if (m_writable) {
                m_cDir.resize(m_cDir.size() + bytes);
                at = m_cDir.data() + m_cDir.size() - bytes;
            } else {
                piece.resize(bytes);
                at = piece.data();
            }
            hr = ReadBytes(SectorOffset(m_dirChain[i]), at, bytes);
            if (FAILED(hr))
                return hr;
            for (std::size_t k = 0; k < bytes; k += DirEntrySize) {
                hr = parseEntry(at + k);
                if (FAILED(hr))
                    return hr;
            }
            i += run;
        }
    }
    if (m_entries[0].type != TypeRoot)
        return STG_E_DOCFILECORRUPT;
    return S_OK;
}

    // The tree of every storage, walked from the root; each entry may be reached once. The
    // children of one storage are walked in order (left, node, right): a well-formed tree
    // gives them in name order, so each goes at the end of the storage's children after one
    // comparison with the one before. A tree out of order still loads (each name then goes
    // where it belongs). The walk reads the packed links and kinds alone; the entries are
    // then visited in the walk's order with the next ones fetched ahead, so that a storage
    // of many thousand elements opens in time linear in their number.
HRESULT CompoundFile::WalkTrees(DirectoryLinks &links)
{
    const std::uint32_t entryCount = links.entryCount;
    const std::vector<Branches> &branches = links.branches;
    const std::vector<std::uint8_t> &walkKinds = links.walkKinds;
    const std::vector<std::uint32_t> &childTrees = links.childTrees;
    std::vector<std::uint8_t> &reached = links.reached;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> &order = links.order;
    reached.assign(entryCount, 0);
    reached[0] = 1;
    order.reserve(entryCount);
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> storages; // (root of its children's tree, storage)
        std::vector<std::uint32_t> path;                               // the in-order walk's way down
        if (childTrees[0] != NOSTREAM)
            storages.emplace_back(childTrees[0], 0);
        while (!storages.empty()) {
            const auto [top, parent] = storages.back();
            storages.pop_back();
            path.clear();
            std::uint32_t node = top;
            for (;;) {
                for (; node != NOSTREAM; node = branches[node].left) {
                    if (node >= entryCount || reached[node])
                        return STG_E_DOCFILECORRUPT;
                    reached[node] = 1;
                    path.push_back(node);
                }
                if (path.empty())
                    break;
                node = path.back();
                path.pop_back();
                // A child element is a storage or a stream with a name of 1 to 31 units.
                const std::uint8_t kind = walkKinds[node];
                if (kind == WalkNone)
                    return STG_E_DOCFILECORRUPT;
                order.emplace_back(node, parent);
                if (kind == WalkStorage && childTrees[node] != NOSTREAM)
                    storages.emplace_back(childTrees[node], node);
                node = branches[node].right;
            }
        }
    }
    return S_OK;
}

// Each entry is fetched ahead (its name is in its first bytes), and so is the storage of
// the next run of children. A storage's children come in one run of the walk: its list is
// sized once, when the run starts. The parent of each goes into a packed array first and
// into the entries in the pass over them below, so that this loop only reads each entry.
HRESULT CompoundFile::FillChildren(DirectoryLinks &links)
{
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> &order = links.order;
    std::vector<std::uint32_t> &parents = links.parents;
    parents.assign(links.entryCount, NOSTREAM);
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + kAhead < order.size()) {
            __builtin_prefetch(&m_entries[order[i + kAhead].first], 1);
            if (order[i + kAhead].second != order[i + kAhead - 1].second)
                __builtin_prefetch(&m_entries[order[i + kAhead].second].children, 1);
        }
        const auto [node, parent] = order[i];
        parents[node] = parent;
        const EntryName &name = m_entries[node].name;
        auto &children = m_entries[parent].children;
        if (i == 0 || order[i - 1].second != parent) {
            std::size_t end = i + 1;
            while (end < order.size() && order[end].second == parent)
                ++end;
            children.reserve(end - i);
        }
        if (children.empty() || CompareNames(m_entries[children.back()].name, name) < 0) {
            children.push_back(node);
            continue;
        }
        const auto at = ChildBound(parent, name);
        if (CompareNames(m_entries[*at].name, name) == 0)
            return STG_E_DOCFILECORRUPT; // a name met twice in one storage
        children.insert(at, node);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Directory.

std::uint32_t CompoundFile::Find(std::uint32_t parent, std::u16string_view name) const
{
    const auto it = ChildBound(parent, name);
    if (it == m_entries[parent].children.end() || CompareNames(m_entries[*it].name, name) != 0)
        return NOSTREAM;
    return *it;
}

std::vector<std::uint32_t>::const_iterator CompoundFile::ChildBound(std::uint32_t parent,
                                                                    std::u16string_view name) const
{
    const auto &kids = m_entries[parent].children;
    return std::lower_bound(kids.begin(), kids.end(), name, [this](std::uint32_t kid, std::u16string_view n) {
        return CompareNames(m_entries[kid].name, n) < 0;
    });
}

HRESULT CompoundFile::AddElement(std::uint32_t parent, std::u16string_view name, std::uint8_t type, std::uint32_t &id)
{
    if (!m_freeEntries.empty()) {
        id = m_freeEntries.back();
        m_freeEntries.pop_back();
    } else {
        if (m_entries.size() >= MAXREGSECT)
            return STG_E_MEDIUMFULL;
        id = std::uint32_t(m_entries.size());
        m_entries.emplace_back();
    }
    Entry &e = m_entries[id];
    e = Entry();
    e.name = name;
    e.type = type;
    e.parent = parent;
    // Callers add no name the storage holds already.
    InsertChild(parent, id);
    m_entries[parent].treeChanged = true;
    m_dirty = true;
    return S_OK;
}

void CompoundFile::InsertChild(std::uint32_t parent, std::uint32_t id)
{
    m_entries[parent].children.insert(ChildBound(parent, m_entries[id].name), id);
}

void CompoundFile::EraseChild(std::uint32_t parent, std::uint32_t id)
{
    auto &kids = m_entries[parent].children;
    const auto at = ChildBound(parent, m_entries[id].name);
    if (at != kids.end() && *at == id)
        kids.erase(at);
}

void CompoundFile::FreeEntry(std::uint32_t id)
{
    Entry &e = m_entries[id];
    // A copy: freeing a child resets entries, and the list is this entry's own.
    const std::vector<std::uint32_t> kids = std::move(e.children);
    for (const std::uint32_t kid : kids)
        FreeEntry(kid);
    if (e.type == TypeStream) {
        if (e.size < MiniStreamCutoff)
            ResizeMini(e.chain, 0);
        else
            ResizeRegular(e.chain, 0);
    }
    RevertOpenTokens(id);
    e = Entry();
    m_freeEntries.push_back(id);
}

HRESULT CompoundFile::Destroy(std::uint32_t parent, std::uint32_t id)
{
    EraseChild(parent, id);
    m_entries[parent].treeChanged = true;
    FreeEntry(id);
    m_dirty = true;
    return S_OK;
}

HRESULT CompoundFile::Rename(std::uint32_t parent, std::uint32_t id, std::u16string_view newName)
{
    EraseChild(parent, id);
    m_entries[id].name = newName;
    InsertChild(parent, id);
    m_entries[parent].treeChanged = true;
    m_dirty = true;
    return S_OK;
}

void CompoundFile::SetClass(std::uint32_t id, const std::uint8_t clsid[16])
{
    std::memcpy(m_entries[id].clsid, clsid, 16);
    m_dirty = true;
}

void CompoundFile::SetStateBits(std::uint32_t id, std::uint32_t bits, std::uint32_t mask)
{
    Entry &e = m_entries[id];
    e.stateBits = (e.stateBits & ~mask) | (bits & mask);
    m_dirty = true;
}

bool CompoundFile::IsAncestor(std::uint32_t ancestor, std::uint32_t id) const
{
    for (std::uint32_t at = id; at != NOSTREAM; at = m_entries[at].parent) {
        if (at == ancestor)
            return true;
        if (at == 0)
            break;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Committing.

// A balanced tree from the sorted children. All nodes are black except, when the last
// level is not full, the nodes of the last level: every path then has the same number of
// black nodes and no red node has a red child.
void CompoundFile::RebuildTree(std::uint32_t storage)
{
    // The builder changes the children's links only, never the list itself.
    const std::vector<std::uint32_t> &kids = m_entries[storage].children;
    const std::size_t n = kids.size();
    int height = 0;
    while ((std::size_t(1) << height) <= n)
        ++height; // levels of the tree
    const bool full = ((n + 1) & n) == 0;
    struct Builder {
        CompoundFile *f;
        const std::vector<std::uint32_t> &kids;
        int height;
        bool full;
        std::uint32_t build(std::size_t lo, std::size_t hi, int depth)
        {
            if (lo >= hi)
                return NOSTREAM;
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::uint32_t left = build(lo, mid, depth + 1);
            const std::uint32_t right = build(mid + 1, hi, depth + 1);
            Entry &e = f->m_entries[kids[mid]];
            e.left = left;
            e.right = right;
            e.color = (!full && depth == height - 1 && depth > 0) ? 0 : 1;
            return kids[mid];
        }
    };
    Builder b{this, kids, height, full};
    const std::uint32_t top = b.build(0, n, 0);
    m_entries[storage].child = top;
    m_entries[storage].treeChanged = false;
}

// The trees of the storages whose children changed.
void CompoundFile::RebuildChangedTrees()
{
    for (std::uint32_t id = 0; id < m_entries.size(); ++id) {
        if (m_entries[id].type != TypeFree && m_entries[id].type != TypeStream && m_entries[id].treeChanged)
            RebuildTree(id);
    }
}

std::vector<std::uint8_t> CompoundFile::SerializeDirectory()
{
    const std::uint32_t perSector = m_sectorSize / DirEntrySize;
    const std::size_t count = std::size_t(CeilDiv(m_entries.size(), perSector)) * perSector;
    std::vector<std::uint8_t> img(count * DirEntrySize, 0);
    for (std::size_t id = 0; id < count; ++id) {
        std::uint8_t *d = img.data() + id * DirEntrySize;
        if (id >= m_entries.size() || m_entries[id].type == TypeFree) {
            Put32(d + 68, NOSTREAM);
            Put32(d + 72, NOSTREAM);
            Put32(d + 76, NOSTREAM);
            continue;
        }
        const Entry &e = m_entries[id];
        for (std::size_t i = 0; i < e.name.size(); ++i)
            Put16(d + 2 * i, e.name[i]);
        Put16(d + 64, std::uint16_t((e.name.size() + 1) * 2));
        d[66] = e.type;
        d[67] = e.color;
        const bool hasKids = e.type != TypeStream;
        Put32(d + 68, id == 0 ? NOSTREAM : e.left);
        Put32(d + 72, id == 0 ? NOSTREAM : e.right);
        Put32(d + 76, hasKids ? e.child : NOSTREAM);
        std::memcpy(d + 80, e.clsid, 16);
        Put32(d + 96, e.stateBits);
        Put64(d + 100, e.type == TypeRoot ? 0 : e.ctime);
        Put64(d + 108, e.mtime);
        if (e.type == TypeStorage) {
            Put32(d + 116, 0);
            Put64(d + 120, 0);
        } else if (e.type == TypeRoot) {
            Put32(d + 116, e.chain.empty() ? ENDOFCHAIN : e.chain[0]);
            Put64(d + 120, std::uint64_t(m_miniUsed.size()) * MiniSectorSize);
        } else {
            Put32(d + 116, e.chain.empty() ? ENDOFCHAIN : e.chain[0]);
            Put64(d + 120, e.size);
        }
    }
    return img;
}

// The directory of the new state, its sectors placed and the ones at fresh locations staged.
HRESULT CompoundFile::StageDirectory(std::vector<std::uint8_t> &dir, StagedWrites &writes)
{
    dir = SerializeDirectory();
    const std::size_t dirSectors = dir.size() / m_sectorSize;
    HRESULT hr = ResizeRegular(m_dirChain, dirSectors);
    if (FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < dirSectors; ++i) {
        const std::uint8_t *now = dir.data() + i * m_sectorSize;
        bool moved = false;
        hr = PlaceTableSector(m_dirChain, i, dir, m_cDir, moved);
        if (FAILED(hr))
            return hr;
        if (!m_committed[m_dirChain[i]])
            writes.push_back({SectorOffset(m_dirChain[i]), std::vector<std::uint8_t>(now, now + m_sectorSize)});
    }
    return S_OK;
}

} // namespace qv::cfb
