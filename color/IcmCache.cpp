/*
 * Caches opened colour profiles, the colour spaces made from them for each rendering intent, and
 * the transforms those spaces build on demand. A request finds or makes a Record for its owner;
 * the Record points to an Entry, which can be shared and holds one space per intent. Invalidations
 * set flags or queue owner keys, and Maintain does the work only when no caller is between Enter
 * and Leave, because spaces are handed out as raw pointers. IcmManager turns settings, printer and
 * document changes into invalidations, while IcmPrinter and IcmDocument stream the profile bytes
 * in.
 */
#include "color/IcmCache.h"

#include "color/BuiltinColorSpaces.h"
#include "color/ColorManagementSettings.h"
#include "color/IcmPrintSettings.h"
#include "color/JobColour.h"
#include "document/DocumentEvents.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Incremented before use, so the first serial is 1 and 0 is free to mean "no proof profile" in the
// transform keys.
std::atomic<std::uint64_t> g_profileSerial{0};
std::atomic<std::uint64_t> g_transformsBuilt{0};

// Maintenance flags.
constexpr unsigned kPending = 0x01;
// Not acted on directly: Maintain expands it into the display, fallback and entry flags.
constexpr unsigned kReleaseEverything = 0x02;
constexpr unsigned kForgetDisplay = 0x04;
constexpr unsigned kDropFallback = 0x08;
constexpr unsigned kDropSpaces = 0x20;
constexpr unsigned kFreeEntries = 0x40;

constexpr unsigned kKindBuiltin = 1;
constexpr unsigned kKindCalibrated = 2;
constexpr unsigned kKindFile = 4;

// Printer profiles are copied in blocks of this size.
constexpr qint64 kCopyBlock = 128 * 1024;

const QString kSRGBProfileName = QStringLiteral("sRGB Color Space Profile.icm");

// Collects a profile's bytes in memory; profile copies never go to shared temporary files.
class MemorySink : public IcmProfileSink
{
public:
    HRESULT Write(const std::uint8_t *bytes, std::uint32_t count) override
    {
        // The sum is made in 64 bits, so a large count cannot wrap around and slip under the limit
        // of 16 bytes less than 2 GiB.
        if (qint64(m_bytes.size()) + count > 0x7FFFFFF0)
            return E_OUTOFMEMORY;
        m_bytes.append(reinterpret_cast<const char *>(bytes), qsizetype(count));
        return S_OK;
    }
    QByteArray m_bytes;
};

// Hands the job's profile blocks on to the cache's writer.
class DocStream : public JobColour::ColorProfileStreamOut
{
public:
    explicit DocStream(IcmProfileSink &sink) : m_sink(sink) {}
    // The HRESULT is reduced to true or false here, so the sink's exact error does not reach
    // IcmDocument::Write.
    bool Write(const std::uint8_t *bytes, std::uint32_t count) override { return SUCCEEDED(m_sink.Write(bytes, count)); }

private:
    IcmProfileSink &m_sink;
};

} // namespace

// Returns null when the profile cannot be opened. With sRGB set, the bytes argument is ignored and
// the built profile supplies its own. Each success takes a new serial, so the same bytes opened
// twice count as two devices in the transform keys.
IcmProfileRef MakeIcmDeviceProfile(const QString &name, const QByteArray &bytes, bool sRGB)
{
    auto profile = std::make_shared<IcmDeviceProfile>();
    profile->name = name;
    profile->profile = sRGB ? icm::Profile::Srgb() : icm::Profile::FromBytes(bytes);
    if (!profile->profile.IsValid())
        return nullptr;
    profile->bytes = sRGB ? profile->profile.Bytes() : bytes;
    profile->serial = ++g_profileSerial;
    return profile;
}

// Colour spaces ------------------------------------------------------------------------------

IcmColorSpace::IcmColorSpace(std::shared_ptr<const icm::Profile> profile, int intent)
    : m_profile(std::move(profile)), m_intent(intent)
{
}

