#pragma once
// Slots of open-addressed hash tables of any size, not only powers of two: a hash finds its
// home slot by being scaled to the table's size (its high bits decide), and a run of slots
// goes on at the first slot after the last. A table made for a count can then be just as
// large as that count needs.

#include <cstddef>
#include <cstdint>

namespace hashslots {

// The home slot of a 32-bit hash in a table of size slots.
inline std::size_t Home(std::uint32_t hash, std::size_t size)
{
    return std::size_t((std::uint64_t(hash) * size) >> 32);
}

// The home slot of a 64-bit hash in a table of size slots.
inline std::size_t Home(std::uint64_t hash, std::size_t size)
{
    return std::size_t((static_cast<unsigned __int128>(hash) * size) >> 64);
}

// The slot after i in a table of size slots.
inline std::size_t Next(std::size_t i, std::size_t size) { return i + 1 == size ? 0 : i + 1; }

} // namespace hashslots
