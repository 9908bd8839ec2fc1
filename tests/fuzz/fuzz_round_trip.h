#pragma once
// What the round-trip fuzz targets share: a failed check ends the run for the fuzzer to see,
// and a record that reads is written and read back for the target to compare.
#include "common/Archive.h"
#include "common/MyException.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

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

/// The whole of a round-trip target's entry: the first byte picks what the rest is read as
/// (run(bytes, which)). The errors a reader throws on damaged data end the input quietly:
/// the archive's, the program's and COM errors, and with streamErrors the archive streams'
/// runtime errors too; anything else reaches the fuzzer.
template <class Run>
int RunPickedInput(const std::uint8_t *data, std::size_t size, Run &&run, bool streamErrors = false)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        run(bytes, data[0]);
    } catch (const jvq::TArchiveException &) {
    } catch (const CMyException &) {
    } catch (const ComError &) {
    } catch (const std::runtime_error &) {
        if (!streamErrors)
            throw;
    }
    return 0;
}

} // namespace fuzzsupport
