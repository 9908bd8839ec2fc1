#pragma once
// The job's colour profile: which colour space the job's bitmaps are in (1-9 a built-in
// space, -1 None, -2 an ICC profile kept in the job file, 0 not set). One object per job
// document, made by the document from the part this library registers and reached through
// the job: JobColour::Of(doc). Every operation takes a slot number; all slots address the
// one record.
//
// In the job file it is the stream "@ICM" inside "@Images-Individual" (an older file may carry
// it at the root), holding the profile id as a 32-bit little-endian integer and, for an
// embedded profile (-2), the ICC bytes after it. The part reads the stream lazily, on the
// first question, and writes it at the next save only when it changed; an embedded profile
// waiting to be saved is kept in memory, never in a temporary file. The job's open, close and
// New reset it through its place in the part table (RegisterColourProfilePart).
//
// The document's own life cycle reaches it through the application's colour questions
// (IJobApplication::JobProfileId and its neighbours), which the shell answers with the
// functions of JobColourProfile below.
//
// The part is made and looked up on the UI thread. The colour cache may read and stream the
// profile from a renderer's thread: the record is locked for that, and renderers reach the
// part through IcmManager (color/IcmCache.h), which looks it up when it is attached.

#include "common/IccReader.h"
#include "document/JobParts.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <mutex>

class CTheDocument;

/// The slot of the job's profile as renderers and the cache name it; -1 and 0 address the
/// same record.
constexpr int kJobProfileSlot = -2;

class JobColour : public JobPartObject
{
public:
    /// Made by the job (CTheDocument::Part).
    explicit JobColour(CTheDocument &doc);
    ~JobColour() override;
    JobColour(const JobColour &) = delete;
    JobColour &operator=(const JobColour &) = delete;

    /// The job's colour profile; throws std::logic_error when the colour part is not
    /// registered. UI thread only (see above).
    static JobColour &Of(CTheDocument &doc);
    static const JobColour &Of(const CTheDocument &doc);

    /// Receives an embedded profile block by block; false stops the transfer.
    class ColorProfileStreamOut
    {
    public:
        virtual ~ColorProfileStreamOut() = default;
        virtual bool Write(const std::uint8_t *bytes, std::uint32_t count) = 0;
    };
    /// Gives profile bytes: count is the buffer size on entry and the bytes read on return
    /// (0 at the end); false is a read failure.
    class ColorProfileStreamIn
    {
    public:
        virtual ~ColorProfileStreamIn() = default;
        virtual bool Read(std::uint8_t *buffer, std::uint32_t &count) = 0;
    };

    /// The profile id, read from the job file on the first question. May throw what the job
    /// file's reading throws.
    int GetProfileId(int slot);
    /// The embedded profile's bytes to the sink; false when the job has none or the sink
    /// refused a block.
    bool StreamColorProfile(ColorProfileStreamOut &sink, int slot);
    /// A built-in space or None; false for 0 and -2. Choosing the space the job already has
    /// leaves it unmodified.
    bool SetProfileId(int id, bool markModified, int slot);
    /// Embeds the source's profile; false when the source fails, throws for an empty one.
    bool SetEmbeddedProfile(ColorProfileStreamIn &source, bool markModified, int slot);
    /// Embeds the profile file (relative to the colour folder); false when it cannot be read.
    bool SetEmbeddedProfileFromFile(const QString &path, bool markModified, int slot);
    /// The colour settings' space for bitmaps, built-in or a profile file.
    bool ApplyBitmapSpaceSetting(bool markModified, int slot);
    /// Forgets the record: the next question reads the job file again.
    void ResetEmbeddedProfile(int slot);
    void ClearColorProfiles();
    /// Writes "@ICM" when the record changed since it was read or saved, and removes the older
    /// root-level stream.
    void WriteEmbeddedProfile();

private:
    struct PROFILE {
        /// 0 not read yet, 1 as stored in the job file, 2 changed and to be written at the next save.
        int state = 0;
        /// Counts every change of the record, so a save kept later clears only the change it wrote.
        std::uint64_t changes = 0;
        int id = 0;
        /// The embedded profile's bytes once known (set, imported, or streamed once from the file).
        bool hasBytes = false;
        QByteArray bytes;
        /// The cache may stream the profile from a renderer's thread.
        std::recursive_mutex lock;
    };

    CTheDocument &m_doc;
    PROFILE m_profile;
};

/// Puts the profile's read (reset), write and clear steps at their place in the job parts and
/// registers the JobColour part itself. Linking the colour part registers them; the shell calls
/// this too so that the registration does not depend on what the linker keeps.
void RegisterColourProfilePart();

/// A profile source over bytes in memory.
class ProfileBytesIn : public JobColour::ColorProfileStreamIn
{
public:
    explicit ProfileBytesIn(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool Read(std::uint8_t *buffer, std::uint32_t &count) override;

private:
    QByteArray m_bytes;
    qsizetype m_offset = 0;
};

/// A sink collecting the whole profile in memory.
class ProfileBytesOut : public JobColour::ColorProfileStreamOut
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
    class Streamer : public JobColour::ColorProfileStreamOut
    {
    public:
        explicit Streamer(QByteArray &target) : m_target(target) { m_target.clear(); }
        bool Write(const std::uint8_t *bytes, std::uint32_t count) override;
        bool failed = false;

    private:
        QByteArray &m_target;
    };

    iccDocReader(JobColour &colour, int slot) : m_colour(colour), m_slot(slot) {}
    /// -1 when the job has no embedded profile; -2 past its end. May throw what the job
    /// file's reading throws.
    int Read(std::uint32_t offset, const std::uint8_t *&buffer, std::uint32_t size) override;

private:
    JobColour &m_colour;
    int m_slot;
    bool m_loaded = false;
    QByteArray m_bytes;
};
} // namespace jvq
