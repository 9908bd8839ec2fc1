#pragma once
// The one process-wide store of what colour-managed drawing needs: the display's profile,
// colour spaces (a profile with a rendering intent) for sRGB, for the printer's profile and
// for the job's colour profile, and the lcms2 transforms built from them. Everything is made
// on first demand and shared by every renderer. Invalidations (settings changed, print setup
// changed, job closed) wait while any renderer is alive and run when the last one goes, so
// a renderer may hold colour spaces and transforms without locking.
//
// Threads: every operation takes the cache's lock; renderers on any thread may ask at once.
// IcmManager runs on the thread that fires the document's events.

#include "common/Events.h"
#include "platform/com/HResult.h"
#include "platform/icm/Icm.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

class CTheDocument;
class JobColour;

/// A device or proof profile: its name, its bytes and the opened profile. Shared, never
/// changed once made; the serial tells profiles apart for the transform cache.
struct IcmDeviceProfile {
    QString name;
    QByteArray bytes;
    icm::Profile profile;
    std::uint64_t serial = 0;
};
using IcmProfileRef = std::shared_ptr<const IcmDeviceProfile>;
/// Opens the bytes (lcms2's sRGB when sRGB is true); null when lcms2 refuses them.
IcmProfileRef MakeIcmDeviceProfile(const QString &name, const QByteArray &bytes, bool sRGB = false);

/// A source colour space owned by the cache: one profile at one rendering intent, with the
/// transforms made from it, keyed by device profile, proof profile and pixel layout.
class IcmColorSpace
{
public:
    IcmColorSpace(std::shared_ptr<const icm::Profile> profile, int intent);
    int Intent() const { return m_intent; }
    const icm::Profile &Profile() const { return *m_profile; }
    /// The transform from this space to the device (through the proof profile when given)
    /// for the layout; made on first use and kept. Null when lcms2 refuses.
    const icm::Transform *GetTransform(const IcmProfileRef &device, const IcmProfileRef &proof,
                                       QImage::Format format);

private:
    std::shared_ptr<const icm::Profile> m_profile;
    int m_intent;
    std::mutex m_lock;
    std::map<std::tuple<std::uint64_t, std::uint64_t, int>, std::unique_ptr<icm::Transform>> m_transforms;
};

/// Receives profile bytes from a profile source.
class IcmProfileSink
{
public:
    virtual ~IcmProfileSink() = default;
    virtual HRESULT Write(const std::uint8_t *bytes, std::uint32_t count) = 0;
};

class IcmCache
{
public:
    /// A source of profile bytes.
    class AProfile
    {
    public:
        virtual ~AProfile() = default;
        /// Delivers the whole profile to the sink.
        virtual HRESULT Write(IcmProfileSink &sink) = 0;
        virtual int GetOwnerKey() = 0;
    };
    class APrinterProfile : public AProfile
    {
    };
    class ADocumentSpace : public AProfile
    {
    public:
        virtual int GetSlot() = 0;
        virtual int GetProfileId() = 0;
    };

    static IcmCache &Instance();

    /// Renderers count themselves in and out; invalidations wait for the count to reach 0.
    void Enter();
    void Leave();

    HRESULT GetDisplayProfile(IcmProfileRef &out);
    /// Always "sRGB Color Space Profile.icm".
    static HRESULT GetSRGBProfileName(QString &out);
    /// lcms2's built-in sRGB, under that name.
    HRESULT GetSRGBProfile(IcmProfileRef &out);
    HRESULT GetSRGBSpace(int intent, IcmColorSpace *&out);
    HRESULT GetPrinterProfile(APrinterProfile &source, IcmProfileRef &out);
    HRESULT GetPrinterSpace(APrinterProfile &source, int intent, IcmColorSpace *&out);
    /// S_FALSE with null when the job's profile is "None".
    HRESULT GetDocumentSpace(ADocumentSpace &source, int intent, IcmColorSpace *&out);