// The returned transform belongs to this space and lives as long as it does. Null means there is
// no device profile, the pixel format is not a direct one, or the transform could not be made.
const icm::Transform *IcmColorSpace::GetTransform(const IcmProfileRef &device, const IcmProfileRef &proof,
                                                  QImage::Format format)
{
    if (!device || !icm::Transform::IsDirectFormat(format))
        return nullptr;
    // Keyed by serial, not by address: a new profile could be allocated where a freed one was and
    // would then match an outdated transform.
    const auto key = std::make_tuple(device->serial, proof ? proof->serial : 0, int(format));
    std::lock_guard guard(m_lock);
    auto it = m_transforms.find(key);
    if (it != m_transforms.end())
        return it->second.get();
    icm::Transform transform =
        proof ? icm::Transform::CreateProofing(*m_profile, device->profile, proof->profile, m_intent, format)
              : icm::Transform::Create(*m_profile, device->profile, m_intent, format);
    // A failure is not stored, so the next call with the same key tries again.
    if (!transform.IsValid())
        return nullptr;
    ++g_transformsBuilt;
    auto owned = std::make_unique<icm::Transform>(std::move(transform));
    const icm::Transform *result = owned.get();
    // Moving the unique_ptr leaves the transform itself in place, so the result pointer taken
    // above stays valid.
    m_transforms.emplace(key, std::move(owned));
    return result;
}

// The cache ----------------------------------------------------------------------------------

struct IcmCache::Entry {
    // Bit set of kinds. A built-in space carries both the built-in and the calibrated bit, which
    // tells FreeEntry to remove it from both indexes.
    unsigned kinds = 0;
    int builtinId = 0;
    icm::CalibratedDescription description{};
    // A file entry's profile, kept in memory.
    IcmProfileRef file;
    std::shared_ptr<const icm::Profile> profile;
    std::unique_ptr<IcmColorSpace> spaces[4];
    // For each intent, how many records have asked for the space; it is deleted when the count
    // returns to zero.
    int uses[4] = {0, 0, 0, 0};
    // Number of records pointing at this entry. ReleaseRecord frees the entry with the last of
    // them.
    int references = 0;
};

// One owner's hold on an entry. It does not own the entry; m_entries does.
struct IcmCache::Record {
    Entry *entry = nullptr;
    // Set when the source answered "None", so later requests need not ask it again.
    bool noProfile = false;
    // Intents this record has already counted in the entry's uses, so that each is counted once
    // and given back once.
    bool asked[4] = {false, false, false, false};
};

IcmCache::IcmCache() = default;
IcmCache::~IcmCache() = default;

IcmCache &IcmCache::Instance()
{
    static IcmCache cache;
    return cache;
}

std::uint64_t IcmCache::TransformsBuilt()
{
    return g_transformsBuilt.load();
}

void IcmCache::Enter()
{
    std::lock_guard guard(m_lock);
    ++m_busy;
}

void IcmCache::Leave()
{
    std::lock_guard guard(m_lock);
    // Tolerates a Leave without an Enter; the count does not go below zero.
    if (m_busy > 0)
        --m_busy;
    // The last caller out runs whatever was put off while the cache was busy.
    if (m_busy == 0)
        Maintain();
}

HRESULT IcmCache::GetDisplayProfile(IcmProfileRef &out)
{
    std::lock_guard guard(m_lock);
    if (!m_display) {
        // A display profile lcms2 cannot open counts as none: the screen is taken as sRGB.
        m_display = MakeIcmDeviceProfile(QStringLiteral("display"), icm::DisplayProfileBytes());
        if (!m_display)
            m_display = MakeIcmDeviceProfile(kSRGBProfileName, {}, true);
    }
    out = m_display;
    return out ? S_OK : E_FAIL;
}

HRESULT IcmCache::GetSRGBProfileName(QString &out)
{
    out = kSRGBProfileName;
    return S_OK;
}

HRESULT IcmCache::GetSRGBProfile(IcmProfileRef &out)
{
    std::lock_guard guard(m_lock);
    if (!m_srgbProfile)
        m_srgbProfile = MakeIcmDeviceProfile(kSRGBProfileName, {}, true);
    out = m_srgbProfile;
    return out ? S_OK : E_FAIL;
}

