// The sector table: the header, the DIFAT and the FAT as loading reads and checks them, sector
// allocation under the copy-on-write rule, runs of sectors, the mini stream, the data of
// streams, and the tables a commit places and stages.

#include "platform/storage/SectorTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <tuple>

namespace qv::cfb {

// ---------------------------------------------------------------------------------------
// Loading. Every number taken from the file is checked against the file before use.

HRESULT CompoundFile::ReadHeader(FileHeader &header)
{
    struct stat st = {};
    if (fstat(m_fd, &st) != 0)
        return ErrnoToHResult(errno);
    m_physicalSize = std::uint64_t(st.st_size);
    if (m_physicalSize < 512)
        return STG_E_INVALIDHEADER;
    std::uint8_t *h = header.bytes;
    HRESULT hr = ReadBytes(0, h, sizeof header.bytes);
    if (FAILED(hr))
        return hr;
    if (std::memcmp(h, Signature, 8) != 0)
        return STG_E_INVALIDHEADER;
    const std::uint16_t major = Get16(h + 26);
    const std::uint16_t shift = Get16(h + 30);
    if (Get16(h + 28) != 0xFFFE || Get16(h + 32) != 6 || Get32(h + 56) != MiniStreamCutoff)
        return STG_E_INVALIDHEADER;
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return STG_E_INVALIDHEADER;
    m_version = major;
    m_shift = shift;
    m_sectorSize = 1u << shift;
    m_rangeLockSector = std::uint32_t(0x7FFFFF00u >> m_shift) - 1;

    const std::uint64_t fileSectors64 =
        m_physicalSize > m_sectorSize ? CeilDiv(m_physicalSize - m_sectorSize, m_sectorSize) : 0;
    if (fileSectors64 > MAXREGSECT)
        return STG_E_DOCFILECORRUPT;
    const std::uint32_t fileSectors = std::uint32_t(fileSectors64);
    m_sectorCount = fileSectors;
    header.fileSectors = fileSectors;

    const std::uint32_t perSector = m_sectorSize / 4;
    const std::uint32_t numFat = header.numFat = Get32(h + 44);
    header.firstDir = Get32(h + 48);
    header.firstMiniFat = Get32(h + 60);
    const std::uint32_t numMiniFat = header.numMiniFat = Get32(h + 64);
    header.firstDifat = Get32(h + 68);
    const std::uint32_t numDifat = header.numDifat = Get32(h + 72);
    if (numFat == 0 || numFat > fileSectors || numDifat > fileSectors || numMiniFat > fileSectors)
        return STG_E_DOCFILECORRUPT;
    if (numFat > HeaderDifatCount + std::uint64_t(numDifat) * (perSector - 1))
        return STG_E_DOCFILECORRUPT;
    return S_OK;
}

// DIFAT: the header's 109 entries, then the DIFAT chain; every FAT sector it lists is claimed.
HRESULT CompoundFile::ReadDifat(const FileHeader &header, SectorClaims &claims)
{
    const std::uint8_t *h = header.bytes;
    const std::uint32_t perSector = m_sectorSize / 4;
    const std::uint32_t numFat = header.numFat;
    const std::uint32_t numDifat = header.numDifat;
    HRESULT hr = S_OK;
    for (std::uint32_t i = 0; i < std::min(numFat, HeaderDifatCount); ++i)
        m_fatSectors.push_back(Get32(h + 76 + 4 * i));
    m_cDifat.clear();
    {
        std::uint32_t next = header.firstDifat;
        std::vector<std::uint8_t> buf(m_sectorSize);
        while (m_fatSectors.size() < numFat) {
            if (m_difatSectors.size() >= numDifat || !claims.Claim(next))
                return STG_E_DOCFILECORRUPT;
            m_difatSectors.push_back(next);
            hr = ReadBytes(SectorOffset(next), buf.data(), buf.size());
            if (FAILED(hr))
                return hr;
            for (std::uint32_t i = 0; i < perSector - 1; ++i)
                m_cDifat.push_back(Get32(buf.data() + 4 * i));
            m_cDifat.push_back(Get32(buf.data() + 4 * (perSector - 1)));
            for (std::uint32_t i = 0; i < perSector - 1 && m_fatSectors.size() < numFat; ++i)
                m_fatSectors.push_back(Get32(buf.data() + 4 * i));
            next = Get32(buf.data() + 4 * (perSector - 1));
        }
    }
    for (std::uint32_t s : m_fatSectors) {
        if (!claims.Claim(s))
            return STG_E_DOCFILECORRUPT;
    }
    return S_OK;
}

HRESULT CompoundFile::ReadFat(const FileHeader &header)
{
    const std::uint32_t perSector = m_sectorSize / 4;
    m_cFat.assign(std::size_t(header.numFat) * perSector, FREESECT);
    std::vector<std::uint8_t> buf(m_sectorSize);
    for (std::size_t i = 0; i < m_fatSectors.size(); ++i) {
        const HRESULT hr = ReadBytes(SectorOffset(m_fatSectors[i]), buf.data(), buf.size());
        if (FAILED(hr))
            return hr;
        for (std::uint32_t k = 0; k < perSector; ++k)
            m_cFat[i * perSector + k] = Get32(buf.data() + 4 * k);
    }
    return S_OK;
}

// The mini stream and the mini FAT.
HRESULT CompoundFile::ReadMiniStream(const FileHeader &header, SectorClaims &claims, const DirectoryLinks &links)
{
    const std::uint32_t fileSectors = header.fileSectors;
    const std::uint32_t perSector = m_sectorSize / 4;
    const std::vector<std::uint32_t> &starts = links.starts;
    HRESULT hr = S_OK;
    Entry &root = m_entries[0];
    if (root.size > std::uint64_t(fileSectors) * m_sectorSize)
        return STG_E_DOCFILECORRUPT;
    if (root.size > 0) {
        hr = claims.Walk(starts[0], CeilDiv(root.size, m_sectorSize), root.chain);
        if (FAILED(hr))
            return hr;
    }
    const std::uint64_t miniCount = root.size / MiniSectorSize;
    hr = claims.Walk(header.firstMiniFat, UINT64_MAX, m_miniFatChain);
    if (FAILED(hr))
        return hr;
    m_cMiniFat.assign(m_miniFatChain.size() * std::size_t(perSector), FREESECT);
    {
        std::vector<std::uint8_t> buf(m_sectorSize);
        for (std::size_t i = 0; i < m_miniFatChain.size(); ++i) {
            hr = ReadBytes(SectorOffset(m_miniFatChain[i]), buf.data(), buf.size());
            if (FAILED(hr))
                return hr;
            for (std::uint32_t k = 0; k < perSector; ++k)
                m_cMiniFat[i * perSector + k] = Get32(buf.data() + 4 * k);
        }
    }
    m_miniUsed.assign(std::size_t(miniCount), 0);
    return S_OK;
}

// Every stream's chain, checked against its size, in one pass over the entries that also
// collects the free ones and marks the sectors of the working state: exactly what the
// chains use.
HRESULT CompoundFile::ReadStreamChains(const FileHeader &header, SectorClaims &claims, const DirectoryLinks &links)
{
    const std::uint32_t fileSectors = header.fileSectors;
    const std::uint32_t entryCount = links.entryCount;
    const std::uint64_t miniCount = m_miniUsed.size();
    const std::vector<std::uint8_t> &reached = links.reached;
    const std::vector<std::uint32_t> &parents = links.parents;
    const std::vector<std::uint32_t> &starts = links.starts;
    HRESULT hr = S_OK;
    m_used.assign(fileSectors, 0);
    auto use = [&](const std::vector<std::uint32_t> &chain) {
        for (std::uint32_t s : chain)
            m_used[s] = 1;
    };
    for (std::uint32_t id = 1; id < entryCount; ++id) {
        Entry &e = m_entries[id];
        if (!reached[id]) {
            e = Entry();
            m_freeEntries.push_back(id);
            continue;
        }
        e.parent = parents[id];
        if (e.type != TypeStream) {
            e.size = 0;
            continue;
        }
        if (e.size >= MiniStreamCutoff) {
            if (e.size > std::uint64_t(fileSectors) * m_sectorSize)
                return STG_E_DOCFILECORRUPT;
            hr = claims.Walk(starts[id], CeilDiv(e.size, m_sectorSize), e.chain);
            if (FAILED(hr))
                return hr;
            use(e.chain);
        } else {
            const std::uint64_t want = CeilDiv(e.size, MiniSectorSize);
            e.chain.reserve(std::size_t(want)); // under MiniStreamCutoff / MiniSectorSize
            std::uint32_t m = want ? starts[id] : ENDOFCHAIN;
            while (e.chain.size() < want) {
                if (m >= miniCount || m >= m_cMiniFat.size() || m_miniUsed[m])
                    return STG_E_DOCFILECORRUPT;
                m_miniUsed[m] = 1;
                e.chain.push_back(m);
                m = m_cMiniFat[m];
            }
        }
    }
    std::reverse(m_freeEntries.begin(), m_freeEntries.end());
    return S_OK;
}

// The mini stream and the tables' own sectors are in use too. Committed state: the
// working state, and anything the stored FAT marks as used, so nothing a reader of the
// committed state needs is written.
void CompoundFile::MarkSectorsInUse(std::uint32_t fileSectors)
{
    const std::vector<std::uint32_t> &fat = m_cFat;
    auto use = [&](const std::vector<std::uint32_t> &chain) {
        for (std::uint32_t s : chain)
            m_used[s] = 1;
    };
    use(m_entries[0].chain);
    use(m_fatSectors);
    use(m_difatSectors);
    use(m_dirChain);
    use(m_miniFatChain);
    if (m_rangeLockSector < fileSectors)
        m_used[m_rangeLockSector] = 1;
    m_committed = m_used;
    for (std::uint32_t s = 0; s < fileSectors && s < fat.size(); ++s) {
        if (fat[s] != FREESECT)
            m_committed[s] = 1;
    }
    m_committedEnd = fileSectors;
    while (m_committedEnd > 0 && !m_committed[m_committedEnd - 1])
        --m_committedEnd;
}

// ---------------------------------------------------------------------------------------
// A stream change, all or nothing.

class CompoundFile::StreamChange
{
public:
    StreamChange(CompoundFile &f, std::uint32_t id)
        : m_f(f), m_outer(f.m_change), m_id(id), m_size(f.m_entries[id].size), m_sectorCount(f.m_sectorCount),
          m_hint(f.m_hint), m_miniCount(f.m_miniUsed.size()), m_miniHint(f.m_miniHint), m_dirty(f.m_dirty)
    {
        m_f.m_change = this;
    }
    ~StreamChange() { m_f.m_change = m_outer; }
    StreamChange(const StreamChange &) = delete;
    StreamChange &operator=(const StreamChange &) = delete;

