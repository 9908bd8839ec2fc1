#pragma once
// Checks the collection readers share. Counts come from the file, so a damaged record can
// claim any number of entries: a count that the bytes left cannot hold is refused before
// anything is read or reserved, and an entry that repeats one already read is refused,
// since it would put a list out of step with its index.
#include "common/Archive.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace records {

// Smallest stored id: the version word and an empty text's one-byte length.
constexpr std::uint64_t MinIdBytes = 3;

// Throws EndOfFile when count entries of at least minEntryBytes each cannot fit in what is
// left of the archive (when the archive can tell).
inline void CheckCountFits(jvq::Archive &ar, std::int64_t count, std::uint64_t minEntryBytes)
{
    // Every count is written from a list's size; a negative one is damage, not an empty list.
    if (count < 0)
        throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile);
    if (count == 0)
        return;
    const auto left = ar.BytesLeft();
    if (left && std::uint64_t(count) * minEntryBytes > *left)
        throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile);
}

// How many records to make room for ahead of reading count of them (after CheckCountFits):
// all of them when the archive knows its size, so the count was checked against it; else only
// a few, so that a damaged count allocates nothing large before the read fails.
inline std::size_t RoomFor(const jvq::Archive &ar, std::int64_t count)
{
    if (count <= 0)
        return 0;
    return ar.BytesLeft() ? std::size_t(count) : std::size_t(std::min<std::int64_t>(count, 64));
}

[[noreturn]] inline void ThrowBadIndex(const char *unit, int line)
{
    throw jvq::TArchiveException(jvq::TArchiveException::BadIndex, unit, line);
}

} // namespace records