IcmCache::Entry *IcmCache::CalibratedEntry(const icm::CalibratedDescription &description)
{
    // The key is the raw 48 bytes of the twelve floats, so only descriptions that are equal bit
    // for bit share an entry.
    const QByteArray key(reinterpret_cast<const char *>(description.data()), qsizetype(sizeof(float) * 12));
    auto it = m_calibratedIndex.find(key);
    if (it != m_calibratedIndex.end())
        return it->second;
    auto entry = std::make_unique<Entry>();
    entry->kinds = kKindCalibrated;
    entry->description = description;
    Entry *raw = entry.get();
    m_entries.push_back(std::move(entry));
    m_calibratedIndex.emplace(key, raw);
    return raw;
}

IcmCache::Entry *IcmCache::BuiltinEntry(int id)
{
    auto it = m_builtinIndex.find(id);
    if (it != m_builtinIndex.end())
        return it->second;
    Entry *entry = CalibratedEntry(ComputeCalibratedDescription(BuiltinSpace(id)));
    entry->kinds |= kKindBuiltin;
    entry->builtinId = id;
    m_builtinIndex.emplace(id, entry);
    return entry;
}

// Makes a new entry on every call, with no search for an equal profile. The caller must count its
// own reference; on failure out is left untouched and nothing is added.
HRESULT IcmCache::FileEntry(AProfile &source, Entry *&out)
{
    MemorySink sink;
    const HRESULT hr = source.Write(sink);
    if (FAILED(hr))
        return hr;
    IcmProfileRef file = MakeIcmDeviceProfile(QString(), sink.m_bytes);
    if (!file)
        return E_FAIL;
    auto entry = std::make_unique<Entry>();
    entry->kinds = kKindFile;
    // Shares ownership of the whole device profile while pointing at its inner profile. It must
    // come before the next line, which moves file away.
    entry->profile = std::shared_ptr<const icm::Profile>(file, &file->profile);
    entry->file = std::move(file);
    out = entry.get();
    m_entries.push_back(std::move(entry));
    return S_OK;
}

// Gives the record its space for one intent and counts the use. If the sRGB record and a job with
// space 1 both ask for intent 0, they get the same space and uses[0] is 2; it is deleted after
// both have been released. The caller must have checked the intent, as it indexes the arrays.
HRESULT IcmCache::SpaceOf(Entry &entry, Record &record, int intent, IcmColorSpace *&out)
{
    // A repeated request must not raise the count again, because ReleaseRecord lowers it once per
    // intent.
    if (record.asked[intent]) {
        out = entry.spaces[intent].get();
        return S_OK;
    }
    if (entry.uses[intent] == 0) {
        // File entries arrive with a profile. Calibrated ones build theirs at the first request,
        // and all four intents then share it.
        if (!entry.profile) {
            auto profile = std::make_shared<icm::Profile>(icm::Profile::MatrixShaper(entry.description));
            if (!profile->IsValid())
                return E_FAIL;
            entry.profile = std::move(profile);
        }
        entry.spaces[intent] = std::make_unique<IcmColorSpace>(entry.profile, intent);
    }
    ++entry.uses[intent];
    record.asked[intent] = true;
    out = entry.spaces[intent].get();
    return S_OK;
}

HRESULT IcmCache::GetSRGBSpace(int intent, IcmColorSpace *&out)
{
    out = nullptr;
    if (!icm::IsValidIntent(intent))
        return E_INVALIDARG;
    std::lock_guard guard(m_lock);
    if (!m_srgb)
        m_srgb = std::make_unique<Record>();
    if (!m_srgb->entry) {
        // The same entry a job with built-in space 1 gets, so both share profile, spaces and
        // transforms.
        m_srgb->entry = BuiltinEntry(1);
        ++m_srgb->entry->references;
    }
    return SpaceOf(*m_srgb->entry, *m_srgb, intent, out);
}

HRESULT IcmCache::GetPrinterProfile(APrinterProfile &source, IcmProfileRef &out)
{
    out = nullptr;
    std::lock_guard guard(m_lock);
    auto &record = m_printers[source.GetOwnerKey()];
    if (!record)
        record = std::make_unique<Record>();
    // After a failed read the record stays without an entry, so the next call reads the profile
    // again.
    if (!record->entry) {
        Entry *entry = nullptr;
        const HRESULT hr = FileEntry(source, entry);
        if (FAILED(hr))
            return hr;
        record->entry = entry;
        ++entry->references;
    }
    out = record->entry->file;
    return S_OK;
}

