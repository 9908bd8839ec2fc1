// The document's composites: the list of composite records, the link of each composite to
// its folder, the page tweaks, the operations and events on them, and the "#Composite"
// storage of the job file.
#include "composite/DocumentComposite.h"

#include "common/Archive.h"
#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "composite/CompositesList.h"
#include "design/DesignCatalog.h"
#include "engine/imaging/PageKinds.h"
#include "document/Document.h"
#include "document/JobCollections.h"
#include "document/JobParts.h"
#include "document/JobServices.h"
#include "document/RecordChecks.h"
#include "document/SubjectOrder.h"
#include "engine/imaging/Container.h"

#include <limits>
#include <set>

struct CTheDocument::CompositesData
{
    CompositesList list;
    COMPOSITE_TWEAKS tweaks;
};

namespace {

constexpr const char *kPartSource = "DocumentComposite";
// A stream of a version this program does not know is refused rather than skipped: a
// skipped "@List" would be rewritten empty by the next save and the job's composites lost.
constexpr int kLineListVersion = 560;
constexpr int kLineTweaksVersion = 590;
constexpr int kLineTweaks = 620;

const QString kCompositeStorage = QStringLiteral("#Composite");
const QString kListStream = QStringLiteral("@List");
const QString kTweaksStream = QStringLiteral("@Tweaks");

constexpr std::uint32_t kStreamBlock = 1 << 16;

// Smallest stored frame entry: an empty name, the units kind and five doubles.
constexpr std::uint64_t kMinFrameBytes = 1 + 4 + 5 * 8;

void WriteFrames(jvq::Archive &ar, const PAGE_TWEAKS::FRAMES &frames)
{
    ar.WriteUInt32(std::uint32_t(frames.size()));
    for (const auto &[name, frame] : frames) {
        jvq::WriteArchiveString(ar, name);
        ar.WriteInt32(frame.units);
        ar.WriteDouble(frame.cx);
        ar.WriteDouble(frame.cy);
        ar.WriteDouble(frame.width);
        ar.WriteDouble(frame.height);
        ar.WriteDouble(frame.rotation);
    }
}

void ReadFrames(jvq::Archive &ar, PAGE_TWEAKS::FRAMES &frames)
{
    const std::uint32_t count = ar.ReadUInt32();
    records::CheckCountFits(ar, count, kMinFrameBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        const QString name = jvq::ReadCString(ar);
        jvqImage::Frame frame;
        frame.units = ar.ReadInt32();
        frame.cx = ar.ReadDouble();
        frame.cy = ar.ReadDouble();
        frame.width = ar.ReadDouble();
        frame.height = ar.ReadDouble();
        frame.rotation = ar.ReadDouble();
        frames[name] = frame;
    }
}

// The named top-level frames of a page image; an object that is no image names none.
PAGE_TWEAKS::FRAMES CollectFrames(const std::shared_ptr<jvqImage::IFrameObject> &object)
{
    PAGE_TWEAKS::FRAMES frames;
    const auto image = std::dynamic_pointer_cast<jvqImage::IImage>(object);
    if (!image)
        return frames;
    for (int i = 0; i < image->GetCount(); ++i) {
        const QString name = image->GetItemName(i);
        if (!name.isEmpty())
            frames[name] = image->GetItemFrame(i);
    }
    return frames;
}

void ApplyFrames(const std::shared_ptr<jvqImage::IFrameObject> &object, const PAGE_TWEAKS::FRAMES &frames)
{
    const auto image = std::dynamic_pointer_cast<jvqImage::IImage>(object);
    if (!image || frames.empty())
        return;
    for (int i = 0; i < image->GetCount(); ++i) {
        const QString name = image->GetItemName(i);
        const auto found = name.isEmpty() ? frames.end() : frames.find(name);
        if (found == frames.end())
            continue;
        image->SetItemFrame(i, found->second);
        const jvqImage::Placement placement = image->GetItemPlacement(i);
        if (placement.kind == 1 && placement.frame.units != jvqImage::UNITS_PARENT)
            image->SetItemPlacement(i, jvqImage::Placement{1, found->second});
    }
}

// The document's part table reaches the members through this registration, made once for
// every program that links the composite operations.
const bool kCompositesPartRegistered = (RegisterCompositesJobPart(), true);

// Copy counts come from orders a job file or an import may carry, so their sum stops at the
// ends of the 32-bit range rather than wrap.
std::int32_t AddCompositeCopies(std::int32_t sum, std::int32_t copies)
{
    std::int32_t result = 0;
    if (!__builtin_add_overflow(sum, copies, &result))
        return result;
    return copies > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

} // namespace

bool PAGE_TWEAKS::Same(const FRAMES &a, const FRAMES &b)
{
    auto j = b.begin();
    for (auto i = a.begin(); i != a.end(); ++i, ++j) {
        const jvqImage::Frame &x = i->second;
        const jvqImage::Frame &y = j->second;
        if (i->first != j->first || x.units != y.units || x.cx != y.cx || x.cy != y.cy || x.width != y.width ||
            x.height != y.height || x.rotation != y.rotation)
            return false;
    }
    return true;
}

void WriteCompositeTweaks(jvq::Archive &ar, const COMPOSITE_TWEAKS &tweaks)
{
    jvq::WriteVersion(ar, 0x0100);
    std::uint32_t count = 0;
    for (const auto &entry : tweaks)
        count += entry.second.empty() ? 0 : 1;
    ar.WriteUInt32(count);
    for (const auto &[key, page] : tweaks) {
        if (page.empty())
            continue;
        WriteObjectID(ar, key);
        jvq::WriteArchiveString(ar, QString());
        WriteFrames(ar, page.first);
        WriteFrames(ar, page.second);
    }
}

void ReadCompositeTweaks(jvq::Archive &ar, COMPOSITE_TWEAKS &tweaks)
{
    jvq::ReadVersion(ar, {1}, kPartSource, kLineTweaks);
    tweaks.clear();
    const std::uint32_t count = ar.ReadUInt32();
    records::CheckCountFits(ar, count, records::MinIdBytes + 1 + 4 + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const QString key = ReadObjectID(ar);
        jvq::ReadCString(ar); // kept empty by every writer
        PAGE_TWEAKS page;
        ReadFrames(ar, page.first);
        ReadFrames(ar, page.second);
        tweaks[key] = std::move(page);
    }
}

bool PageImageFeaturesSubject(const std::shared_ptr<jvqImage::IImage> &image)
{
    if (!image)
        return false;
    for (int i = 0; i < image->GetCount(); ++i) {
        const std::shared_ptr<jvqImage::IFrameObject> object = image->GetItem(i);
        if (!object || std::dynamic_pointer_cast<jvqImage::IDesignAttribute>(object))
            continue;
        if (const auto area = std::dynamic_pointer_cast<jvqImage::AreaObject>(object)) {
            if (area->Kind() == jvqImage::AreaKind::MainSubjectBlock)
                return true;
            continue;
        }
        if (std::dynamic_pointer_cast<jvqImage::IContentHolder>(object))
            return true;
        if (PageImageFeaturesSubject(std::dynamic_pointer_cast<jvqImage::IImage>(object)))
            return true;
    }
    return false;
}

void RegisterCompositesJobPart()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.ReadCompositesPart(); };
    ops.write = [](CTheDocument &doc) { doc.WriteCompositesPart(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearComposites(); };
    RegisterJobPart(JobPart::Composites, std::move(ops));
}

