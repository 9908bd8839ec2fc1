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

/// Reads `bytes`, writes what read, reads that and writes it again: both writes must give the
/// same bytes (comparing bytes keeps values such as a stored NaN from counting as a
/// difference). Then hands the first read's record to check.
template <class T, class Read, class Write, class Check>
void RequireStableWrite(const QByteArray &bytes, Read read, Write write, Check check)
{
    T first;
    T second;
    const QByteArray written = ReadWriteRead(bytes, read, write, first, second);
    jvq::TArchiveMemory out2;
    write(out2, second);
    Require(written == out2.ToByteArray());
    check(first);
}

template <class T, class Read, class Write>
void RequireStableWrite(const QByteArray &bytes, Read read, Write write)
{
    RequireStableWrite<T>(bytes, read, write, [](const T &) {});
}

/// The whole of a round-trip target's entry: run(bytes). The errors a reader throws on
/// damaged data end the input quietly: the archive's, the program's and COM errors, and with
/// streamErrors the archive streams' runtime errors too; anything else reaches the fuzzer.
template <class Run>
int RunInput(const std::uint8_t *data, std::size_t size, Run &&run, bool streamErrors = false)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        run(bytes);
    } catch (const jvq::TArchiveException &) {
    } catch (const CMyException &) {
    } catch (const ComError &) {
    } catch (const std::runtime_error &) {
        if (!streamErrors)
            throw;
    }
    return 0;
}

/// RunInput where the first byte picks what the rest is read as (run(bytes, which)).
template <class Run>
int RunPickedInput(const std::uint8_t *data, std::size_t size, Run &&run, bool streamErrors = false)
{
    if (size < 1)
        return 0;
    return RunInput(
        data + 1, size - 1, [&](const QByteArray &bytes) { run(bytes, data[0]); }, streamErrors);
}

} // namespace fuzzsupport
