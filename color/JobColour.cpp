// The job's colour profile part: its record, its place in the job file ("@ICM") and the
// application's colour questions answered from it.
#include "color/JobColour.h"

#include "color/ColorManagementSettings.h"
#include "common/MyException.h"
#include "document/Document.h"
#include "document/JobParts.h"
#include "platform/icm/Icm.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

const char *const kSource = "DocumentIcm";
const QString kImagesStorage = QStringLiteral("@Images-Individual");
const QString kIcmStream = QStringLiteral("@ICM");
// Profile bytes move in blocks of this size.
constexpr std::uint32_t kBlock = 0x40000;
constexpr HRESULT kInvalidProfile = HRESULT_FROM_WIN32(2011);

[[noreturn]] void ThrowHr(HRESULT hr, int line)
{
    throw CMyException(hr, "hr", kSource, line);
}

// Reads up to count bytes from the stream's position; the number read.
std::uint32_t ReadSome(IStream &stream, void *buffer, std::uint32_t count, int line)
{
    std::uint32_t got = 0;
    const HRESULT hr = stream.Read(buffer, count, &got);
    if (FAILED(hr))
        ThrowHr(hr, line);
    return got;
}

void WriteAll(IStream &stream, const void *buffer, std::uint32_t count, int line)
{
    std::uint32_t written = 0;
    const HRESULT hr = stream.Write(buffer, count, &written);
    if (FAILED(hr))
        ThrowHr(hr, line);
    if (written != count)
        ThrowHr(STG_E_MEDIUMFULL, line);
}

void SeekTo(IStream &stream, std::uint64_t offset, int line)
{
    const HRESULT hr = stream.Seek(std::int64_t(offset), STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        ThrowHr(hr, line);
}

// The id at the start of an "@ICM" stream: 0 when shorter than 4 bytes, and for -2 without a
// fifth byte. fifth tells whether profile bytes follow.
int ReadStoredId(IStream &stream, bool &fifth)
{
    std::uint8_t head[5] = {};
    std::uint32_t got = 0;
    while (got < 5) {
        const std::uint32_t n = ReadSome(stream, head + got, 5 - got, __LINE__);
        if (n == 0)
            break;
        got += n;
    }
    fifth = got == 5;
    if (got < 4)
        return 0;
    const int id = qFromLittleEndian<qint32>(head);
    if (id == kProfileIdIccFile && !fifth)
        return 0;
    return id;
}

// The rest of the stream from its position.
QByteArray ReadRest(IStream &stream)
{
    QByteArray out;
    std::vector<char> buffer(kBlock);
    for (;;) {
        const std::uint32_t n = ReadSome(stream, buffer.data(), kBlock, __LINE__);
        if (n == 0)
            break;
        out.append(buffer.data(), qsizetype(n));
    }
    return out;
}

// Passes bytes to a sink in blocks; false when the sink refused one.
bool PassToSink(const QByteArray &bytes, JobColour::ColorProfileStreamOut &sink)
{
    for (qsizetype offset = 0; offset < bytes.size(); offset += kBlock) {
        const auto n = std::uint32_t(std::min<qsizetype>(kBlock, bytes.size() - offset));
        if (!sink.Write(reinterpret_cast<const std::uint8_t *>(bytes.constData() + offset), n))
            return false;
    }
    return true;
}

// A profile source over an open file.
class FileIn : public JobColour::ColorProfileStreamIn
{
public:
    explicit FileIn(QFile &file) : m_file(file) {}
    bool Read(std::uint8_t *buffer, std::uint32_t &count) override
    {
        const qint64 n = m_file.read(reinterpret_cast<char *>(buffer), count);
        if (n < 0) {
            count = 0;
            return false;
        }
        count = std::uint32_t(n);
        return true;
    }

private:
    QFile &m_file;
};

// Every program that links the colour part takes part in reading and writing the profile.
const bool kColourPartRegistered = (RegisterColourProfilePart(), true);

} // namespace

