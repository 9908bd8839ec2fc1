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

// Removes the entry at slot hole of a table of size slots without leaving a marker: the entries
// behind it in its run move back, so that every entry stays reachable from its home slot.
// occupied(i) says whether slot i holds an entry, homeOf(i) gives that entry's home slot, and
// move(from, to) puts the entry at from into slot to. Returns the slot left over, which the
// caller empties.
template <typename Occupied, typename HomeOf, typename Move>
std::size_t CloseHole(std::size_t hole, std::size_t size, Occupied &&occupied, HomeOf &&homeOf, Move &&move)
{
    for (std::size_t i = Next(hole, size); occupied(i); i = Next(i, size)) {
        // The entry at i may fill the hole unless its home lies cyclically in (hole, i].
        const std::size_t home = homeOf(i);
        const bool homeAfterHole = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (!homeAfterHole) {
            move(i, hole);
            hole = i;
        }
    }
    return hole;
}

} // namespace hashslots
