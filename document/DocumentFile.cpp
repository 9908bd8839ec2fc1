// The job file's own streams ("@Header", "@Usage", "@Attributes"), the order of its parts and
// the storage helpers through which every part opens its elements.

#include "document/Document.h"

#include "common/ArchiveStream.h"
#include "common/AspectRatios.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/DocumentStrings.h"
#include "platform/com/ComError.h"
#include "platform/com/OleDate.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSysInfo>

#include <algorithm>
#include <array>
#include <utility>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace {

// Names of the source file and lines that the program's errors of this file carry.
constexpr const char *kFileSource = "DocumentFile";
constexpr int kLineOpenStorage = 2034;
constexpr int kLineOpenStream = 2057;
constexpr int kLineCommit = 1945;
constexpr int kLineUsage = 233;
constexpr int kFileLineAttributes = 2102;

const char kMagic[6] = {'@', 'v', 'q', 'k', '@', '\0'};

const QString kHeader = QStringLiteral("@Header");
const QString kUsage = QStringLiteral("@Usage");
const QString kFileAttributesStream = QStringLiteral("@Attributes");

// The mark this program put in the reserved bytes of the usage record it wrote before its
// records listed what the file holds: all 16 bytes of the second field. Other writers of job
// files leave those bytes zero, and every reader skips them, so only a file this program saved
// carries it.
constexpr std::array<std::uint8_t, 16> kSavedMark = {0x7b, 0x3e, 0x91, 0xc4, 0x5a, 0x0d, 0x4f, 0x62,
                                                     0xb8, 0x17, 0xe2, 0xa9, 0x6c, 0x35, 0xd0, 0xf1};

// The second reserved field of a record that lists what the file holds: this mark (8 bytes), the
// SavedElement bits the file held after the save (u32) and a CRC-32 over the whole record as
// written with these last 4 bytes zero (u32). A writer that keeps the reserved bytes as read
// but writes its own title, version, user, computer or time breaks the check.
constexpr std::array<std::uint8_t, 8> kHeldMark = {0x3c, 0xa5, 0x19, 0x6e, 0xd2, 0x47, 0x8b, 0x0f};
constexpr std::size_t kHeldOffset = 8;
constexpr std::size_t kCheckOffset = 12;

// The header's 2 reserved bytes in a file this program saved; other writers write zeros. The
// word stays where one cut directory link cannot take it with "@Usage": a job whose header
// carries it but whose usage records are gone or unreadable is damaged.
constexpr std::uint16_t kHeaderMark = 0x5176;

// The elements a record may list (SavedElement), where they are, and the words that name each
// in the message of a damaged job.
struct HeldPlace {
    SavedElement element;
    const char *path;
    bool storage;
    const char *text;
};
constexpr HeldPlace kHeldPlaces[] = {
    {SavedElement::FolderTree, "@Details/@Folders/@Links", false, "the folder tree (@Details/@Folders/@Links)"},
    {SavedElement::ImagesFolder, "@Details/@Folders/@Links#ImagesFolder", false,
     "the images' folders (@Details/@Folders/@Links#ImagesFolder)"},
    {SavedElement::FolderImage, "@Details/@Folders/@Links#FolderImage", false,
     "the folders' pictures (@Details/@Folders/@Links#FolderImage)"},
    {SavedElement::SubjectsFolders, "@Details/@Folders/@Links#Subjects", false,
     "the subjects' folders (@Details/@Folders/@Links#Subjects)"},
    {SavedElement::SubjectsHome, "@Details/@Folders/@Links#SubjectsHome", false,
     "the subjects' home folders (@Details/@Folders/@Links#SubjectsHome)"},
    {SavedElement::SubjectsRelationships, "@Details/@Folders/@Links#SubjectsRelationships", false,
     "the subjects' labels (@Details/@Folders/@Links#SubjectsRelationships)"},
    {SavedElement::Groups, "@Details/@Folders/@Links#Groups", false, "the groups (@Details/@Folders/@Links#Groups)"},
    {SavedElement::CompositesFolder, "@Details/@Folders/@Links#Composites", false,
     "the composites' folders (@Details/@Folders/@Links#Composites)"},
    {SavedElement::Notes, "@Notes", false, "the job's notes (@Notes)"},
    {SavedElement::Profile, "@Images-Individual/@ICM", false, "the job's colour profile (@Images-Individual/@ICM)"},
    {SavedElement::ProfileOldPlace, "@ICM", false, "the job's colour profile (@ICM)"},
    {SavedElement::Graphics, "@Graphics", true, "the graphics part (@Graphics)"},
    {SavedElement::Masks, "@Masks", true, "the masks part (@Masks)"},
    {SavedElement::Backgrounds, "@Backgrounds", true, "the backgrounds part (@Backgrounds)"},
    {SavedElement::Composites, "#Composite", true, "the composites part (#Composite)"},
    {SavedElement::CompositeTweaks, "#Composite/@Tweaks", false, "the composites' page tweaks (#Composite/@Tweaks)"},
};