    // The change's result; a failed change is taken back first, one that succeeded gives back
    // the sectors it freed.
    HRESULT Finish(HRESULT hr)
    {
        if (FAILED(hr))
            TakeBack();
        else
            Release();
        return hr;
    }

    // A sector or mini sector the change frees stays taken until the change ends: taken back,
    // the change finds the bytes of every sector it freed as they were, since it wrote none of
    // them (a cut into the mini stream gives back sectors its growth would otherwise take).
    void Hold(std::uint32_t sector) { m_held.push_back(sector); }
    void HoldMini(std::uint32_t m) { m_heldMini.push_back(m); }

    // Keeps the stream's bytes from offset on that a write is about to replace.
    HRESULT KeepBytes(std::uint64_t offset, std::size_t count)
    {
        m_keptOffset = offset;
        m_kept.resize(count);
        std::uint32_t got = 0;
        const HRESULT hr = m_f.ReadAt(m_id, offset, m_kept.data(), std::uint32_t(count), got);
        if (FAILED(hr))
            m_kept.clear();
        return hr;
    }

    enum class Step : std::uint8_t { Alloc, Free, MiniAlloc, MiniFree };
    void Note(Step step, std::uint32_t sector) { m_steps.emplace_back(step, sector); }

    // A chain the change touches: its length before the change, and the values it had at the
    // places the change replaced or removed (a place may be noted more than once: the first
    // note holds the value from before the change).
    struct ChainMark {
        std::vector<std::uint32_t> *chain;
        std::size_t size;
        std::vector<std::pair<std::size_t, std::uint32_t>> first;
    };
    ChainMark &Mark(std::vector<std::uint32_t> &chain)
    {
        for (ChainMark &mark : m_chains) {
            if (mark.chain == &chain)
                return mark;
        }
        return m_chains.emplace_back(ChainMark{&chain, chain.size(), {}});
    }

private:
    void Release()
    {
        if (m_outer) {
            m_outer->m_held.insert(m_outer->m_held.end(), m_held.begin(), m_held.end());
            m_outer->m_heldMini.insert(m_outer->m_heldMini.end(), m_heldMini.begin(), m_heldMini.end());
            return;
        }
        for (const std::uint32_t s : m_held) {
            m_f.m_used[s] = 0;
            if (!m_f.m_committed[s] && s < m_f.m_hint)
                m_f.m_hint = s;
        }
        for (const std::uint32_t m : m_heldMini) {
            m_f.m_miniUsed[m] = 0;
            m_f.m_miniHint = std::min(m_f.m_miniHint, m);
        }
    }