// ---------------------------------------------------------------------------------------
// Records

CTheDocument::CompositesData &CTheDocument::Composites()
{
    if (!m_composites)
        m_composites = std::make_shared<CompositesData>();
    return *m_composites;
}

ID_LIST CTheDocument::GetCompositeKeys() const
{
    return m_composites ? m_composites->list.GetKeys() : ID_LIST();
}

bool CTheDocument::CompositeExists(const QString &key) const
{
    return m_composites && m_composites->list.Contains(key);
}

QString CTheDocument::AddComposite(const QString &name, const QString &folder, const CItemsSet &items)
{
    const QString key = NewObjectIDText();
    COMPOSITE composite;
    composite.name = name;
    Composites().list.Set(key, composite);
    m_collections.compositesFolder.SetOwner(key, folder);
    AddCompositeEvent added(key, folder);
    Fire(&added);
    SetCompositeItemsSet(key, items);
    return key;
}

void CTheDocument::RemoveComposite(const QString &key)
{
    CompositesList &list = Composites().list;
    list.Get(key); // an unknown key throws before anything changes
    m_collections.compositesFolder.RemoveMember(key);
    list.Remove(key);
    RemoveCompositeEvent removed(key);
    FireAndMark({&removed});
}

COMPOSITE &CTheDocument::GetComposite(const QString &key) { return Composites().list.Get(key); }

QString CTheDocument::GetCompositeFolder(const QString &key) const
{
    const QString folder = m_collections.compositesFolder.GetOwner(key);
    return !folder.isEmpty() && FolderExists(folder) ? folder : QString();
}

QString CTheDocument::GetCompositeName(const QString &key) { return GetComposite(key).name; }

void CTheDocument::SetCompositeName(const QString &key, const QString &name)
{
    GetComposite(key).name = name;
    CompositeChangedEvent changed(key);
    CompositeNameChangedEvent renamed(key);
    FireAndMark({&changed, &renamed});
}

const CItemsSet &CTheDocument::GetCompositeItemsSet(const QString &key) { return GetComposite(key).items; }