constexpr std::uint32_t HeldBit(SavedElement element)
{
    return 1u << std::uint32_t(element);
}

std::uint32_t Crc32(const QByteArray &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::uint32_t Get32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void Put32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// The check of a record that lists what the file holds: over the record as written, its check
// bytes zero.
std::uint32_t RecordCheck(const CTheDocument::USAGE &record)
{
    CTheDocument::USAGE copy = record;
    Put32(copy.reserved2.data() + kCheckOffset, 0);
    jvq::TArchiveMemory ar;
    copy.Write(ar);
    return Crc32(ar.ToByteArray());
}

// Whether the root storage holds the element at path (names parted by '/') as the kind asked
// for; a stream must hold bytes. Opens nothing for writing and throws nothing.
bool HoldsElement(const IStoragePtr &root, const QString &path, bool storage)
{
    constexpr std::uint32_t mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
    const QStringList names = path.split(QLatin1Char('/'));
    IStoragePtr parent = root;
    for (qsizetype i = 0; parent && i + 1 < names.size(); ++i) {
        IStoragePtr sub;
        if (FAILED(parent->OpenStorage(names[i], mode, sub)))
            return false;
        parent = std::move(sub);
    }
    if (!parent)
        return false;
    if (storage) {
        IStoragePtr sub;
        return SUCCEEDED(parent->OpenStorage(names.back(), mode, sub));
    }
    IStreamPtr stream;
    if (FAILED(parent->OpenStream(names.back(), mode, stream)))
        return false;
    STATSTG stat;
    return SUCCEEDED(stream->Stat(stat, STATFLAG_NONAME)) && stat.size > 0;
}

[[noreturn]] void ThrowInvalid()
{
    throw CMyException(E_FILE_INVALID, DocumentString(DocStr::FileInvalid));
}

[[noreturn]] void ThrowTooNew()
{
    throw CMyException(E_FILE_INVALID, DocumentString(DocStr::FileTooNew));
}

// Turns the archive's errors of a job read into the document's two messages.
template <class F>
void TranslatingArchiveErrors(F &&read)
{
    try {
        read();
    } catch (const jvq::TArchiveException &e) {
        if (e.kind() == jvq::TArchiveException::BadSchema)
            ThrowTooNew();
        ThrowInvalid();
    }
}

bool ElementOpens(const IStoragePtr &parent, const QString &name, bool storage)
{
    if (!parent)
        ThrowComError(E_POINTER);
    const std::uint32_t mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
    if (storage) {
        IStoragePtr sub;
        return SUCCEEDED(parent->OpenStorage(name, mode, sub));
    }
    IStreamPtr stream;
    return SUCCEEDED(parent->OpenStream(name, mode, stream));
}

} // namespace