    // Sectors the change freed were never marked free (Hold), so its Free steps find them taken.
    void TakeBack()
    {
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
            const auto [step, n] = *it;
            switch (step) {
            case Step::Alloc:
                m_f.m_used[n] = 0;
                break;
            case Step::Free:
                m_f.m_used[n] = 1;
                break;
            case Step::MiniAlloc:
                m_f.m_miniUsed[n] = 0;
                break;
            case Step::MiniFree:
                m_f.m_miniUsed[n] = 1;
                break;
            }
        }
        // Sectors added at the end of the file (the range-lock sector among them) go again.
        m_f.m_used.resize(m_sectorCount);
        m_f.m_committed.resize(m_sectorCount);
        m_f.m_sectorCount = m_sectorCount;
        m_f.m_hint = m_hint;
        m_f.m_miniUsed.resize(m_miniCount);
        m_f.m_miniHint = m_miniHint;
        for (auto mark = m_chains.rbegin(); mark != m_chains.rend(); ++mark) {
            mark->chain->resize(mark->size);
            for (auto place = mark->first.rbegin(); place != mark->first.rend(); ++place)
                (*mark->chain)[place->first] = place->second;
        }
        m_f.m_entries[m_id].size = m_size;
        m_f.m_dirty = m_dirty;
        if (!m_kept.empty())
            m_f.PutBackBytes(m_f.m_entries[m_id], m_keptOffset, m_kept);
    }