bool ProfileBytesIn::Read(std::uint8_t *buffer, std::uint32_t &count)
{
    const auto n = std::uint32_t(std::min<qsizetype>(count, m_bytes.size() - m_offset));
    if (n)
        std::memcpy(buffer, m_bytes.constData() + m_offset, n);
    m_offset += n;
    count = n;
    return true;
}

bool ProfileBytesOut::Write(const std::uint8_t *data, std::uint32_t count)
{
    bytes.append(reinterpret_cast<const char *>(data), qsizetype(count));
    return true;
}

JobColour::JobColour(CTheDocument &doc) : m_doc(doc) {}

JobColour::~JobColour() = default;

JobColour &JobColour::Of(CTheDocument &doc)
{
    return doc.Part<JobColour>();
}

const JobColour &JobColour::Of(const CTheDocument &doc)
{
    return doc.Part<JobColour>();
}

int JobColour::GetProfileId(int)
{
    PROFILE &p = m_profile;
    std::lock_guard recordLock(p.lock);
    if (p.state != 0)
        return p.id;
    std::lock_guard storageLock(m_doc.StorageLock());
    const IStoragePtr root = m_doc.RootStorage();
    int id = 0;
    bool found = false;
    if (root && StorageExists(root, kImagesStorage)) {
        const IStoragePtr images = m_doc.OpenStorage(root, kImagesStorage, false);
        if (StreamExists(images, kIcmStream)) {
            bool fifth = false;
            id = ReadStoredId(*m_doc.OpenStream(images, kIcmStream, false), fifth);
            found = true;
        }
    }
    if (!found && root && StreamExists(root, kIcmStream)) {
        // An older job keeps the stream at the root: take it over now, so that the next save
        // writes it to its present place and removes the old one. The job is not modified.
        const IStreamPtr stream = m_doc.OpenStream(root, kIcmStream, false);
        bool fifth = false;
        id = ReadStoredId(*stream, fifth);
        QByteArray bytes;
        if (id == kProfileIdIccFile) {
            SeekTo(*stream, 4, __LINE__);
            bytes = ReadRest(*stream);
        }
        p.bytes = bytes;
        p.hasBytes = id == kProfileIdIccFile;
        p.id = id;
        p.state = id != 0 ? 2 : 1;
        ++p.changes;
        return p.id;
    }
    p.id = id;
    p.state = 1;
    return p.id;
}

bool JobColour::StreamColorProfile(ColorProfileStreamOut &sink, int slot)
{
    PROFILE &p = m_profile;
    std::lock_guard recordLock(p.lock);
    if (GetProfileId(slot) != kProfileIdIccFile)
        return false;
    if (p.state != 1 && p.state != 2)
        THROW_MY_EXCEPTION(E_UNEXPECTED);
    if (!p.hasBytes) {
        std::lock_guard storageLock(m_doc.StorageLock());
        const IStoragePtr images = m_doc.OpenStorage(m_doc.RootStorage(), kImagesStorage, false);
        const IStreamPtr stream = m_doc.OpenStream(images, kIcmStream, false);
        SeekTo(*stream, 4, __LINE__);
        p.bytes = ReadRest(*stream);
        p.hasBytes = true;
    }
    return !p.bytes.isEmpty() && PassToSink(p.bytes, sink);
}

bool JobColour::SetProfileId(int id, bool markModified, int slot)
{
    if (id == 0 || id == kProfileIdIccFile)
        return false;
    PROFILE &p = m_profile;
    std::lock_guard recordLock(p.lock);
    if (p.state == 0 && m_doc.IsOpen()) {
        // Compare with what the job file holds, so that choosing the same space again
        // leaves the job unmodified.
        try {
            GetProfileId(slot);
        } catch (const std::exception &) {
        }
    }
    if (p.state != 0 && p.id == id)
        return true;
    ResetEmbeddedProfile(slot);
    p.id = id;
    p.state = 2;
    ++p.changes;
    if (markModified)
        m_doc.SetModified(true);
    return true;
}