    // Each answers true when maintenance ran (or had nothing to do), false when deferred.
    bool InvalidatePrinter(int ownerKey);
    bool InvalidateDocument(int ownerKey);
    bool ReleaseAllSpaces();
    bool ForgetDisplayProfile();
    bool ReleaseAll();

    // What tests and benchmarks observe.
    int BusyCount();
    int EntryCount();
    /// The use count of the entry's colour space for the intent; the entry of built-in space
    /// id (or of the job's first document record when id is 0). -1 when there is none.
    int UseCount(int builtinId, int intent);
    bool SameEntryForSRGBAndDocument();
    /// Transforms made since the process started.
    static std::uint64_t TransformsBuilt();

private:
    struct Entry;
    struct Record;
    IcmCache();
    ~IcmCache();

    Entry *BuiltinEntry(int id);
    Entry *CalibratedEntry(const icm::CalibratedDescription &description);
    HRESULT FileEntry(AProfile &source, Entry *&out);
    HRESULT SpaceOf(Entry &entry, Record &record, int intent, IcmColorSpace *&out);
    void ReleaseRecord(Record &record);
    void FreeEntry(Entry *entry);
    bool Maintain();

    std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::map<int, Entry *> m_builtinIndex;
    std::map<QByteArray, Entry *> m_calibratedIndex;
    std::unique_ptr<Record> m_srgb;
    std::map<int, std::unique_ptr<Record>> m_printers;
    std::map<std::pair<int, int>, std::unique_ptr<Record>> m_documents;
    IcmProfileRef m_display;
    IcmProfileRef m_srgbProfile;
    int m_busy = 0;
    unsigned m_flags = 0;
    std::vector<int> m_pendingPrinters;
    std::vector<int> m_pendingDocuments;
};

/// The printer's profile, from the print settings' profile for the current target.
class IcmPrinter : public IcmCache::APrinterProfile
{
public:
    HRESULT Write(IcmProfileSink &sink) override;
    int GetOwnerKey() override { return 0; }
};

/// The job's colour space for a slot, from the job colour management follows (the colour
/// part IcmManager holds, so that a renderer's thread never looks the part up in the job).
class IcmDocument : public IcmCache::ADocumentSpace
{
public:
    explicit IcmDocument(int slot);
    HRESULT Write(IcmProfileSink &sink) override;
    int GetOwnerKey() override { return 0; }
    int GetSlot() override { return m_slot; }
    int GetProfileId() override;

private:
    int m_slot;
    int m_id = 0;
    bool m_resolved = false;
};

/// Requests the cache's invalidations: after settings or print setup changed, and when the
/// job closes.
class IcmManager : public EventSink
{
public:
    static IcmManager &Instance();
    /// The job document colour management serves; attaching to its events once. Null detaches.
    /// Looks up the job's colour part (JobColour) here, on the UI thread.
    void AttachToDocument(CTheDocument *doc);
    CTheDocument *Document() const { return m_doc; }
    /// The attached job's colour part; null when none is attached.
    JobColour *Colour() const { return m_colour; }
    void OnSettingsChanged();
    void OnPrinterChanged();
    std::int32_t OnEvent(EventSource *source, Event *event) override;
    void OnDetached(EventSource *source) override;

private:
    CTheDocument *m_doc = nullptr;
    JobColour *m_colour = nullptr;
    bool m_attached = false;
};

/// Counts a renderer in the cache for its lifetime.
class IcmCacheUse
{
public:
    IcmCacheUse() { IcmCache::Instance().Enter(); }
    ~IcmCacheUse() { IcmCache::Instance().Leave(); }
    IcmCacheUse(const IcmCacheUse &) = delete;
    IcmCacheUse &operator=(const IcmCacheUse &) = delete;
};

/// The largest printer profile copied.
constexpr qint64 kMaxPrinterProfileBytes = 0x400000;
constexpr HRESULT kIcmNoPrinterProfile = HRESULT_FROM_WIN32(2301);   // 0x800708FD
constexpr HRESULT kIcmUnknownProfileId = HRESULT_FROM_WIN32(2307);   // 0x80070903