    CompoundFile &m_f;
    StreamChange *m_outer;
    std::uint32_t m_id;
    std::uint64_t m_size;
    std::uint32_t m_sectorCount;
    std::uint32_t m_hint;
    std::size_t m_miniCount;
    std::uint32_t m_miniHint;
    bool m_dirty;
    std::vector<std::pair<Step, std::uint32_t>> m_steps;
    std::vector<std::uint32_t> m_held;
    std::vector<std::uint32_t> m_heldMini;
    std::vector<ChainMark> m_chains;
    std::uint64_t m_keptOffset = 0;
    std::vector<std::uint8_t> m_kept;
};

void CompoundFile::NoteChainSize(std::vector<std::uint32_t> &chain)
{
    if (m_change)
        m_change->Mark(chain);
}

void CompoundFile::NoteChainPlace(std::vector<std::uint32_t> &chain, std::size_t i)
{
    if (!m_change)
        return;
    StreamChange::ChainMark &mark = m_change->Mark(chain);
    if (i < mark.size)
        mark.first.emplace_back(i, chain[i]);
}

// ---------------------------------------------------------------------------------------
// Allocation and stream data.

HRESULT CompoundFile::AllocSector(std::uint32_t &s)
{
    for (std::uint32_t i = m_hint; i < m_sectorCount; ++i) {
        if (!m_used[i] && !m_committed[i]) {
            m_used[i] = 1;
            m_hint = i + 1;
            s = i;
            if (m_change)
                m_change->Note(StreamChange::Step::Alloc, s);
            return S_OK;
        }
    }
    m_hint = m_sectorCount;
    if (m_sectorCount == m_rangeLockSector) {
        // The sector holding the byte-range locks of other implementations belongs to no chain.
        m_used.push_back(1);
        m_committed.push_back(0);
        ++m_sectorCount;
    }
    if (m_sectorCount >= MAXREGSECT - 1)
        return STG_E_MEDIUMFULL;
    s = m_sectorCount++;
    m_used.push_back(1);
    m_committed.push_back(0);
    m_hint = m_sectorCount;
    if (m_change)
        m_change->Note(StreamChange::Step::Alloc, s);
    return S_OK;
}

void CompoundFile::FreeSector(std::uint32_t s)
{
    if (m_change) {
        m_change->Note(StreamChange::Step::Free, s);
        m_change->Hold(s);
        return;
    }
    // A commit's sectors given back stay taken until it ends as well: adopting the new state
    // frees them, a failed commit puts the old map back.
    if (m_committing)
        return;
    m_used[s] = 0;
    if (!m_committed[s] && s < m_hint)
        m_hint = s;
}

HRESULT CompoundFile::ResizeRegular(std::vector<std::uint32_t> &chain, std::size_t count)
{
    while (chain.size() > count) {
        NoteChainPlace(chain, chain.size() - 1);
        FreeSector(chain.back());
        chain.pop_back();
    }
    if (chain.size() < count) {
        NoteChainSize(chain);
        chain.reserve(count);
    }
    std::vector<std::uint8_t> zeros;
    while (chain.size() < count) {
        std::uint32_t s = 0;
        const HRESULT hr = AllocSector(s);
        if (FAILED(hr))
            return hr;
        chain.push_back(s);
        // A reused sector still holds old bytes; past the end of the file it reads as zeros.
        if (SectorOffset(s) < m_physicalSize) {
            if (zeros.empty())
                zeros.assign(m_sectorSize, 0);
            const HRESULT w = WriteBytes(SectorOffset(s), zeros.data(), zeros.size(), false);
            if (FAILED(w))
                return w;
        }
    }
    return S_OK;
}

namespace {

// Walks the bytes offset .. offset + count of a stream whose sectors (of sectorSize bytes) are
// chain, one run of physically consecutive sectors at a time, so that each run is one read or
// write of the file. prepare(sector, bytes used in it) sees every sector before it joins a run
// and may replace it (copy on write); move(first sector, offset in it, position in the
// caller's buffer, bytes) reads or writes the run. A chain that ends before the range does is
// STG_E_DOCFILECORRUPT.
template <class Chain, class Prepare, class Move>
HRESULT ForEachSectorRun(Chain &chain, std::uint64_t offset, std::size_t count, std::uint32_t sectorSize,
                         Prepare &&prepare, Move &&move)
{
    std::size_t done = 0;
    while (done < count) {
        const std::size_t k = std::size_t(offset / sectorSize);
        const std::uint32_t inner = std::uint32_t(offset % sectorSize);
        if (k >= chain.size())
            return STG_E_DOCFILECORRUPT;
        std::size_t sectors = 0;
        std::uint32_t first = 0;
        std::size_t bytes = 0;
        while (done + bytes < count && k + sectors < chain.size()) {
            const std::uint32_t in = sectors == 0 ? inner : 0;
            const std::size_t piece = std::min<std::size_t>(sectorSize - in, count - done - bytes);
            const HRESULT hr = prepare(chain[k + sectors], piece);
            if (FAILED(hr))
                return hr;
            const std::uint32_t sector = chain[k + sectors];
            if (sectors == 0)
                first = sector;
            else if (sector != first + sectors)
                break;
            bytes += piece;
            ++sectors;
        }
        const HRESULT hr = move(first, inner, done, bytes);
        if (FAILED(hr))
            return hr;
        done += bytes;
        offset += bytes;
    }
    return S_OK;
}

HRESULT NothingToPrepare(std::uint32_t, std::size_t)
{
    return S_OK;
}

} // namespace