QString LoginName()
{
    char buffer[257] = {};
    if (getlogin_r(buffer, sizeof buffer - 1) == 0 && buffer[0])
        return QString::fromLocal8Bit(buffer);
    if (const passwd *pw = getpwuid(geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name).left(256);
    return {};
}

QString ShortHostName()
{
    QString host = QSysInfo::machineHostName();
    const int dot = int(host.indexOf(QLatin1Char('.')));
    if (dot >= 0)
        host.truncate(dot);
    // The record kept the computer name in a 16-byte buffer.
    return host.left(15);
}

bool StorageExists(const IStoragePtr &parent, const QString &name)
{
    return ElementOpens(parent, name, true);
}

bool StreamExists(const IStoragePtr &parent, const QString &name)
{
    return ElementOpens(parent, name, false);
}

HRESULT DestroyStorageElement(const IStoragePtr &storage, const QString &name)
{
    if (!storage)
        return S_FALSE;
    return storage->DestroyElement(name);
}

namespace {

template <class Element>
using ElementOpener = HRESULT (IStorage::*)(const QString &, std::uint32_t, std::shared_ptr<Element> &);

// Opens the element name of parent for reading, or for writing in a writable document; where it is missing
// and create is set, a writable document creates it. A failure throws with the given line.
template <class Element>
std::shared_ptr<Element> OpenOrCreate(const IStoragePtr &parent, const QString &name, bool create, bool readOnly,
                                      ElementOpener<Element> open, ElementOpener<Element> make, int line)
{
    if (!parent)
        ThrowComError(E_POINTER);
    const std::uint32_t access = readOnly ? STGM_READ : STGM_READWRITE;
    std::shared_ptr<Element> element;
    HRESULT hr = (parent.get()->*open)(name, access | STGM_SHARE_EXCLUSIVE, element);
    if (hr == STG_E_FILENOTFOUND && create && !readOnly)
        hr = (parent.get()->*make)(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, element);
    if (FAILED(hr))
        throw CMyException(hr, "hr", kFileSource, line);
    return element;
}

} // namespace

IStoragePtr CTheDocument::OpenStorage(const IStoragePtr &parent, const QString &name, bool create)
{
    return OpenOrCreate<IStorage>(parent, name, create, m_readOnly, &IStorage::OpenStorage, &IStorage::CreateStorage,
                                  kLineOpenStorage);
}

IStreamPtr CTheDocument::OpenStream(const IStoragePtr &parent, const QString &name, bool create)
{
    return OpenOrCreate<IStream>(parent, name, create, m_readOnly, &IStorage::OpenStream, &IStorage::CreateStream,
                                 kLineOpenStream);
}

// ---------------------------------------------------------------------------------------
// Usage records

void CTheDocument::USAGE::Build(std::uint32_t writtenParts)
{
    title = DocumentString(DocStr::ApplicationTitle);
    // With no version block to read, the text keeps its previous value.
    if (const QString v = QCoreApplication::applicationVersion(); !v.isEmpty())
        version = v;
    reserved1 = writtenParts;
    computer = ShortHostName();
    user = LoginName();
    date = COleDateTime::GetCurrentTime().m_dt;
    unset = false;
    SetHeld(0);
}

void CTheDocument::USAGE::SetHeld(std::uint32_t held)
{
    reserved2.fill(0);
    std::copy(kHeldMark.begin(), kHeldMark.end(), reserved2.begin());
    Put32(reserved2.data() + kHeldOffset, held);
    Put32(reserved2.data() + kCheckOffset, RecordCheck(*this));
}

bool CTheDocument::USAGE::ListsHeld() const
{
    return !unset && std::equal(kHeldMark.begin(), kHeldMark.end(), reserved2.begin())
           && Get32(reserved2.data() + kCheckOffset) == RecordCheck(*this);
}

std::uint32_t CTheDocument::USAGE::HeldElements() const
{
    return ListsHeld() ? Get32(reserved2.data() + kHeldOffset) : 0;
}

bool CTheDocument::USAGE::WrittenByThisProgram() const
{
    return !unset && (reserved2 == kSavedMark || ListsHeld());
}

bool CTheDocument::USAGE::PartWritten(JobPart place) const
{
    const std::uint32_t bit = JobPartWrittenBit(place);
    return WrittenByThisProgram() && bit < 32 && (reserved1 >> bit & 1u) != 0;
}

void CTheDocument::USAGE::Reset()
{
    title.clear();
    version.clear();
    user.clear();
    computer.clear();
    date = 0;
    reserved1 = 0;
    reserved2.fill(0);
    unset = true;
}

void CTheDocument::USAGE::Write(jvq::Archive &ar) const
{
    jvq::WriteVersion(ar, 0x0100);
    jvq::WriteArchiveString(ar, title);
    jvq::WriteArchiveString(ar, version);
    ar.WriteUInt32(reserved1);
    jvq::WriteArchiveString(ar, user);
    jvq::WriteArchiveString(ar, computer);
    ar.WriteDouble(date);
    ar.WriteBytes(reserved2.data(), std::uint32_t(reserved2.size()));
}

void CTheDocument::USAGE::Read(jvq::Archive &ar)
{
    jvq::ReadVersion(ar, {1}, kFileSource, kLineUsage);
    title = jvq::ReadCString(ar);
    version = jvq::ReadCString(ar);
    reserved1 = ar.ReadUInt32();
    user = jvq::ReadCString(ar);
    computer = jvq::ReadCString(ar);
    date = ar.ReadDouble();
    ar.ReadBytes(reserved2.data(), std::uint32_t(reserved2.size()));
    unset = false;
}

// ---------------------------------------------------------------------------------------
// Reading

void CTheDocument::ReadHeader(IStoragePtr root)
{
    if (!StreamExists(root, kHeader))
        ThrowInvalid();
    IStreamPtr stream = OpenStream(root, kHeader, false);
    char magic[sizeof kMagic] = {};
    std::uint32_t got = 0;
    const HRESULT hr = stream->Read(magic, sizeof magic, &got);
    if (FAILED(hr))
        jvq::ThrowArchiveStreamError(hr);
    if (got != sizeof magic || std::memcmp(magic, kMagic, sizeof magic) != 0)
        ThrowInvalid();

    TranslatingArchiveErrors([&] {
        jvq::TArchiveStream ar(stream);
        const std::uint16_t version = ar.ReadUInt16();
        const int major = version >> 8;
        if (major == 2)
            ar.ReadUInt32();
        else if (major != 1)
            ThrowTooNew();
        m_identity = ar.ReadGuid();
        m_headerMark = ar.ReadUInt16();
        m_headerText = jvq::ReadCString(ar);
        m_openCounter = ar.ReadUInt32();
    });
}

void CTheDocument::ReadUsage(IStoragePtr root)
{
    m_creation.Reset();
    m_lastSave.Reset();
    m_usageLost = false;
    // A file this program saved has its usage records: with them gone or unreadable it no
    // longer says what it holds, and a save would drop what it cannot tell from nothing.
    const bool ours = m_headerMark == kHeaderMark;
    const auto lost = [&] {
        m_creation.Reset();
        m_lastSave.Reset();
        m_usageLost = true;
        NoteMissingPart(QStringLiteral("the usage records (@Usage)"));
    };
    if (!StreamExists(root, kUsage)) {
        if (ours)
            lost();
        return;
    }
    IStreamPtr stream = OpenStream(root, kUsage, false);
    TranslatingArchiveErrors([&] {
        try {
            jvq::TArchiveStream ar(stream);
            jvq::ReadVersion(ar, {1}, kFileSource, kLineUsage);
            m_creation.Read(ar);
            m_lastSave.Read(ar);
        } catch (const jvq::TArchiveException &e) {
            // Records of a newer version are refused as such, whoever wrote them.
            if (!ours || e.kind() == jvq::TArchiveException::BadSchema)
                throw;
            lost();
        }
    });
}

void CTheDocument::ReadAttributes(IStoragePtr root)
{
    if (!StreamExists(root, kFileAttributesStream)) {
        // Every save writes it: the job's settings are gone, and a save would write the
        // program's defaults in their place.
        NoteMissingPart(QStringLiteral("the job's settings (@Attributes)"));
        return;
    }
    IStreamPtr stream = OpenStream(root, kFileAttributesStream, false);
    TranslatingArchiveErrors([&] {
        jvq::TArchiveStream ar(stream);
        const std::uint16_t version = jvq::ReadVersion(ar, {1, 2, 3}, kFileSource, kFileLineAttributes);
        const int major = version >> 8;
        if (major >= 2) {
            m_workspaceCode = jvq::ReadCString(ar);
            m_workspaceNote = jvq::ReadCString(ar);
        } else {
            m_workspaceCode.clear();
            m_workspaceNote.clear();
        }
        if (major >= 3) {
            m_templateFolder = jvq::ReadCString(ar);
            m_templateNote = jvq::ReadCString(ar);
            jvq::ReadCString(ar);
        } else {
            m_templateFolder.clear();
            m_templateNote.clear();
        }
        m_imagesIndexed = ar.ReadByte() != 0;
        m_storedImageSize = ar.ReadUInt32();
        m_previewSize = ar.ReadUInt32();
        ReadAspectRatios(ar, *m_aspectRatios);
        m_primaryFirst = (version & 0x01) != 0;
    });
}

void CTheDocument::CallReaders()
{
    // What the details part parses beside this thread ends with the readers, however they end.
    struct EndReadAhead {
        CTheDocument &doc;
        ~EndReadAhead() { doc.m_detailsAhead.reset(); }
    } const endReadAhead{*this};
    // What a quiet read of this file handed over of the parts other than "@Details"; the
    // details part takes the rest of it when it reads.
    std::array<std::shared_ptr<void>, std::size_t(JobPart::Count)> prepared;
    if (m_preparedDetails)
        prepared = std::move(m_preparedDetails->parts);
    TranslatingArchiveErrors([&] {
        if (m_parts[JobPart::Details].read)
            StartDetailsReadAhead();
        for (std::size_t i = 0; i < std::size_t(JobPart::ColourProfile); ++i) {
            const JobPartOps &part = m_parts.parts[i];
            if (!part.read)
                continue;
            const qsizetype notedBefore = m_missingParts.size();
            if (prepared[i] && part.readPrepared)
                part.readPrepared(*this, std::exchange(prepared[i], nullptr));
            else
                part.read(*this);
            QStringList missingStorages;
            for (const JobPartElement &element : part.alwaysWritten) {
                // A storage that is not there is named once, not with each of its streams.
                if (missingStorages.contains(element.storage))
                    continue;
                if (!OpenPartNotingMissing(m_root, element.storage, element.stream, element.storageText,
                                           element.streamText))
                    missingStorages << element.storage;
            }
            // What the last save did not write (a program without that part) is not missing.
            if (!m_lastSave.PartWritten(JobPart(i)))
                m_missingParts.resize(notedBefore);
        }
        // The colour profile has no reader: the slot is reset and the profile read on demand.
        if (m_parts[JobPart::ColourProfile].read)
            m_parts[JobPart::ColourProfile].read(*this);
        if (m_parts.refreshUsedGraphics)
            m_parts.refreshUsedGraphics(*this);
    });
}

bool CTheDocument::LastSavedByThisProgram() const
{
    return m_lastSave.WrittenByThisProgram();
}

bool CTheDocument::LastSaveHeld(SavedElement element) const
{
    return (m_lastSave.HeldElements() & HeldBit(element)) != 0;
}

void CTheDocument::NoteMissingHeldElements()
{
    const std::uint32_t held = m_lastSave.HeldElements();
    if (held == 0)
        return;
    for (const HeldPlace &place : kHeldPlaces) {
        if ((held & HeldBit(place.element)) == 0)
            continue;
        const QString path = QString::fromLatin1(place.path);
        if (HoldsElement(m_root, path, place.storage))
            continue;
        // Named once: not again after a part that found it damaged, nor beside a storage on the
        // way that is named missing.
        const QString text = QString::fromLatin1(place.text);
        bool named = m_missingParts.contains(text);
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); !named && slash > 0;
             slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
            const QString within = QLatin1Char('(') + path.left(slash) + QLatin1Char(')');
            named = std::any_of(m_missingParts.begin(), m_missingParts.end(),
                                [&](const QString &noted) { return noted.endsWith(within); });
        }
        if (!named)
            NoteMissingPart(text);
    }
}

