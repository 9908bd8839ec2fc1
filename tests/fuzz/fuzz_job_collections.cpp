// Feeds arbitrary bytes to the readers of the job's collection records (link sets, folders
// and subjects lists, per-folder labels, subject sets, sort orders, the match table, detail
// records), chosen by the first byte. Damaged input may only raise the archive's exception
// or the program's own; whatever reads must write back to bytes that read back equal.
#include "common/Archive.h"
#include "common/MyException.h"
#include "document/FoldersList.h"
#include "document/ItemRelationships.h"
#include "document/ItemsList.h"
#include "document/ItemsSet.h"
#include "document/MatchTable.h"
#include "document/ObjectLinks.h"
#include "document/details/Details.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <cstddef>
#include <cstdint>

namespace {

// Whatever reads is written, read again and written again: both writes must give the same
// bytes.
template <class T, class Read, class Write>
void RoundTrip(const QByteArray &bytes, Read read, Write write)
{
    fuzzsupport::RequireStableWrite<T>(bytes, read, write);
}

void Run(const QByteArray &bytes, std::uint8_t which)
{
    switch (which % 10) {
    case 0:
        RoundTrip<CObjectLinksManyMany>(
            bytes, ReadObjectLinksManyMany,
            static_cast<void (*)(jvq::Archive &, const CObjectLinksManyMany &)>(WriteObjectLinksManyMany));
        break;
    case 1:
        RoundTrip<CObjectLinksOneMany>(
            bytes, ReadObjectLinksOneMany,
            static_cast<void (*)(jvq::Archive &, const CObjectLinksOneMany &)>(WriteObjectLinksOneMany));
        break;
    case 2:
        RoundTrip<CObjectLinksOneOne>(bytes, ReadObjectLinksOneOne, WriteObjectLinksOneOne);
        break;
    case 3:
        RoundTrip<CFoldersList>(bytes, ReadFoldersList, WriteFoldersList);
        break;
    case 4:
        RoundTrip<CItemsList>(bytes, ReadItemsList, WriteItemsList);
        break;
    case 5:
        RoundTrip<CItemRelationships>(bytes, ReadItemRelationships, WriteItemRelationships);
        break;
    case 6:
        RoundTrip<CItemsSet>(bytes, ReadItemsSet, WriteItemsSet);
        break;
    case 7:
        RoundTrip<CItemsSort>(bytes, ReadItemsSort, WriteItemsSort);
        break;
    case 8:
        RoundTrip<CMatchTable>(bytes, ReadMatchTable, WriteMatchTable);
        break;
    default:
        RoundTrip<DETAILS>(bytes, ReadDetails, WriteDetails);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // A COM error is a stored VARIANT the platform cannot hold.
    return fuzzsupport::RunPickedInput(data, size, Run);
}
