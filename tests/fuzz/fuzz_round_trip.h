#pragma once
// What the round-trip fuzz targets share: a failed check ends the run for the fuzzer to see,
// and a record that reads is written and read back for the target to compare.
#include "common/Archive.h"

#include <QByteArray>

#include <cstdlib>

namespace fuzzsupport {

inline void Require(bool ok)
{
    if (!ok)
        std::abort();
}

/// Reads `first` from `bytes`, writes it, and reads `second` from what was written; returns
/// the written bytes. Exceptions of a damaged input pass to the caller.
template <class T, class Read, class Write>
QByteArray ReadWriteRead(const QByteArray &bytes, Read read, Write write, T &first, T &second)
{
    jvq::TArchiveMemory in(bytes);
    read(in, first);
    jvq::TArchiveMemory out;
    write(out, first);
    QByteArray written = out.ToByteArray();
    jvq::TArchiveMemory again(written);
    read(again, second);
    return written;
}

} // namespace fuzzsupport