IStoragePtr CTheDocument::OpenPartNotingMissing(const IStoragePtr &parent, const QString &name, const QString &list,
                                                const QString &storageText, const QString &listText)
{
    if (!StorageExists(parent, name)) {
        NoteMissingPart(storageText);
        return nullptr;
    }
    IStoragePtr storage = OpenStorage(parent, name, false);
    if (!StreamExists(storage, list))
        NoteMissingPart(listText);
    return storage;
}

void CTheDocument::ReadFile()
{
    IStoragePtr root = m_root;
    m_missingParts.clear();
    ReadHeader(root);
    ReadUsage(root);
    ReadAttributes(root);
    {
        // A subject's id is named by its record and again by each table that files or links it,
        // and every subject's values by the same few field ids: each is kept once.
        const ObjectIDReadPool ids;
        CallReaders();
    }
    NoteMissingHeldElements();
    // Every save of this program writes those parts: a file it saved last lacks one only when
    // it is damaged. Files of other writers may lack them and keep opening as they are; the
    // usage record's title does not tell them apart, as every writer puts the same title there.
    // A file whose header says this program saved it but whose usage records are gone is
    // damaged as well.
    if (!LastSavedByThisProgram() && !m_usageLost)
        m_missingParts.clear();
}

// ---------------------------------------------------------------------------------------
// Writing