void CTheDocument::SetCompositeItemsSet(const QString &key, const CItemsSet &items)
{
    CompositesList &list = Composites().list;
    COMPOSITE copy = list.Get(key);
    copy.items = items;
    list.Set(key, copy);
    CompositeChangedEvent changed(key);
    CompositeItemsChangedEvent itemsChanged(key, items);
    FireAndMark({&changed, &itemsChanged});
}

const COMPOSITE_SETTINGS &CTheDocument::GetCompositeSettings(const QString &key) { return GetComposite(key).settings; }

void CTheDocument::SetCompositeSettings(const QString &key, const COMPOSITE_SETTINGS &settings)
{
    GetComposite(key).settings = settings;
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

const COMPOSITE_DESIGNS &CTheDocument::GetCompositeDesigns(const QString &key) { return GetComposite(key).designs; }

void CTheDocument::SetCompositeDesigns(const QString &key, const COMPOSITE_DESIGNS &designs)
{
    COMPOSITE &composite = GetComposite(key);
    if (!(composite.designs == designs))
        Composites().tweaks.erase(key);
    composite.designs = designs;
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

std::uint16_t CTheDocument::GetCompositeFlags(const QString &key) { return GetComposite(key).arrangement; }

void CTheDocument::SetCompositeFlags(const QString &key, std::uint16_t flags)
{
    GetComposite(key).arrangement = flags;
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

QString CTheDocument::GetCompositeFolderPath(const QString &key)
{
    QString path;
    QString folder = GetCompositeFolder(key);
    while (!folder.isEmpty()) {
        const QString name = GetFolderName(folder);
        path = path.isEmpty() ? name : name + QStringLiteral(", ") + path;
        folder = GetParentFolderId(folder);
    }
    return path;
}

QString CTheDocument::GetCompositeFullName(const QString &key)
{
    return GetCompositeFolderPath(key) + GetCompositeName(key);
}

// ---------------------------------------------------------------------------------------
// Subjects and copies

COMPOSITE_SUBJECTS CTheDocument::GetCompositeSubjects(const QString &key)
{
    const CItemsSet &items = GetComposite(key).items;
    std::set<QString, ObjectIDLess> subjects;
    auto addAll = [&](const ID_LIST &ids) { subjects.insert(ids.Items().begin(), ids.Items().end()); };
    for (const QString &folder : items.foldersIn.Items()) {
        if (folder.isEmpty())
            addAll(GetItemIds());
        else if (FolderExists(folder))
            addAll(GetFolderItemIds(folder));
    }
    for (const QString &item : items.itemsIn.Items())
        if (ItemExists(item))
            subjects.insert(item);
    for (const QString &folder : items.foldersOut.Items()) {
        if (folder.isEmpty() || !FolderExists(folder))
            continue;
        const ID_LIST filed = GetFolderItemIds(folder);
        for (const QString &item : filed.Items())
            subjects.erase(item);
    }
    for (const QString &item : items.itemsOut.Items())
        subjects.erase(item);

    COMPOSITE_SUBJECTS result;
    std::set<QString, ObjectIDLess> noCopy;
    for (const QString &id : items.noCopyItems.ids.GetForRead()) {
        if (id.isEmpty() || !FolderExists(id))
            continue;
        const ID_LIST filed = GetFolderItemIds(id);
        for (const QString &item : filed.Items())
            if (subjects.count(item) && noCopy.insert(item).second)
                result.noCopy.Add(item);
    }
    for (const QString &id : items.noCopyItems.ids.GetForRead())
        if (subjects.count(id) && noCopy.insert(id).second)
            result.noCopy.Add(id);
    for (const QString &item : subjects) {
        result.subjects.Add(item);
        if (!ItemHasImages(item))
            result.unmatched.Add(item);
    }
    return result;
}

bool CTheDocument::CompositeFeaturesSubject(const QString &key)
{
    const QString page = GetComposite(key).designs.pageTemplate;
    CDesignCatalog &catalog = GetPageDesignCatalog();
    if (page.isEmpty() || !catalog.Contains(page))
        return false;
    if (catalog.HasOrientationVersions(page))
        return true;
    DesignImagePtr image;
    try {
        image = catalog.GetCurrentImage(page, false);
    } catch (const CMyException &) {
    }
    if (!image)
        throw CMyException(E_FAIL, "E_FAIL", kPartSource, 450);
    return PageImageFeaturesSubject(image);
}

std::int32_t CTheDocument::CountCompositeCopies(const QString &key, COMPOSITE_COPIES *copies)
{
    COMPOSITE_COPIES local;
    COMPOSITE_COPIES &map = copies ? *copies : local;
    const COMPOSITE_SUBJECTS subjects = GetCompositeSubjects(key);
    const COMPOSITE &composite = GetComposite(key);
    const bool fromOrder = composite.items.copiesFromOrder;
    const bool featured = CompositeFeaturesSubject(key);
    map.perSubject.clear();
    map.other = 0;
    std::int32_t total = 0;
    ID_SET set;
    for (const QString &item : subjects.subjects.Items())
        set.ids.GetForWrite().insert(item);
    const ID_LIST sorted = SortItems(set, composite.settings.sort);
    IJobOrders *orders = GetOrdersService();
    for (const QString &item : sorted.Items()) {
        if (IdListHolds(subjects.noCopy, item))
            continue;
        const std::int32_t count = fromOrder ? (orders ? orders->CountCopies(item, OrderCompositeGroup) : 0) : 1;
        if (featured)
            map.perSubject[item] = count;
        else
            map.other = AddCompositeCopies(map.other, count);
        total = AddCompositeCopies(total, count);
    }
    const std::int32_t extra = std::int16_t(composite.items.extraCopies);
    map.other = AddCompositeCopies(map.other, extra);
    return AddCompositeCopies(total, extra);
}

// ---------------------------------------------------------------------------------------
// Page tweaks

void CTheDocument::StorePageTweaks(const QString &key, const std::shared_ptr<jvqImage::IFrameObject> &first,
                                   const std::shared_ptr<jvqImage::IFrameObject> &firstTweaked,
                                   const std::shared_ptr<jvqImage::IFrameObject> &second,
                                   const std::shared_ptr<jvqImage::IFrameObject> &secondTweaked)
{
    (void)first;
    (void)second;
    GetComposite(key);
    if (firstTweaked)
        Composites().tweaks[key].first = CollectFrames(firstTweaked);
    if (secondTweaked)
        Composites().tweaks[key].second = CollectFrames(secondTweaked);
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

bool CTheDocument::HasPageTweaks(const QString &key) const
{
    if (!m_composites)
        return false;
    const auto found = m_composites->tweaks.find(key);
    return found != m_composites->tweaks.end() && !found->second.empty();
}

void CTheDocument::RemovePageTweaks(const QString &key)
{
    if (!HasPageTweaks(key))
        return;
    Composites().tweaks.erase(key);
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

void CTheDocument::ApplyPageTweaks(const QString &key, const std::shared_ptr<jvqImage::IFrameObject> &first,
                                   const std::shared_ptr<jvqImage::IFrameObject> &second)
{
    if (!HasPageTweaks(key))
        return;
    const PAGE_TWEAKS &page = m_composites->tweaks.at(key);
    ApplyFrames(first, page.first);
    ApplyFrames(second, page.second);
}

// ---------------------------------------------------------------------------------------
// The job file

void CTheDocument::ReadCompositesPart()
{
    if (!StorageExists(RootStorage(), kCompositeStorage))
        return;
    CompositesData &data = Composites();
    const IStoragePtr storage = OpenStorage(RootStorage(), kCompositeStorage, false);
    if (StreamExists(storage, kListStream)) {
        jvq::TArchiveMemory ar(jvq::ReadWholeStream(OpenStream(storage, kListStream, false)));
        jvq::ReadVersion(ar, {1}, kPartSource, kLineListVersion);
        ReadCompositesList(ar, data.list);
    }
    if (StreamExists(storage, kTweaksStream)) {
        jvq::TArchiveMemory ar(jvq::ReadWholeStream(OpenStream(storage, kTweaksStream, false)));
        jvq::ReadVersion(ar, {1}, kPartSource, kLineTweaksVersion);
        ReadCompositeTweaks(ar, data.tweaks);
    } else {
        data.tweaks.clear();
    }
}

void CTheDocument::WriteCompositesPart()
{
    const IStoragePtr storage = OpenStorage(RootStorage(), kCompositeStorage, true);
    {
        jvq::TArchiveMemory ar(kStreamBlock);
        jvq::WriteVersion(ar, 0x0100);
        WriteCompositesList(ar, m_composites ? m_composites->list : CompositesList());
        jvq::WriteWholeStream(OpenStream(storage, kListStream, true), ar);
    }
    bool anyTweaks = false;
    if (m_composites)
        for (const auto &entry : m_composites->tweaks)
            anyTweaks = anyTweaks || !entry.second.empty();
    if (anyTweaks) {
        jvq::TArchiveMemory ar(kStreamBlock);
        jvq::WriteVersion(ar, 0x0100);
        WriteCompositeTweaks(ar, m_composites->tweaks);
        jvq::WriteWholeStream(OpenStream(storage, kTweaksStream, true), ar);
    } else if (StreamExists(storage, kTweaksStream)) {
        storage->DestroyElement(kTweaksStream);
    }
}

void CTheDocument::ClearComposites()
{
    if (!m_composites)
        return;
    m_composites->list.Clear();
    m_composites->tweaks.clear();
}
