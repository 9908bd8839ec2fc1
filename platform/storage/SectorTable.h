#pragma once
// The sector table of a compound file, as loading reads it and committing places it: the
// header's fields, the record of the sectors that loading has found a use for, and the rule
// that moves a changed table sector out of the committed state's way. The table's code is in
// SectorTable.cpp (members of CompoundFile).

#include "platform/storage/CompoundFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace qv::cfb {

// The fields of the file's header that loading goes by, each checked against the file's size.
struct FileHeader {
    std::uint8_t bytes[512]; // as read: the first HeaderDifatCount FAT sectors are listed in it
    std::uint32_t fileSectors = 0; // sectors of the file, the header not counted
    std::uint32_t numFat = 0;
    std::uint32_t firstDir = 0;
    std::uint32_t firstMiniFat = 0;
    std::uint32_t numMiniFat = 0;
    std::uint32_t firstDifat = 0;
    std::uint32_t numDifat = 0;
};

// The sectors that the chains read so far use. Every number taken from the file is checked
// against the file before use; chains are walked with this bitmap of visited sectors, so a
// cycle or two chains sharing a sector is found at once.
struct SectorClaims {
    SectorClaims(std::uint32_t fileSectors, const std::vector<std::uint32_t> &fat)
        : fileSectors(fileSectors), seen(fileSectors, 0), fat(fat)
    {
    }

    // False when s lies outside the file or a chain has it already.
    bool Claim(std::uint32_t s)
    {
        if (s >= fileSectors || seen[s])
            return false;
        seen[s] = 1;
        return true;
    }

    // The chain from start by the FAT into out: want sectors of it (UINT64_MAX: all of them);
    // STG_E_DOCFILECORRUPT when it is shorter, leaves the file or meets a claimed sector.
    HRESULT Walk(std::uint32_t start, std::uint64_t want, std::vector<std::uint32_t> &out)
    {
        out.clear();
        if (want != UINT64_MAX)
            out.reserve(std::size_t(want)); // want is bounded by the file's sectors
        std::uint32_t s = start;
        while (s != ENDOFCHAIN) {
            if (s >= fat.size() || !Claim(s))
                return STG_E_DOCFILECORRUPT;
            if (out.size() < want)
                out.push_back(s);
            s = fat[s];
        }
        if (want != UINT64_MAX && out.size() < want)
            return STG_E_DOCFILECORRUPT;
        return S_OK;
    }

    const std::uint32_t fileSectors;
    std::vector<std::uint8_t> seen;
    // The FAT as stored, once it is read.
    const std::vector<std::uint32_t> &fat;
};

// Sector i of a table's chain must be written when its location is fresh or its part of the table (now)
// differs from the committed table; a changed sector of the committed state moves to a fresh location first.
template <class Table>
HRESULT CompoundFile::PlaceTableSector(std::vector<std::uint32_t> &chain, std::size_t i, const Table &now,
                                       const Table &committed, bool &moved)
{
    const std::size_t perTableSector = m_sectorSize / sizeof(now[0]);
    const bool changed =
        (i + 1) * perTableSector > committed.size()
        || std::memcmp(now.data() + i * perTableSector, committed.data() + i * perTableSector, m_sectorSize) != 0;
    moved = false;
    if (!m_committed[chain[i]])
        return S_OK;
    if (!changed)
        return S_OK;
    std::uint32_t n = 0;
    const HRESULT r = AllocSector(n);
    if (FAILED(r))
        return r;
    FreeSector(chain[i]);
    chain[i] = n;
    moved = true;
    return S_OK;
}

} // namespace qv::cfb