void CTheDocument::WriteHeader()
{
    IStreamPtr stream = OpenStream(m_root, kHeader, true);
    std::uint64_t pos = 0;
    HRESULT hr = stream->Seek(0, STREAM_SEEK_SET, &pos);
    if (FAILED(hr))
        jvq::ThrowArchiveStreamError(hr);
    std::uint32_t written = 0;
    hr = stream->Write(kMagic, sizeof kMagic, &written);
    if (FAILED(hr))
        jvq::ThrowArchiveStreamError(hr);
    jvq::TArchiveStream ar(stream);
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteGuid(m_identity);
    ar.WriteUInt16(kHeaderMark);
    jvq::WriteArchiveString(ar, m_headerText);
    ar.WriteUInt32(m_openCounter);
    ar.Truncate();
}

void CTheDocument::WriteUsage()
{
    IStreamPtr stream = OpenStream(m_root, kUsage, true);
    std::uint32_t written = 0;
    for (std::size_t i = 0; i < m_parts.parts.size(); ++i)
        if (m_parts.parts[i].write)
            written |= 1u << JobPartWrittenBit(JobPart(i));
    m_lastSave.Build(written);
    m_creationFromThisSave = m_creation.unset;
    if (m_creation.unset)
        m_creation = m_lastSave;
    jvq::TArchiveStream ar(stream);
    ar.Seek(0, 0);
    jvq::WriteVersion(ar, 0x0100);
    m_creation.Write(ar);
    m_lastSave.Write(ar);
}