// The kept bytes go back into the sectors the restored chain names, a sector at a time; a
// sector of the committed state still holds them.
void CompoundFile::PutBackBytes(const Entry &e, std::uint64_t offset, const std::vector<std::uint8_t> &bytes)
{
    const std::uint8_t *data = bytes.data();
    const auto regular = [&](const std::vector<std::uint32_t> &chain, std::uint64_t from, const std::uint8_t *p,
                             std::size_t count) {
        return ForEachSectorRun(chain, from, count, m_sectorSize, NothingToPrepare,
                                [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t n) {
                                    for (std::size_t done = 0; done < n;) {
                                        const std::uint64_t pos = std::uint64_t(inner) + done;
                                        const std::uint32_t s = first + std::uint32_t(pos >> m_shift);
                                        const std::size_t piece =
                                            std::min<std::size_t>(n - done, m_sectorSize - std::size_t(pos % m_sectorSize));
                                        if (!m_committed[s])
                                            PutBackAt(SectorOffset(first) + pos, p + at + done, piece);
                                        done += piece;
                                    }
                                    return S_OK;
                                });
    };
    if (e.size >= MiniStreamCutoff) {
        (void)regular(e.chain, offset, data, bytes.size());
        return;
    }
    (void)ForEachSectorRun(e.chain, offset, bytes.size(), MiniSectorSize, NothingToPrepare,
                           [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t n) {
                               return regular(m_entries[0].chain, std::uint64_t(first) * MiniSectorSize + inner,
                                              data + at, n);
                           });
}

// Bytes go back where the write buffer holds them into it, elsewhere into the file (where they
// went before the change failed).
void CompoundFile::PutBackAt(std::uint64_t fileOffset, const std::uint8_t *p, std::size_t count)
{
    const std::uint64_t end = fileOffset + count;
    if (m_pending.empty()) {
        (void)WriteThrough(fileOffset, p, count);
        return;
    }
    const std::uint64_t pendingEnd = m_pendingOffset + m_pending.size();
    const std::uint64_t from = std::max(fileOffset, m_pendingOffset);
    const std::uint64_t to = std::min(end, pendingEnd);
    if (from < to)
        std::memcpy(m_pending.data() + (from - m_pendingOffset), p + (from - fileOffset), std::size_t(to - from));
    if (fileOffset < m_pendingOffset)
        (void)WriteThrough(fileOffset, p, std::size_t(std::min(end, m_pendingOffset) - fileOffset));
    if (end > pendingEnd) {
        const std::uint64_t start = std::max(fileOffset, pendingEnd);
        (void)WriteThrough(start, p + (start - fileOffset), std::size_t(end - start));
    }
}

HRESULT CompoundFile::WriteRegular(std::vector<std::uint32_t> &chain, std::uint64_t offset, const std::uint8_t *data,
                                   std::size_t count)
{
    std::vector<std::uint8_t> copy;
    const auto makeWritable = [&](std::uint32_t &s, std::size_t piece) -> HRESULT {
        if (!m_committed[s])
            return S_OK;
        NoteChainPlace(chain, std::size_t(&s - chain.data()));
        // Copy on write: the committed state keeps the old sector.
        std::uint32_t n = 0;
        HRESULT hr = AllocSector(n);
        if (FAILED(hr))
            return hr;
        if (piece < m_sectorSize) {
            copy.resize(m_sectorSize);
            hr = ReadBytes(SectorOffset(s), copy.data(), copy.size());
            if (SUCCEEDED(hr))
                hr = WriteBytes(SectorOffset(n), copy.data(), copy.size(), false);
            if (FAILED(hr))
                return hr;
        }
        FreeSector(s);
        s = n;
        return S_OK;
    };
    return ForEachSectorRun(chain, offset, count, m_sectorSize, makeWritable,
                            [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t bytes) {
                                return WriteBytes(SectorOffset(first) + inner, data + at, bytes, false);
                            });
}

HRESULT CompoundFile::ReadRegular(const std::vector<std::uint32_t> &chain, std::uint64_t offset, std::uint8_t *data,
                                  std::size_t count) const
{
    return ForEachSectorRun(chain, offset, count, m_sectorSize, NothingToPrepare,
                            [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t bytes) {
                                return ReadBytes(SectorOffset(first) + inner, data + at, bytes);
                            });
}