HRESULT IcmCache::GetPrinterSpace(APrinterProfile &source, int intent, IcmColorSpace *&out)
{
    out = nullptr;
    if (!icm::IsValidIntent(intent))
        return E_INVALIDARG;
    std::lock_guard guard(m_lock);
    IcmProfileRef unused;
    // Makes sure that the record exists and has an entry before both are dereferenced below. It
    // takes m_lock a second time, so the mutex has to be recursive.
    const HRESULT hr = GetPrinterProfile(source, unused);
    if (FAILED(hr))
        return hr;
    Record &record = *m_printers[source.GetOwnerKey()];
    return SpaceOf(*record.entry, record, intent, out);
}

HRESULT IcmCache::GetDocumentSpace(ADocumentSpace &source, int intent, IcmColorSpace *&out)
{
    out = nullptr;
    if (!icm::IsValidIntent(intent))
        return E_INVALIDARG;
    std::lock_guard guard(m_lock);
    // One owner can have several slots, each with its own record; InvalidateDocument drops them
    // all by the owner key.
    const auto key = std::make_pair(source.GetOwnerKey(), source.GetSlot());
    auto &slot = m_documents[key];
    if (!slot)
        slot = std::make_unique<Record>();
    Record &record = *slot;
    if (!record.entry && !record.noProfile) {
        const int id = source.GetProfileId();
        Entry *entry = nullptr;
        if (IsBuiltinSpace(id)) {
            entry = BuiltinEntry(id);
        } else if (id == kProfileIdIccFile) {
            const HRESULT hr = FileEntry(source, entry);
            if (FAILED(hr))
                return hr;
        } else if (id == kProfileIdNone) {
            record.noProfile = true;
        } else {
            // Unlike "None", an unknown id is not remembered, so the source is asked again next
            // time.
            return kIcmUnknownProfileId;
        }
        if (entry) {
            record.entry = entry;
            ++entry->references;
        }
    }
    // S_FALSE with a null space tells the caller that the job deliberately has no profile, as
    // distinct from an error.
    if (record.noProfile)
        return S_FALSE;
    return SpaceOf(*record.entry, record, intent, out);
}

// The index keys are read from the entry itself, so the erase from m_entries, which destroys it,
// has to come last.
void IcmCache::FreeEntry(Entry *entry)
{
    if (entry->kinds & kKindBuiltin)
        m_builtinIndex.erase(entry->builtinId);
    if (entry->kinds & kKindCalibrated)
        m_calibratedIndex.erase(
            QByteArray(reinterpret_cast<const char *>(entry->description.data()), qsizetype(sizeof(float) * 12)));
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [entry](const std::unique_ptr<Entry> &e) { return e.get() == entry; }),
                    m_entries.end());
}

// Gives back what the record counted: one use for each intent it asked for, then its reference.
// The record is left empty, and the caller removes it from its map.
void IcmCache::ReleaseRecord(Record &record)
{
    Entry *entry = record.entry;
    if (!entry)
        return;
    for (int i = 0; i < 4; ++i) {
        if (!record.asked[i])
            continue;
        record.asked[i] = false;
        if (entry->uses[i] > 0 && --entry->uses[i] == 0)
            entry->spaces[i].reset();
    }
    record.entry = nullptr;
    if (--entry->references <= 0)
        FreeEntry(entry);
}

