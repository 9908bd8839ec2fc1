#pragma once
// The archive over a stream of a compound file (platform/storage): the form in which every
// part of a job, template or print-job file reads and writes its records.
//
// Made on the stack around one read or write of a record group; holds one reference to the
// stream. Not shared between threads.

#include "common/Archive.h"
#include "platform/storage/Storage.h"

#include <memory>

namespace jvq {

class TArchiveStream : public Archive {
public:
    // An archive with no stream: Read and Write throw std::invalid_argument
    // "Archive Uninitialized"; Seek, SetLength and Clone raise ComError E_POINTER.
    TArchiveStream() = default;
    explicit TArchiveStream(std::shared_ptr<IStream> stream);

    // A failing stream call throws std::runtime_error (see ThrowArchiveStreamError).
    // A short read is not an error here; the typed reads turn it into EndOfFile.
    std::uint32_t Read(void *buffer, std::uint32_t count) override;
    std::uint32_t Write(const void *buffer, std::uint32_t count) override;
    bool IsReadWrite() const override { return true; }
    // The offset is sign-extended to 64 bits; returns the low 32 bits of the new position.
    std::int32_t Seek(std::int32_t offset, std::int32_t origin) override;
    bool IsStream() const override { return true; }
    // Sets the stream's size; returns length.
    std::int64_t SetLength(std::uint32_t length) override;
    bool CanClone() const override { return true; }
    // A stream archive over the stream's clone (its own position).
    std::unique_ptr<Archive> Clone() override;
    std::optional<std::uint64_t> BytesLeft() const override;

    const std::shared_ptr<IStream> &Stream() const { return m_stream; }

private:
    std::shared_ptr<IStream> m_stream;
};

// A record stream read from its start through a window of memory, refilled as the parse moves
// on: records of many small fields are parsed from memory (each field is not a call into the
// compound file), and a list of many megabytes costs the window, not its whole size, while the
// records it makes are built. A failing read throws as TArchiveStream does; writing is refused
// (std::logic_error "Archive Read Only"). BytesLeft counts from the stream's size.
//
// The window is the reader's own, freed when it ends: a job's open makes its records where its
// windows were, and the last window is alive at the open's peak, so it is kept small (a read
// call per 256 KiB is still few calls for the largest streams).
class TArchiveStreamReader final : public Archive {
public:
    static constexpr std::uint32_t DefaultWindow = 1u << 18;

    explicit TArchiveStreamReader(std::shared_ptr<IStream> stream, std::uint32_t window = DefaultWindow);
    ~TArchiveStreamReader() override;
    TArchiveStreamReader(const TArchiveStreamReader &) = delete;
    TArchiveStreamReader &operator=(const TArchiveStreamReader &) = delete;

    std::uint32_t Read(void *buffer, std::uint32_t count) override;
    std::uint32_t Write(const void *buffer, std::uint32_t count) override;
    std::optional<std::uint64_t> BytesLeft() const override;

private:
    // The window holds the next bytes of the stream; false at its end.
    bool Refill();

    std::shared_ptr<IStream> m_stream;
    std::uint32_t m_windowSize;
    std::uint8_t *m_window = nullptr;
    std::optional<std::uint64_t> m_size; // the stream's size, when it tells
    std::uint64_t m_windowEnd = 0;       // the stream offset after the window's bytes
};

// A record stream read in one piece: records of many small fields are parsed from memory
// rather than each field being one call into the compound file. The stream is read from its
// start; a failing read throws as TArchiveStream does.
QByteArray ReadWholeStream(const std::shared_ptr<IStream> &stream);
// The bytes of a memory archive written as the whole content of the stream, in one write,
// and the stream cut after them.
void WriteWholeStream(const std::shared_ptr<IStream> &stream, const TArchiveMemory &bytes);

// Room in bytes for the stream's present size and a sixteenth more: a record stream written again
// is usually near its last size, and the archive that builds it then grows without copying what it
// holds over and over.
void ReserveForRewrite(TArchiveMemory &bytes, const std::shared_ptr<IStream> &stream);

// Throws std::runtime_error "ArchiveStream COM Error 0x<code in lower-case hex>", a line
// feed and the system's message text for the code. Callers use it after failed storage calls.
[[noreturn]] void ThrowArchiveStreamError(HRESULT hr);

// The stream's position, and a move to an absolute position; failures throw as above.
std::uint64_t TellStream(IStream &stream);
void SeekStream(IStream &stream, std::uint64_t position);
// The length field of a block that starts with its own 4-byte length at `from` and ends at
// `to`; a block too long for the field raises the COM error STG_E_MEDIUMFULL.
std::uint32_t BlockLengthBetween(std::uint64_t from, std::uint64_t to);

} // namespace jvq
