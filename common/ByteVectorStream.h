#pragma once
// A stream over a growable byte vector in memory. The image store and the PDF writer let
// the imaging engine save a bitmap into it and then take the MD5 digest of the bytes, so
// identical image data is recognised by its digest.
//
// Only what a save needs is implemented: Read, Write, Seek (never past the end), and a
// SetSize that changes nothing; the other stream operations answer E_NOTIMPL. Reports
// failures by return codes only; never throws. One user at a time.

#include "common/Md5.h"
#include "platform/storage/Storage.h"

#include <cstdint>
#include <vector>

class CByteVectorStream : public IStream {
public:
    CByteVectorStream() = default;

    HRESULT Read(void *buffer, std::uint32_t count, std::uint32_t *read) override;
    // Grows the vector to position + count when needed (new bytes 0); E_OUTOFMEMORY when it cannot.
    HRESULT Write(const void *buffer, std::uint32_t count, std::uint32_t *written) override;
    // The low 32 bits of move are added modulo 2^32; another origin than 0-2 gives
    // STG_E_INVALIDFUNCTION; a result beyond the size gives STG_E_INVALIDPOINTER and the
    // position stays.
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *newPosition) override;
    HRESULT SetSize(std::uint64_t size) override;
    HRESULT CopyTo(IStream *dest, std::uint64_t count, std::uint64_t *read, std::uint64_t *written) override;
    HRESULT Commit(std::uint32_t flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
    HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t lockType) override;
    HRESULT Stat(STATSTG &out, std::uint32_t flags) override;
    HRESULT Clone(std::shared_ptr<IStream> &out) override;

    // The MD5 digest of every byte of the vector.
    MD5_DIGEST GetDigest() const;
    // Frees the vector's storage and leaves the stream empty at position 0.
    void FreeBuffer();

    const std::vector<std::uint8_t> &Bytes() const { return m_bytes; }
    std::uint32_t Position() const { return m_position; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_position = 0;
};
