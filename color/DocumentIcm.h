#pragma once
// The job's colour profile as a part of the job file: stream "@ICM" inside
// "@Images-Individual" (an older file may carry it at the root), holding the profile id as a
// 32-bit little-endian integer and, for an embedded profile (-2), the ICC bytes after it.
// The record itself is a member of CTheDocument (its operations are defined in
// DocumentIcm.cpp); an embedded profile waiting to be saved is kept in memory, never in a
// temporary file.

#include "common/IccReader.h"
#include "document/Document.h"

#include <QByteArray>

#include <cstdint>
#include <mutex>

/// The slot of the job's profile as renderers and the cache name it; -1 and 0 address the
/// same record.
constexpr int kJobProfileSlot = -2;

struct CTheDocument::PROFILE {
    /// 0 not read yet, 1 as stored in the job file, 2 changed and to be written at the next save.
    int state = 0;
    int id = 0;
    /// The embedded profile's bytes once known (set, imported, or streamed once from the file).
    bool hasBytes = false;
    QByteArray bytes;
    /// The cache may stream the profile from a renderer's thread.
    std::recursive_mutex lock;
};

/// Puts the profile's read (reset), write and clear steps at their place in the job parts.
void RegisterColourProfilePart();

/// A profile source over bytes in memory.
class ProfileBytesIn : public CTheDocument::ColorProfileStreamIn
{
public:
    explicit ProfileBytesIn(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool Read(std::uint8_t *buffer, std::uint32_t &count) override;

private:
    QByteArray m_bytes;
    qsizetype m_offset = 0;
};

/// A sink collecting the whole profile in memory.
class ProfileBytesOut : public CTheDocument::ColorProfileStreamOut
{
public:
    bool Write(const std::uint8_t *bytes, std::uint32_t count) override;
    QByteArray bytes;
};

/// The application interface's colour-profile questions, answered from the colour settings
/// and the document's record (the shell forwards to these).
namespace JobColourProfile {
bool Enabled();
int JobProfileId(CTheDocument &doc);
/// Throws when the default cannot be given.
void ApplyBitmapSpaceSetting(CTheDocument &doc, bool markModified);
void SetJobProfileId(CTheDocument &doc, int id);
} // namespace JobColourProfile

/// The job's embedded profile as a source for the ICC reader: loaded whole on the first read.
namespace jvq {
class iccDocReader : public iccReader
{
public:
    /// Collects the streamed profile in memory.
    class Streamer : public CTheDocument::ColorProfileStreamOut
    {
    public:
        explicit Streamer(QByteArray &target) : m_target(target) { m_target.clear(); }
        bool Write(const std::uint8_t *bytes, std::uint32_t count) override;
        bool failed = false;

    private:
        QByteArray &m_target;
    };

    iccDocReader(CTheDocument &doc, int slot) : m_doc(doc), m_slot(slot) {}
    /// -1 when the job has no embedded profile; -2 past its end. May throw what the job
    /// file's reading throws.
    int Read(std::uint32_t offset, const std::uint8_t *&buffer, std::uint32_t size) override;

private:
    CTheDocument &m_doc;
    int m_slot;
    bool m_loaded = false;
    QByteArray m_bytes;
};
} // namespace jvq
