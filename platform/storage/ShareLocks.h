#pragma once
// Sharing of a compound file: between opens of the file, from this process or another, the
// share locks that each open holds on the file; within one open file, one open object at a
// time of each element (the open tokens, ShareLocks.cpp with CompoundFile's members).

#include "platform/com/HResult.h"

#include <cstdint>

namespace qv::cfb {

// Held by every open object of one element; its existence makes the element "open".
struct OpenToken {
    std::uint32_t id = 0;
    bool reverted = false;
};

// Takes the locks that announce an open of mode on fd (its access and what it denies), then
// checks them against every other open of the file: STG_E_LOCKVIOLATION when one conflicts.
// A file system without these locks shares without checks (S_OK).
HRESULT ApplyShareLocks(int fd, std::uint32_t mode);

} // namespace qv::cfb