bool JobColour::SetEmbeddedProfile(ColorProfileStreamIn &source, bool markModified, int slot)
{
    QByteArray bytes;
    std::vector<std::uint8_t> buffer(kBlock);
    for (;;) {
        std::uint32_t count = kBlock;
        if (!source.Read(buffer.data(), count))
            return false;
        if (count == 0)
            break;
        bytes.append(reinterpret_cast<const char *>(buffer.data()), qsizetype(std::min(count, kBlock)));
    }
    if (bytes.isEmpty())
        throw CMyException(kInvalidProfile, "HRESULT_FROM_WIN32(2011L )", kSource, __LINE__);
    PROFILE &p = m_profile;
    std::lock_guard recordLock(p.lock);
    ResetEmbeddedProfile(slot);
    p.bytes = std::move(bytes);
    p.hasBytes = true;
    p.id = kProfileIdIccFile;
    p.state = 2;
    ++p.changes;
    if (markModified)
        m_doc.SetModified(true);
    return true;
}

bool JobColour::SetEmbeddedProfileFromFile(const QString &path, bool markModified, int slot)
{
    QString absolute = path;
    if (!icm::MakeColorPathAbsolute(absolute))
        return false;
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    FileIn source(file);
    return SetEmbeddedProfile(source, markModified, slot);
}

bool JobColour::ApplyBitmapSpaceSetting(bool markModified, int slot)
{
    const ColorManagementSettings &settings = ColorManagementSettings::Instance();
    if (settings.bitmapSpace == kProfileIdIccFile)
        return SetEmbeddedProfileFromFile(settings.bitmapSpaceFile, markModified, slot);
    return SetProfileId(settings.bitmapSpace, markModified, slot);
}

void JobColour::ResetEmbeddedProfile(int)
{
    PROFILE &p = m_profile;
    std::lock_guard recordLock(p.lock);
    p.state = 0;
    p.id = 0;
    p.hasBytes = false;
    p.bytes = QByteArray();
    ++p.changes;
}

void JobColour::ClearColorProfiles()
{
    ResetEmbeddedProfile(kJobProfileSlot);
}

namespace {

// The open reads the profile only when it is asked for: a profile stream that a save of this
// program listed in the file but that was cut since (its id short, or an embedded profile
// shorter than the size its own header gives) is named at the open instead, as damage.
void NoteCutProfile(CTheDocument &doc)
{
    if (!doc.LastSaveHeld(SavedElement::Profile))
        return;
    const IStoragePtr root = doc.RootStorage();
    if (!root || !StorageExists(root, kImagesStorage))
        return;
    const IStoragePtr images = doc.OpenStorage(root, kImagesStorage, false);
    if (!StreamExists(images, kIcmStream))
        return; // the document names a missing one
    const IStreamPtr stream = doc.OpenStream(images, kIcmStream, false);
    std::uint8_t head[8] = {};
    std::uint32_t got = 0;
    while (got < sizeof head) {
        const std::uint32_t n = ReadSome(*stream, head + got, std::uint32_t(sizeof head) - got, __LINE__);
        if (n == 0)
            break;
        got += n;
    }
    STATSTG stat;
    const HRESULT hr = stream->Stat(stat, STATFLAG_NONAME);
    if (FAILED(hr))
        ThrowHr(hr, __LINE__);
    bool cut = got < 4;
    if (!cut && qFromLittleEndian<qint32>(head) == kProfileIdIccFile)
        cut = got < 8 || qFromBigEndian<quint32>(head + 4) > stat.size - 4;
    if (cut)
        doc.NoteMissingPart(QStringLiteral("the job's colour profile (@Images-Individual/@ICM)"));
}

} // namespace

