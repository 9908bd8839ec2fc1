/*
 * Serves stream calls from a byte vector at one 32-bit position that reading and writing share;
 * GetDigest covers the whole vector wherever that position stands. The position stays at or below
 * the vector's size: Write grows the vector before moving on, Seek refuses a target past the end,
 * and FreeBuffer resets both.
 */
#include "common/ByteVectorStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

HRESULT CByteVectorStream::Read(void *buffer, std::uint32_t count, std::uint32_t *read)
{
    // At the end left is 0: nothing is copied, yet the answer is S_OK, so a caller learns of the
    // end from the short count.
    const std::size_t left = m_position < m_bytes.size() ? m_bytes.size() - m_position : 0;
    const std::uint32_t n = std::uint32_t(std::min<std::size_t>(count, left));
    if (n)
        std::memcpy(buffer, m_bytes.data() + m_position, n);
    m_position += n;
    if (read)
        *read = n;
    return S_OK;
}

HRESULT CByteVectorStream::Write(const void *buffer, std::uint32_t count, std::uint32_t *written)
{
    if (written)
        *written = 0;
    // Summed in 64 bits because 32 would wrap: position 4294967295 plus 1 has to give 2^32 and be
    // refused, not 0.
    const std::uint64_t end = std::uint64_t(m_position) + count;
    if (end > std::numeric_limits<std::uint32_t>::max())
        return E_OUTOFMEMORY; // the position is 32 bits wide
    try {
        // Growing comes before the copy and the move, so a failed allocation leaves bytes and
        // position as they were. A write inside the vector overwrites and keeps its size.
        if (end > m_bytes.size())
            m_bytes.resize(std::size_t(end), 0);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    if (count)
        std::memcpy(m_bytes.data() + m_position, buffer, count);
    m_position = std::uint32_t(end);
    if (written)
        *written = count;
    return S_OK;
}

HRESULT CByteVectorStream::Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *newPosition)
{
    std::uint32_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
        base = 0;
        break;
    case STREAM_SEEK_CUR:
        base = m_position;
        break;
    case STREAM_SEEK_END:
        base = std::uint32_t(m_bytes.size());
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    // A negative move works by wrapping: from position 10, -4 gives 6. From position 2 it gives
    // 4294967294, which the next test refuses for a 100-byte vector.
    const std::uint32_t target = base + std::uint32_t(std::uint64_t(move));
    if (target > m_bytes.size())
        return STG_E_INVALIDPOINTER;
    m_position = target;
    if (newPosition)
        *newPosition = target;
    return S_OK;
}

HRESULT CByteVectorStream::SetSize(std::uint64_t) { return S_OK; }
HRESULT CByteVectorStream::CopyTo(IStream *, std::uint64_t, std::uint64_t *, std::uint64_t *) { return E_NOTIMPL; }
HRESULT CByteVectorStream::Commit(std::uint32_t) { return E_NOTIMPL; }
HRESULT CByteVectorStream::Revert() { return E_NOTIMPL; }
HRESULT CByteVectorStream::LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT CByteVectorStream::UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT CByteVectorStream::Stat(STATSTG &, std::uint32_t) { return E_NOTIMPL; }
HRESULT CByteVectorStream::Clone(std::shared_ptr<IStream> &) { return E_NOTIMPL; }

MD5_DIGEST CByteVectorStream::GetDigest() const { return ComputeMd5(m_bytes.data(), m_bytes.size()); }

void CByteVectorStream::FreeBuffer()
{
    // Swapped with an empty vector because clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(m_bytes);
    m_position = 0;
}
