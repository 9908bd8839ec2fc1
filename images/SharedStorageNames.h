#pragma once
// Image ids that would name one storage in the job file.

#include <QString>

#include <cstddef>
#include <functional>

// The index of the first of count ids (idAt(0), idAt(1), ...) that names the same storage as an id
// before it (the job file compares element names without letter case), or count when none does.
// An image's bitmaps are kept in a storage named after its id, so two such ids would share one
// image's pixels. The ids go in order into an open-addressing table of their hashes as element
// names, one look at each id and one probe of the table (a sort or a tree of the texts read the
// scattered records' ids many times over); equal hashes are settled by comparing the names.
std::size_t FirstSharedStorageName(std::size_t count, const std::function<const QString &(std::size_t)> &idAt);
