#pragma once
// Image ids that would name one storage in the job file.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The index of the first of count ids (idAt(0), idAt(1), ...) that names the same storage as an id
// before it (the job file compares element names without letter case), or count when none does.
// An image's bitmaps are kept in a storage named after its id, so two such ids would share one
// image's pixels. Each id is looked at once, for its hash as an element name (a sort or a tree of
// the texts would read the scattered records' ids many times over); the hashes go by their top
// bits into buckets, each bucket's into an open-addressing table small enough for the cache, and
// equal hashes are settled by comparing the names.
std::size_t FirstSharedStorageName(std::size_t count, const std::function<const QString &(std::size_t)> &idAt);
// The same, the ids' hashes as element names (HashElementName) taken already: hashes[i] is idAt(i)'s.
std::size_t FirstSharedStorageName(const std::vector<std::uint64_t> &hashes,
                                   const std::function<const QString &(std::size_t)> &idAt);