// Carries out the pending work; m_lock must be held. Returns false when callers are still inside,
// in which case flags and queues stay for the last Leave, and true when the work is done or there
// was none.
bool IcmCache::Maintain()
{
    if (m_busy > 0)
        return false;
    if (!(m_flags & kPending))
        return true;
    if (m_flags & kReleaseEverything)
        m_flags = (m_flags & ~kReleaseEverything) | kForgetDisplay | kDropFallback | kFreeEntries;
    if (m_flags & kForgetDisplay)
        m_display.reset();
    // There is no fallback profile to drop: a transform lcms2 refuses is reported as such.
    if (m_flags & kFreeEntries) {
        // Records and entries go together, so no counts need to be undone one by one. The queued
        // keys and the drop-spaces flag are cleared too, since nothing is left for them to act on.
        m_srgb.reset();
        m_printers.clear();
        m_documents.clear();
        m_builtinIndex.clear();
        m_calibratedIndex.clear();
        m_entries.clear();
        m_srgbProfile.reset();
        m_pendingPrinters.clear();
        m_pendingDocuments.clear();
        m_flags &= ~kDropSpaces;
    }
    if (m_flags & kDropSpaces) {
        // Entries and their opened profiles stay; only the spaces and their transforms go. The
        // counts and the asked marks must be cleared together: a mark left set would make SpaceOf
        // return S_OK with a null space.
        for (auto &entry : m_entries) {
            for (int i = 0; i < 4; ++i) {
                entry->spaces[i].reset();
                entry->uses[i] = 0;
            }
        }
        auto clearAsked = [](Record &record) { std::fill(std::begin(record.asked), std::end(record.asked), false); };
        if (m_srgb)
            clearAsked(*m_srgb);
        for (auto &[key, record] : m_printers)
            clearAsked(*record);
        for (auto &[key, record] : m_documents)
            clearAsked(*record);
    }
    for (int key : m_pendingPrinters) {
        // A key queued twice is simply not found the second time.
        auto it = m_printers.find(key);
        if (it != m_printers.end()) {
            ReleaseRecord(*it->second);
            m_printers.erase(it);
        }
    }
    m_pendingPrinters.clear();
    for (int key : m_pendingDocuments) {
        // Walks the whole map because one owner key may match several slots; erase returns the
        // next position, so the iterator advances only in the other branch.
        for (auto it = m_documents.begin(); it != m_documents.end();) {
            if (it->first.first == key) {
                ReleaseRecord(*it->second);
                it = m_documents.erase(it);
            } else {
                ++it;
            }
        }
    }
    m_pendingDocuments.clear();
    m_flags = 0;
    return true;
}

// Like the other invalidations, returns true when the work was done at once and false when it
// waits for the last Leave.
bool IcmCache::InvalidatePrinter(int ownerKey)
{
    std::lock_guard guard(m_lock);
    m_pendingPrinters.push_back(ownerKey);
    m_flags |= kPending;
    return Maintain();
}

bool IcmCache::InvalidateDocument(int ownerKey)
{
    std::lock_guard guard(m_lock);
    m_pendingDocuments.push_back(ownerKey);
    m_flags |= kPending;
    return Maintain();
}

bool IcmCache::ReleaseAllSpaces()
{
    std::lock_guard guard(m_lock);
    m_flags |= kPending | kDropSpaces;
    return Maintain();
}

bool IcmCache::ForgetDisplayProfile()
{
    std::lock_guard guard(m_lock);
    m_flags |= kPending | kForgetDisplay;
    return Maintain();
}

bool IcmCache::ReleaseAll()
{
    std::lock_guard guard(m_lock);
    m_flags |= kPending | kReleaseEverything;
    return Maintain();
}

int IcmCache::BusyCount()
{
    std::lock_guard guard(m_lock);
    return m_busy;
}

int IcmCache::EntryCount()
{
    std::lock_guard guard(m_lock);
    return int(m_entries.size());
}

// Id 0 looks at the first document record instead of a built-in space. The answer is -1 for an
// invalid intent or when there is no entry.
int IcmCache::UseCount(int builtinId, int intent)
{
    std::lock_guard guard(m_lock);
    if (!icm::IsValidIntent(intent))
        return -1;
    Entry *entry = nullptr;
    if (builtinId == 0) {
        if (!m_documents.empty())
            entry = m_documents.begin()->second->entry;
    } else {
        auto it = m_builtinIndex.find(builtinId);
        if (it != m_builtinIndex.end())
            entry = it->second;
    }
    return entry ? entry->uses[intent] : -1;
}

bool IcmCache::SameEntryForSRGBAndDocument()
{
    std::lock_guard guard(m_lock);
    return m_srgb && m_srgb->entry && !m_documents.empty() && m_documents.begin()->second->entry == m_srgb->entry;
}

// Profile sources ----------------------------------------------------------------------------

