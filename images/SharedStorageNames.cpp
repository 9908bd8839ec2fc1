#include "images/SharedStorageNames.h"

#include "common/HashSlots.h"
#include "platform/storage/Storage.h"

#include <algorithm>

std::size_t FirstSharedStorageName(std::size_t count, const std::function<const QString &(std::size_t)> &idAt)
{
    std::vector<std::uint64_t> hashes(count);
    for (std::size_t i = 0; i < count; ++i)
        hashes[i] = HashElementName(idAt(i));
    return FirstSharedStorageName(hashes, idAt);
}

std::size_t FirstSharedStorageName(const std::vector<std::uint64_t> &hashes,
                                   const std::function<const QString &(std::size_t)> &idAt)
{
    const std::size_t count = hashes.size();
    if (count < 2)
        return count;
    // The ids go into buckets by the top bits of their hashes, in order, so that each bucket's
    // table of hashes stays in the cache: one table for a list of hundreds of thousands would be
    // megabytes, each probe of it a miss. Ids naming one storage have one hash, so one bucket;
    // the first repeat of the list is the earliest of the buckets' first repeats.
    int bits = 0;
    while (bits < 16 && (count >> bits) > 1024)
        ++bits;
    const std::size_t buckets = std::size_t(1) << bits;
    const auto bucketOf = [bits](std::uint64_t hash) {
        return bits == 0 ? std::size_t(0) : std::size_t(hash >> (64 - bits));
    };
    std::vector<std::uint32_t> starts(buckets + 1, 0);
    for (const std::uint64_t hash : hashes)
        ++starts[bucketOf(hash) + 1];
    std::size_t largest = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        largest = std::max<std::size_t>(largest, starts[b + 1]);
        starts[b + 1] += starts[b];
    }
    std::vector<std::uint32_t> order(count);
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < count; ++i)
            order[next[bucketOf(hashes[i])]++] = std::uint32_t(i);
    }
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t indexPlusOne = 0; // 0: empty
    };
    // Each bucket's table is half full; the hashes of a bucket share their top bits, so a slot is
    // found by the bottom ones.
    std::vector<Slot> table(largest * 2);
    std::size_t first = count;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::uint32_t begin = starts[b], end = starts[b + 1];
        if (end - begin < 2 || order[begin] >= first)
            continue;
        const std::size_t size = std::size_t(end - begin) * 2;
        std::fill_n(table.begin(), size, Slot{});
        for (std::uint32_t at = begin; at < end; ++at) {
            const std::uint32_t i = order[at];
            if (i >= first)
                break;
            const std::uint64_t hash = hashes[i];
            for (std::size_t probe = hashslots::Home(std::uint32_t(hash), size);;
                 probe = hashslots::Next(probe, size)) {
                Slot &slot = table[probe];
                if (slot.indexPlusOne == 0) {
                    slot = Slot{hash, i + 1};
                    break;
                }
                if (slot.hash == hash
                    && CompareElementNames(QStringView(idAt(slot.indexPlusOne - 1)), QStringView(idAt(i))) == 0) {
                    first = i;
                    break;
                }
            }
            if (first == i)
                break;
        }
    }
    return first;
}