void JobColour::WriteEmbeddedProfile()
{
    PROFILE &p = m_profile;
    std::lock_guard recordLock(p.lock);
    if (p.state != 2)
        return;
    std::lock_guard storageLock(m_doc.StorageLock());
    const IStoragePtr root = m_doc.RootStorage();
    IStoragePtr images;
    try {
        images = m_doc.OpenStorage(root, kImagesStorage, true);
        {
            const IStreamPtr stream = m_doc.OpenStream(images, kIcmStream, true);
            SeekTo(*stream, 0, __LINE__);
            const bool embedded = p.id == kProfileIdIccFile && p.hasBytes && !p.bytes.isEmpty();
            const qint32 id = p.id == kProfileIdIccFile && !embedded ? 0 : p.id;
            std::uint8_t head[4];
            qToLittleEndian<qint32>(id, head);
            WriteAll(*stream, head, 4, __LINE__);
            if (embedded) {
                for (qsizetype offset = 0; offset < p.bytes.size(); offset += kBlock) {
                    const auto n = std::uint32_t(std::min<qsizetype>(kBlock, p.bytes.size() - offset));
                    WriteAll(*stream, p.bytes.constData() + offset, n, __LINE__);
                }
            }
            // A longer profile written before must leave no tail.
            std::uint64_t position = 0;
            HRESULT hr = stream->Seek(0, STREAM_SEEK_CUR, &position);
            if (FAILED(hr))
                ThrowHr(hr, __LINE__);
            hr = stream->SetSize(position);
            if (FAILED(hr))
                ThrowHr(hr, __LINE__);
        }
        if (StreamExists(root, kIcmStream)) {
            const HRESULT hr = DestroyStorageElement(root, kIcmStream);
            if (FAILED(hr))
                ThrowHr(hr, __LINE__);
        }
    } catch (...) {
        if (images)
            DestroyStorageElement(images, kIcmStream);
        throw;
    }
    // Written, not yet kept: the record stays "changed" until the job's file holds this save
    // (a Save as whose copy fails throws it away), and only when nothing changed it since.
    const std::uint64_t written = p.changes;
    m_doc.WhenSaveKept([this, written] {
        PROFILE &kept = m_profile;
        std::lock_guard keptLock(kept.lock);
        if (kept.state == 2 && kept.changes == written)
            kept.state = 1;
    });
}

void RegisterColourProfilePart()
{
    (void)kColourPartRegistered;
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) {
        JobColour::Of(doc).ClearColorProfiles();
        NoteCutProfile(doc);
    };
    ops.write = [](CTheDocument &doc) { JobColour::Of(doc).WriteEmbeddedProfile(); };
    ops.clear = [](CTheDocument &doc) { JobColour::Of(doc).ResetEmbeddedProfile(kJobProfileSlot); };
    RegisterJobPart(JobPart::ColourProfile, std::move(ops));
    RegisterJobPartObject<JobColour>();
}

namespace JobColourProfile {

bool Enabled()
{
    return ColorManagementSettings::Instance().enabled;
}

int JobProfileId(CTheDocument &doc)
{
    return JobColour::Of(doc).GetProfileId(kJobProfileSlot);
}

void ApplyBitmapSpaceSetting(CTheDocument &doc, bool markModified)
{
    if (!JobColour::Of(doc).ApplyBitmapSpaceSetting(markModified, kJobProfileSlot))
        throw CMyException(kInvalidProfile, "HRESULT_FROM_WIN32(2011L )", kSource, __LINE__);
}

void SetJobProfileId(CTheDocument &doc, int id)
{
    JobColour::Of(doc).SetProfileId(id, false, kJobProfileSlot);
}

} // namespace JobColourProfile

namespace jvq {

bool iccDocReader::Streamer::Write(const std::uint8_t *bytes, std::uint32_t count)
{
    if (qint64(m_target.size()) + count > 0x7FFFFFF0) {
        failed = true;
        return false;
    }
    m_target.append(reinterpret_cast<const char *>(bytes), qsizetype(count));
    return true;
}

int iccDocReader::Read(std::uint32_t offset, const std::uint8_t *&buffer, std::uint32_t size)
{
    if (!m_loaded) {
        Streamer streamer(m_bytes);
        if (!m_colour.StreamColorProfile(streamer, m_slot) || streamer.failed) {
            m_bytes.clear();
            return Failed;
        }
        m_loaded = true;
    }
    if (std::uint64_t(offset) + size > std::uint64_t(m_bytes.size()))
        return Incomplete;
    const auto *start = reinterpret_cast<const std::uint8_t *>(m_bytes.constData()) + offset;
    if (!buffer)
        buffer = start;
    else
        std::memcpy(const_cast<std::uint8_t *>(buffer), start, size);
    return Ok;
}

} // namespace jvq
