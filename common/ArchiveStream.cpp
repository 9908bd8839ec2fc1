/*
 * Moves record bytes between archives and compound-file streams, in three ways. TArchiveStream
 * passes each call straight to its stream and so shares the stream's position, while
 * TArchiveStreamReader rewinds once and then serves reads from a window that Refill loads.
 * ReadWholeStream and WriteWholeStream carry a whole stream at once, with ReserveForRewrite sizing
 * the memory archive beforehand. Failed stream calls mostly pass through Check, which turns the
 * HRESULT into an exception; a failed Stat is tolerated, since the size is only a hint.
 */
#include "common/ArchiveStream.h"
#include "common/ArchiveStreamError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/com/ComError.h"

#include <stdexcept>

namespace jvq {

void ThrowArchiveStreamError(HRESULT hr)
{
    // The cast to unsigned makes a failure code, negative as an HRESULT, print as its eight hex
    // digits: STG_E_MEDIUMFULL gives 80030070.
    const QString text = QStringLiteral("ArchiveStream COM Error 0x")
                         + QString::number(std::uint32_t(hr), 16).toLower() + QLatin1Char('\n')
                         + SystemMessageText(hr);
    throw TArchiveStreamError(hr, text.toStdString());
}

std::uint64_t TellStream(IStream &stream)
{
    std::uint64_t position = 0;
    const HRESULT hr = stream.Seek(0, STREAM_SEEK_CUR, &position);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
    return position;
}

void SeekStream(IStream &stream, std::uint64_t position)
{
    const HRESULT hr = stream.Seek(std::int64_t(position), STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
}

std::uint32_t BlockLengthBetween(std::uint64_t from, std::uint64_t to)
{
    // A block from 100 to 120 gives 16, as the length field does not count its own 4 bytes. If to
    // is less than from + 4, the unsigned subtraction wraps to a huge value and the check below
    // throws.
    const std::uint64_t length = to - from - 4;
    if (length > std::numeric_limits<std::uint32_t>::max())
        ThrowComError(STG_E_MEDIUMFULL);
    return std::uint32_t(length);
}

namespace {
void Check(HRESULT hr)
{
    if (FAILED(hr))
        ThrowArchiveStreamError(hr);
}
} // namespace

QByteArray ReadWholeStream(const std::shared_ptr<IStream> &stream)
{
    if (!stream)
        throw std::invalid_argument("Archive Uninitialized");
    Check(stream->Seek(0, STREAM_SEEK_SET, nullptr));
    QByteArray bytes;
    STATSTG stat;
    // Only sizes below 1 GiB are allocated up front; an unknown or larger size leaves everything
    // to the loop below.
    if (SUCCEEDED(stream->Stat(stat, STATFLAG_NONAME)) && stat.size > 0 && stat.size < 0x40000000u) {
        bytes.resize(qsizetype(stat.size));
        std::uint32_t got = 0;
        Check(stream->Read(bytes.data(), std::uint32_t(bytes.size()), &got));
        // A short read would otherwise leave unread bytes at the end of the result.
        bytes.resize(qsizetype(got));
    }
    // The size is a hint: whatever the stream still has is read too.
    char buffer[1 << 14];
    for (;;) {
        std::uint32_t got = 0;
        Check(stream->Read(buffer, sizeof buffer, &got));
        if (got == 0)
            break;
        bytes.append(buffer, qsizetype(got));
    }
    return bytes;
}

TArchiveStreamReader::TArchiveStreamReader(std::shared_ptr<IStream> stream, std::uint32_t window)
    : m_stream(std::move(stream)), m_windowSize(std::max<std::uint32_t>(window, 16))
{
    if (!m_stream)
        throw std::invalid_argument("Archive Uninitialized");
    Check(m_stream->Seek(0, STREAM_SEEK_SET, nullptr));
    STATSTG stat;
    // When Stat fails, m_size stays empty: the window keeps its requested size and BytesLeft has
    // no answer.
    if (SUCCEEDED(m_stream->Stat(stat, STATFLAG_NONAME)))
        m_size = stat.size;
    // A stream smaller than the window costs only its own size.
    if (m_size && *m_size < m_windowSize)
        m_windowSize = std::max<std::uint32_t>(std::uint32_t(*m_size), 16);
    m_window = static_cast<std::uint8_t *>(std::malloc(m_windowSize));
    if (!m_window)
        throw std::bad_alloc();
    // The inline reads of Archive take their bytes straight from the window.
    m_data = m_window;
}

TArchiveStreamReader::~TArchiveStreamReader()
{
    std::free(m_window);
}

// Overwrites the window, so it may run only once every byte in it has been consumed. At the
// stream's end position, length and capacity all become 0, so a later Read asks the stream again.
bool TArchiveStreamReader::Refill()
{
    std::uint32_t got = 0;
    Check(m_stream->Read(m_window, m_windowSize, &got));
    m_windowEnd += got;
    // The size is a hint: whatever the stream still has is read too.
    if (m_size && m_windowEnd > *m_size)
        m_size = m_windowEnd;
    m_position = 0;
    m_length = m_capacity = got;
    return got > 0;
}

std::uint32_t TArchiveStreamReader::Read(void *buffer, std::uint32_t count)
{
    auto *out = static_cast<std::uint8_t *>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        // With 10 bytes left in the window and 30 wanted, the first pass copies 10 and the next
        // refills for the other 20. At the stream's end the count returned is short, without an
        // exception.
        if (m_position >= m_length && !Refill())
            break;
        const std::uint32_t n = std::min(count - done, m_length - m_position);
        std::memcpy(out + done, m_window + m_position, n);
        m_position += n;
        done += n;
    }
    return done;
}

std::uint32_t TArchiveStreamReader::Write(const void *, std::uint32_t)
{
    throw std::logic_error("Archive Read Only");
}

std::optional<std::uint64_t> TArchiveStreamReader::BytesLeft() const
{
    if (!m_size)
        return std::nullopt;
    // Bytes not yet loaded plus bytes loaded but unread: size 1000, window end 256, length 256 and
    // position 56 give 744 + 200 = 944. Refill raises m_size when needed, so the first subtraction
    // cannot wrap.
    return (*m_size - m_windowEnd) + (m_length - m_position);
}

void WriteWholeStream(const std::shared_ptr<IStream> &stream, const TArchiveMemory &bytes)
{
    if (!stream)
        throw std::invalid_argument("Archive Uninitialized");
    Check(stream->Seek(0, STREAM_SEEK_SET, nullptr));
    std::uint32_t written = 0;
    if (bytes.Length() > 0) {
        Check(stream->Write(bytes.Data(), bytes.Length(), &written));
        if (written != bytes.Length())
            ThrowArchiveStreamError(STG_E_MEDIUMFULL);
    }
    // Comes last, to drop the tail of longer earlier content; for an empty archive it is the only
    // change, leaving the stream empty.
    Check(stream->SetSize(bytes.Length()));
}

void ReserveForRewrite(TArchiveMemory &bytes, const std::shared_ptr<IStream> &stream)
{
    STATSTG stat;
    if (!stream || FAILED(stream->Stat(stat, STATFLAG_NONAME)) || stat.size == 0 || stat.size >= 0x40000000u)
        return;
    // A size of 1600 reserves 1700. The 1 GiB limit above keeps the sum within 32 bits.
    bytes.Reserve(std::uint32_t(stat.size + stat.size / 16));
}

TArchiveStream::TArchiveStream(std::shared_ptr<IStream> stream) : m_stream(std::move(stream)) {}

std::uint32_t TArchiveStream::Read(void *buffer, std::uint32_t count)
{
    if (!m_stream)
        throw std::invalid_argument("Archive Uninitialized");
    std::uint32_t got = 0;
    Check(m_stream->Read(buffer, count, &got));
    return got;
}

std::uint32_t TArchiveStream::Write(const void *buffer, std::uint32_t count)
{
    if (!m_stream)
        throw std::invalid_argument("Archive Uninitialized");
    std::uint32_t written = 0;
    Check(m_stream->Write(buffer, count, &written));
    // A short write is reported through the count, not thrown as in WriteWholeStream.
    return written;
}

std::int32_t TArchiveStream::Seek(std::int32_t offset, std::int32_t origin)
{
    if (!m_stream)
        ThrowComError(E_POINTER);
    std::uint64_t position = 0;
    Check(m_stream->Seek(std::int64_t(offset), std::uint32_t(origin), &position));
    // Positions from 2 GiB up to 4 GiB come back negative, so a caller must read the result as
    // unsigned.
    return std::int32_t(std::uint32_t(position));
}

std::int64_t TArchiveStream::SetLength(std::uint32_t length)
{
    if (!m_stream)
        ThrowComError(E_POINTER);
    Check(m_stream->SetSize(length));
    return length;
}

std::unique_ptr<Archive> TArchiveStream::Clone()
{
    if (!m_stream)
        ThrowComError(E_POINTER);
    std::shared_ptr<IStream> clone;
    Check(m_stream->Clone(clone));
    return std::make_unique<TArchiveStream>(std::move(clone));
}

std::optional<std::uint64_t> TArchiveStream::BytesLeft() const
{
    if (!m_stream)
        return std::nullopt;
    STATSTG st;
    std::uint64_t position = 0;
    // Seeking by 0 from the current place reports the position without moving it.
    if (FAILED(m_stream->Stat(st, STATFLAG_NONAME)) || FAILED(m_stream->Seek(0, STREAM_SEEK_CUR, &position)))
        return std::nullopt;
    // The position may lie past the end; size 100 at position 120 gives 0 rather than a wrapped
    // difference.
    return st.size > position ? st.size - position : 0;
}

} // namespace jvq
