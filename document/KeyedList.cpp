#include "document/KeyedList.h"

std::uint64_t NextKeyedListStamp()
{
    // Lists are filled on the worker threads of an open as well.
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