HRESULT IcmPrinter::Write(IcmProfileSink &sink)
{
    QString path = GetIcmPrintSettings().GetIcmProfile();
    if (path.isEmpty())
        return kIcmNoPrinterProfile;
    if (!icm::MakeColorPathAbsolute(path))
        return HRESULT_FROM_WIN32(123); // ERROR_INVALID_NAME
    QFile file(path);
    // A profile that cannot be read is no profile: nothing would be converted correctly.
    if (!file.open(QIODevice::ReadOnly))
        return kIcmNoPrinterProfile;
    const qint64 size = file.size();
    if (size > kMaxPrinterProfileBytes)
        return kIcmNoPrinterProfile;
    qint64 left = size;
    while (left > 0) {
        // A 300 KiB file goes out as blocks of 128, 128 and 44 KiB. An empty block while bytes are
        // still due means the read failed or the file became shorter.
        const QByteArray block = file.read(std::min(left, kCopyBlock));
        if (block.isEmpty())
            return HRESULT_FROM_WIN32(30); // ERROR_READ_FAULT
        const HRESULT hr = sink.Write(reinterpret_cast<const std::uint8_t *>(block.constData()),
                                      std::uint32_t(block.size()));
        if (FAILED(hr))
            return hr;
        left -= block.size();
    }
    return S_OK;
}

IcmDocument::IcmDocument(int slot) : m_slot(slot) {}

// Asks the job once and keeps the answer. With no job, or when the job throws, the result is 0 and
// stays unresolved, so a later call asks again; GetDocumentSpace reports 0 as an unknown id.
int IcmDocument::GetProfileId()
{
    if (!m_resolved) {
        JobColour *colour = IcmManager::Instance().Colour();
        if (!colour)
            return 0;
        try {
            m_id = colour->GetProfileId(m_slot);
            m_resolved = true;
        } catch (...) {
            m_id = 0;
        }
    }
    return m_id;
}

HRESULT IcmDocument::Write(IcmProfileSink &sink)
{
    JobColour *colour = IcmManager::Instance().Colour();
    if (!colour)
        return E_FAIL;
    // Called to fill m_id and m_resolved; the flag is tested because the returned 0 alone does not
    // tell why there is no id.
    GetProfileId();
    if (!m_resolved)
        return E_FAIL;
    if (m_id != kProfileIdIccFile)
        return E_UNEXPECTED;
    // Reading the job may throw; the exception is turned into an error code so that it does not
    // pass through the cache.
    try {
        DocStream stream(sink);
        return colour->StreamColorProfile(stream, m_slot) ? S_OK : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// The manager --------------------------------------------------------------------------------

IcmManager &IcmManager::Instance()
{
    static IcmManager manager;
    return manager;
}

void IcmManager::AttachToDocument(CTheDocument *doc)
{
    if (doc == m_doc)
        return;
    if (m_doc && m_attached)
        m_doc->Detach(this);
    m_doc = doc;
    m_colour = doc ? &JobColour::Of(*doc) : nullptr;
    if (m_doc) {
        m_doc->Attach(this);
        m_attached = true;
    }
    // Every document is cached under owner key 0, so without this the new job would be given the
    // previous job's colour space.
    IcmCache::Instance().InvalidateDocument(0);
}

// Switching colour management off empties the whole cache. Otherwise printer and job records are
// dropped, as are all spaces and the display profile, while a built-in entry still held by the
// sRGB record keeps its opened profile.
void IcmManager::OnSettingsChanged()
{
    IcmCache &cache = IcmCache::Instance();
    if (!ColorManagementSettings::Instance().enabled) {
        cache.ReleaseAll();
        return;
    }
    cache.InvalidatePrinter(0);
    cache.ReleaseAllSpaces();
    cache.ForgetDisplayProfile();
    cache.InvalidateDocument(0);
}

void IcmManager::OnPrinterChanged()
{
    IcmCache::Instance().InvalidatePrinter(0);
}

std::int32_t IcmManager::OnEvent(EventSource *, Event *event)
{
    if (m_attached && (IsEventOf<FileClosingEvent>(event) || IsEventOf<FileCloseEvent>(event)))
        IcmCache::Instance().InvalidateDocument(0);
    return 0;
}

void IcmManager::OnDetached(EventSource *source)
{
    // The source is compared so that a notice from another document does not clear the current
    // one. Both pointers are dropped together, because m_colour was obtained from m_doc.
    if (m_attached && source == m_doc) {
        m_attached = false;
        m_doc = nullptr;
        m_colour = nullptr;
        IcmCache::Instance().InvalidateDocument(0);
    }
}