HRESULT CompoundFile::AllocMini(std::uint32_t &m)
{
    for (std::uint32_t i = m_miniHint; i < m_miniUsed.size(); ++i) {
        if (!m_miniUsed[i]) {
            m_miniUsed[i] = 1;
            m_miniHint = i + 1;
            m = i;
            if (m_change)
                m_change->Note(StreamChange::Step::MiniAlloc, m);
            return S_OK;
        }
    }
    m = std::uint32_t(m_miniUsed.size());
    m_miniUsed.push_back(1);
    m_miniHint = m + 1;
    if (m_change)
        m_change->Note(StreamChange::Step::MiniAlloc, m);
    Entry &root = m_entries[0];
    const std::size_t need = std::size_t(CeilDiv(std::uint64_t(m_miniUsed.size()) * MiniSectorSize, m_sectorSize));
    if (root.chain.size() < need)
        return ResizeRegular(root.chain, need);
    return S_OK;
}

HRESULT CompoundFile::ResizeMini(std::vector<std::uint32_t> &chain, std::size_t count)
{
    while (chain.size() > count) {
        NoteChainPlace(chain, chain.size() - 1);
        const std::uint32_t m = chain.back();
        chain.pop_back();
        if (m_change) {
            m_change->Note(StreamChange::Step::MiniFree, m);
            m_change->HoldMini(m);
            continue;
        }
        m_miniUsed[m] = 0;
        m_miniHint = std::min(m_miniHint, m);
    }
    static const std::uint8_t zeros[MiniSectorSize] = {};
    if (chain.size() < count)
        NoteChainSize(chain);
    while (chain.size() < count) {
        std::uint32_t m = 0;
        HRESULT hr = AllocMini(m);
        if (FAILED(hr))
            return hr;
        chain.push_back(m);
        hr = WriteRegular(m_entries[0].chain, std::uint64_t(m) * MiniSectorSize, zeros, MiniSectorSize);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CompoundFile::WriteMini(const std::vector<std::uint32_t> &chain, std::uint64_t offset,
                                const std::uint8_t *data, std::size_t count)
{
    return ForEachSectorRun(chain, offset, count, MiniSectorSize, NothingToPrepare,
                            [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t bytes) {
                                return WriteRegular(m_entries[0].chain, std::uint64_t(first) * MiniSectorSize + inner,
                                                    data + at, bytes);
                            });
}

HRESULT CompoundFile::ReadMini(const std::vector<std::uint32_t> &chain, std::uint64_t offset, std::uint8_t *data,
                               std::size_t count) const
{
    return ForEachSectorRun(chain, offset, count, MiniSectorSize, NothingToPrepare,
                            [&](std::uint32_t first, std::uint32_t inner, std::size_t at, std::size_t bytes) {
                                return ReadRegular(m_entries[0].chain, std::uint64_t(first) * MiniSectorSize + inner,
                                                   data + at, bytes);
                            });
}

HRESULT CompoundFile::ResizeStream(Entry &e, std::uint64_t size)
{
    if (m_version == 3 && size > V3MaxStreamSize)
        return STG_E_MEDIUMFULL;
    if (size > std::uint64_t(MAXREGSECT) * m_sectorSize)
        return STG_E_MEDIUMFULL;
    const bool wasMini = e.size < MiniStreamCutoff;
    const bool willBeMini = size < MiniStreamCutoff;
    HRESULT hr = S_OK;
    if (wasMini == willBeMini) {
        hr = willBeMini ? ResizeMini(e.chain, std::size_t(CeilDiv(size, MiniSectorSize)))
                        : ResizeRegular(e.chain, std::size_t(CeilDiv(size, m_sectorSize)));
    } else {
        // The stream crosses the cutoff: its kept bytes (fewer than the cutoff) move.
        std::vector<std::uint8_t> keep(std::size_t(std::min(e.size, size)));
        hr = wasMini ? ReadMini(e.chain, 0, keep.data(), keep.size())
                     : ReadRegular(e.chain, 0, keep.data(), keep.size());
        if (FAILED(hr))
            return hr;
        // The old sectors are given back first, but stay taken until the change ends, so the
        // new ones are never among them; a move that fails part-way is taken back with them,
        // its old bytes untouched (StreamChange).
        if (wasMini) {
            ResizeMini(e.chain, 0);
            hr = ResizeRegular(e.chain, std::size_t(CeilDiv(size, m_sectorSize)));
            if (SUCCEEDED(hr))
                hr = WriteRegular(e.chain, 0, keep.data(), keep.size());
        } else {
            ResizeRegular(e.chain, 0);
            hr = ResizeMini(e.chain, std::size_t(CeilDiv(size, MiniSectorSize)));
            if (SUCCEEDED(hr))
                hr = WriteMini(e.chain, 0, keep.data(), keep.size());
        }
    }
    if (FAILED(hr))
        return hr;
    e.size = size;
    m_dirty = true;
    return S_OK;
}

HRESULT CompoundFile::ReadAt(std::uint32_t id, std::uint64_t offset, void *buffer, std::uint32_t count,
                             std::uint32_t &got)
{
    got = 0;
    const Entry &e = m_entries[id];
    if (offset >= e.size || count == 0)
        return S_OK;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(count, e.size - offset));
    auto *p = static_cast<std::uint8_t *>(buffer);
    const HRESULT hr = e.size < MiniStreamCutoff ? ReadMini(e.chain, offset, p, n) : ReadRegular(e.chain, offset, p, n);
    if (FAILED(hr))
        return hr;
    got = std::uint32_t(n);
    return S_OK;
}

// Whether the bytes from .. to of a regular stream all lie in sectors of the committed state.
// Such sectors are never written (a write copies them first), so a change taken back finds its
// old bytes still there: a whole stream rewritten after a commit need not keep a copy of them.
bool CompoundFile::InCommittedSectors(const Entry &e, std::uint64_t from, std::uint64_t to) const
{
    if (e.size < MiniStreamCutoff || from >= to)
        return false;
    const std::uint64_t last = (to - 1) >> m_shift;
    if (last >= e.chain.size())
        return false;
    for (std::uint64_t k = from >> m_shift; k <= last; ++k) {
        if (!m_committed[e.chain[std::size_t(k)]])
            return false;
    }
    return true;
}

HRESULT CompoundFile::WriteAt(std::uint32_t id, std::uint64_t offset, const void *buffer, std::uint32_t count)
{
    if (count == 0)
        return S_OK;
    StreamChange change(*this, id);
    Entry &e = m_entries[id];
    HRESULT hr = S_OK;
    // Bytes the write replaces (not those it appends) are kept, for a write that fails part-way.
    // A write within one sector (of the kind the stream will have) reaches the write buffer in
    // one piece, which is taken whole or not at all: a field rewritten in place costs nothing.
    const std::uint64_t unit = std::max<std::uint64_t>(e.size, offset + count) < MiniStreamCutoff ? MiniSectorSize
                                                                                                  : m_sectorSize;
    if (offset < e.size && offset / unit != (offset + count - 1) / unit
        && !InCommittedSectors(e, offset, std::min<std::uint64_t>(offset + count, e.size)))
        hr = change.KeepBytes(offset, std::size_t(std::min<std::uint64_t>(offset + count, e.size) - offset));
    if (SUCCEEDED(hr) && offset + count > e.size)
        hr = ResizeStream(e, offset + count);
    if (SUCCEEDED(hr)) {
        m_dirty = true;
        const auto *p = static_cast<const std::uint8_t *>(buffer);
        hr = e.size < MiniStreamCutoff ? WriteMini(e.chain, offset, p, count) : WriteRegular(e.chain, offset, p, count);
    }
    return change.Finish(hr);
}

HRESULT CompoundFile::SetSize(std::uint32_t id, std::uint64_t size)
{
    Entry &e = m_entries[id];
    if (size == e.size)
        return S_OK;
    StreamChange change(*this, id);
    return change.Finish(ResizeStream(e, size));
}

// ---------------------------------------------------------------------------------------
// The tables of a commit.

// Trailing free mini sectors leave the mini stream.
HRESULT CompoundFile::TrimMiniStream()
{
    while (!m_miniUsed.empty() && !m_miniUsed.back())
        m_miniUsed.pop_back();
    m_miniHint = std::min<std::uint32_t>(m_miniHint, std::uint32_t(m_miniUsed.size()));
    return ResizeRegular(m_entries[0].chain,
                         std::size_t(CeilDiv(std::uint64_t(m_miniUsed.size()) * MiniSectorSize, m_sectorSize)));
}

HRESULT CompoundFile::StageMiniFat(std::vector<std::uint32_t> &miniFat, StagedWrites &writes)
{
    const std::uint32_t perSector = m_sectorSize / 4;
    miniFat.assign(std::size_t(CeilDiv(m_miniUsed.size(), perSector)) * perSector, FREESECT);
    for (const Entry &e : m_entries) {
        if (e.type == TypeStream && e.size < MiniStreamCutoff)
            LinkChain(miniFat, e.chain);
    }
    HRESULT hr = ResizeRegular(m_miniFatChain, miniFat.size() / perSector);
    if (FAILED(hr))
        return hr;
    for (std::size_t i = 0; i < m_miniFatChain.size(); ++i) {
        const std::uint32_t *now = miniFat.data() + i * perSector;
        bool moved = false;
        hr = PlaceTableSector(m_miniFatChain, i, miniFat, m_cMiniFat, moved);
        if (FAILED(hr))
            return hr;
        if (!m_committed[m_miniFatChain[i]]) {
            std::vector<std::uint8_t> bytes(m_sectorSize);
            for (std::uint32_t k = 0; k < perSector; ++k)
                Put32(bytes.data() + 4 * k, now[k]);
            writes.push_back({SectorOffset(m_miniFatChain[i]), std::move(bytes)});
        }
    }
    return S_OK;
}

// FAT and DIFAT, until placing their own sectors changes nothing more.
HRESULT CompoundFile::PlaceFatAndDifat(std::vector<std::uint32_t> &fat, std::vector<std::uint32_t> &difat)
{
    const std::uint32_t perSector = m_sectorSize / 4;
    HRESULT hr = S_OK;
    for (;;) {
        const std::size_t needFat = std::size_t(CeilDiv(m_sectorCount, perSector));
        if (m_fatSectors.size() < std::max<std::size_t>(needFat, 1)) {
            std::uint32_t s = 0;
            hr = AllocSector(s);
            if (FAILED(hr))
                return hr;
            m_fatSectors.push_back(s);
            continue;
        }
        const std::size_t needDifat = m_fatSectors.size() > HeaderDifatCount
                                          ? std::size_t(CeilDiv(m_fatSectors.size() - HeaderDifatCount, perSector - 1))
                                          : 0;
        if (m_difatSectors.size() < needDifat) {
            std::uint32_t s = 0;
            hr = AllocSector(s);
            if (FAILED(hr))
                return hr;
            m_difatSectors.push_back(s);
            continue;
        }
        if (m_difatSectors.size() > needDifat) {
            FreeSector(m_difatSectors.back());
            m_difatSectors.pop_back();
            continue;
        }
        BuildFat(fat);
        BuildDifat(difat);

        bool movedAny = false;
        for (auto [sectors, now, committed] :
             {std::tie(m_fatSectors, fat, m_cFat), std::tie(m_difatSectors, difat, m_cDifat)}) {
            for (std::size_t i = 0; i < sectors.size(); ++i) {
                bool moved = false;
                hr = PlaceTableSector(sectors, i, now, committed, moved);
                if (FAILED(hr))
                    return hr;
                movedAny = movedAny || moved;
            }
        }
        if (!movedAny)
            break;
    }
    return S_OK;
}

// The FAT of the working state: every chain linked, the FAT's and the DIFAT's own sectors marked.
void CompoundFile::BuildFat(std::vector<std::uint32_t> &fat) const
{
    const std::uint32_t perSector = m_sectorSize / 4;
    fat.assign(m_fatSectors.size() * perSector, FREESECT);
    for (const Entry &e : m_entries) {
        if (e.type == TypeRoot || (e.type == TypeStream && e.size >= MiniStreamCutoff))
            LinkChain(fat, e.chain);
    }
    LinkChain(fat, m_dirChain);
    LinkChain(fat, m_miniFatChain);
    for (std::uint32_t s : m_fatSectors)
        fat[s] = FATSECT;
    for (std::uint32_t s : m_difatSectors)
        fat[s] = DIFSECT;
    if (m_rangeLockSector < m_sectorCount)
        fat[m_rangeLockSector] = ENDOFCHAIN;
}

// The DIFAT sectors: the FAT sectors past the header's, each DIFAT sector ending in the next one.
void CompoundFile::BuildDifat(std::vector<std::uint32_t> &difat) const
{
    const std::uint32_t perSector = m_sectorSize / 4;
    difat.assign(m_difatSectors.size() * perSector, FREESECT);
    for (std::size_t i = HeaderDifatCount; i < m_fatSectors.size(); ++i) {
        const std::size_t j = i - HeaderDifatCount;
        difat[(j / (perSector - 1)) * perSector + j % (perSector - 1)] = m_fatSectors[i];
    }
    for (std::size_t j = 0; j < m_difatSectors.size(); ++j)
        difat[j * perSector + perSector - 1] = j + 1 < m_difatSectors.size() ? m_difatSectors[j + 1] : ENDOFCHAIN;
}

// The sectors of a table at fresh locations, to be written: the others hold its bytes already.
void CompoundFile::StageTableSectors(const std::vector<std::uint32_t> &where, const std::vector<std::uint32_t> &table,
                                     StagedWrites &writes) const
{
    const std::uint32_t perSector = m_sectorSize / 4;
    for (std::size_t i = 0; i < where.size(); ++i) {
        if (m_committed[where[i]])
            continue;
        std::vector<std::uint8_t> bytes(m_sectorSize);
        for (std::uint32_t k = 0; k < perSector; ++k)
            Put32(bytes.data() + 4 * k, table[i * perSector + k]);
        writes.push_back({SectorOffset(where[i]), std::move(bytes)});
    }
}

// The header of the state being committed: written last, in one 512-byte write.
void CompoundFile::EncodeHeader(std::uint8_t (&h)[512]) const
{
    std::memcpy(h, Signature, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, std::uint16_t(m_version));
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, std::uint16_t(m_shift));
    Put16(h + 32, 6);
    Put32(h + 40, m_version == 4 ? std::uint32_t(m_dirChain.size()) : 0);
    Put32(h + 44, std::uint32_t(m_fatSectors.size()));
    Put32(h + 48, m_dirChain.empty() ? ENDOFCHAIN : m_dirChain[0]);
    Put32(h + 56, MiniStreamCutoff);
    Put32(h + 60, m_miniFatChain.empty() ? ENDOFCHAIN : m_miniFatChain[0]);
    Put32(h + 64, std::uint32_t(m_miniFatChain.size()));
    Put32(h + 68, m_difatSectors.empty() ? ENDOFCHAIN : m_difatSectors[0]);
    Put32(h + 72, std::uint32_t(m_difatSectors.size()));
    for (std::uint32_t i = 0; i < HeaderDifatCount; ++i)
        Put32(h + 76 + 4 * i, i < m_fatSectors.size() ? m_fatSectors[i] : FREESECT);
}

} // namespace qv::cfb