void CTheDocument::SealUsage()
{
    std::uint32_t held = 0;
    {
        // Import workers reach the images' storage under this lock.
        std::lock_guard lock(m_storageLock);
        for (const HeldPlace &place : kHeldPlaces)
            if (HoldsElement(m_root, QString::fromLatin1(place.path), place.storage))
                held |= HeldBit(place.element);
    }
    m_lastSave.SetHeld(held);
    if (m_creationFromThisSave)
        m_creation = m_lastSave;
    IStreamPtr stream = OpenStream(m_root, kUsage, true);
    jvq::TArchiveStream ar(stream);
    ar.Seek(0, 0);
    jvq::WriteVersion(ar, 0x0100);
    m_creation.Write(ar);
    m_lastSave.Write(ar);
}

void CTheDocument::WriteAttributes()
{
    IStreamPtr stream = OpenStream(m_root, kFileAttributesStream, true);
    jvq::TArchiveStream ar(stream);
    ar.Seek(0, 0);
    int major = 1;
    if (!m_templateFolder.isEmpty() || !m_templateNote.isEmpty())
        major = 3;
    else if (!m_workspaceCode.isEmpty() || !m_workspaceNote.isEmpty())
        major = 2;
    jvq::WriteVersion(ar, std::uint16_t((major << 8) | (m_primaryFirst ? 1 : 0)));
    if (major >= 2) {
        jvq::WriteArchiveString(ar, m_workspaceCode);
        jvq::WriteArchiveString(ar, m_workspaceNote);
    }
    if (major >= 3) {
        jvq::WriteArchiveString(ar, m_templateFolder);
        jvq::WriteArchiveString(ar, m_templateNote);
        jvq::WriteArchiveString(ar, QString());
    }
    ar.WriteByte(m_imagesIndexed ? 1 : 0);
    ar.WriteUInt32(m_storedImageSize);
    ar.WriteUInt32(m_previewSize);
    WriteAspectRatios(ar, *m_aspectRatios);
    ar.Truncate();
}

void CTheDocument::CallWriters()
{
    if (m_parts.purgeUnusedGraphics)
        m_parts.purgeUnusedGraphics(*this);
    // What a part started and its write did not take up goes when the writers end.
    const auto dropPrepared = qScopeGuard([this] { m_detailsWrites.reset(); });
    for (auto &part : m_parts.parts)
        if (part.write && part.prepareWrite)
            part.prepareWrite(*this);
    for (auto &part : m_parts.parts) {
        if (part.write) {
            part.write(*this);
            // Between parts too, so the busy message keeps up with a save of few images.
            BitmapProgress();
        }
    }
}

void CTheDocument::CommitRoot()
{
    if (!m_root)
        ThrowComError(E_POINTER);
    const HRESULT hr = m_root->Commit(STGC_DEFAULT);
    if (FAILED(hr))
        throw CMyException(hr, "hr", kFileSource, kLineCommit);
}

void CTheDocument::WriteFile()
{
    WriteHeader();
    WriteUsage();
    WriteAttributes();
    CallWriters();
    SealUsage();
    CommitRoot();
}

void CTheDocument::CallClears()
{
    for (auto &part : m_parts.parts)
        if (part.clear)
            part.clear(*this);
    m_collections.RemoveAll();
}
