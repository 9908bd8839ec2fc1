// The job's composites part: the composite records, the page tweaks, the operations and
// events on them, and the "#Composite" storage of the job file.
#include "composite/JobComposites.h"

#include "common/Archive.h"
#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "design/DesignCatalog.h"
#include "document/Document.h"
#include "document/JobCollections.h"
#include "document/JobServices.h"
#include "document/RecordChecks.h"
#include "document/SubjectOrder.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PageKinds.h"

#include <limits>
#include <set>

namespace {

// The name the errors of this part carry.
constexpr const char *kCompositesSource = "DocumentComposite";
// A stream of a version this program does not know is refused rather than skipped: a
// skipped "@List" would be rewritten empty by the next save and the job's composites lost.
constexpr int kLineListVersion = 560;
// Goes with the outer version word of "@Tweaks". ReadCompositeTweaks reads a second version word
// and passes 620 for it, so the two can be told apart.
constexpr int kLineTweaksVersion = 590;

// These names must stay above kCompositesPartRegistered: its initialiser runs the registration,
// which uses them, and the variables of one source file are initialised in the order they are
// defined.
const QString kCompositeStorage = QStringLiteral("#Composite");
const QString kListStream = QStringLiteral("@List");
const QString kTweaksStream = QStringLiteral("@Tweaks");

constexpr std::uint32_t kStreamBlock = 1 << 16;

// The named top-level frames of a page image; an object that is no image names none.
PAGE_TWEAKS::FRAMES CollectFrames(const std::shared_ptr<jvqImage::IFrameObject> &object)
{
    // Objects that share a name share one entry. The frame of the last one is kept, and
    // ApplyFrames would later give it to each of them.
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

// Matches objects by name and not by position, so stored frames still find their objects when the
// template's objects change order. Objects without a stored frame keep their own.
void ApplyFrames(const std::shared_ptr<jvqImage::IFrameObject> &object, const PAGE_TWEAKS::FRAMES &frames)
{
    const auto image = std::dynamic_pointer_cast<jvqImage::IImage>(object);
    if (!image || frames.empty())
        return;
    for (int i = 0; i < image->GetCount(); ++i) {
        const QString name = image->GetItemName(i);
        // An unnamed object is never looked up, even if the stored map holds an empty name.
        const auto found = name.isEmpty() ? frames.end() : frames.find(name);
        if (found == frames.end())
            continue;
        image->SetItemFrame(i, found->second);
        const jvqImage::Placement placement = image->GetItemPlacement(i);
        // A placement of this kind carries a frame of its own besides the item's frame. Unless it
        // is in parent units, it is given the tweaked frame too, so that the two agree.
        if (placement.kind == 1 && placement.frame.units != jvqImage::UNITS_PARENT)
            image->SetItemPlacement(i, jvqImage::Placement{1, found->second});
    }
}

// Every program that links the composites takes part in reading and writing them.
const bool kCompositesPartRegistered = (RegisterCompositesJobPart(), true);

// Copy counts come from orders a job file or an import may carry, so their sum stops at the
// ends of the 32-bit range rather than wrap.
std::int32_t AddCompositeCopies(std::int32_t sum, std::int32_t copies)
{
    // The builtin returns true on overflow, which needs two numbers of the same sign, so the sign
    // of copies tells which end was passed. For example, 2147483600 + 100 gives 2147483647.
    std::int32_t result = 0;
    if (!__builtin_add_overflow(sum, copies, &result))
        return result;
    return copies > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

} // namespace

// Runs during static initialisation and again when the shell calls it, so the registrations made
// here have to bear being repeated.
void RegisterCompositesJobPart()
{
    (void)kCompositesPartRegistered;
    RegisterJobPartObject<JobComposites>();
    JobPartOps ops;
    // The steps capture nothing and look up the composites of the job they are given, so one
    // registration serves every job.
    ops.read = [](CTheDocument &doc) { JobComposites::Of(doc).ReadCompositesPart(); };
    ops.write = [](CTheDocument &doc) { JobComposites::Of(doc).WriteCompositesPart(); };
    ops.clear = [](CTheDocument &doc) { JobComposites::Of(doc).ClearComposites(); };
    // The list is written on every save, also for a job without composites; the tweaks only
    // when a composite has some.
    ops.alwaysWritten = {{kCompositeStorage, kListStream, QStringLiteral("the composites part (#Composite)"),
                          QStringLiteral("the composites list (#Composite/@List)")}};
    RegisterJobPart(JobPart::Composites, std::move(ops));
}

JobComposites::JobComposites(CTheDocument &doc) : m_doc(doc) {}

JobComposites::~JobComposites() = default;

JobComposites &JobComposites::Of(CTheDocument &doc)
{
    return doc.Part<JobComposites>();
}

const JobComposites &JobComposites::Of(const CTheDocument &doc)
{
    return doc.Part<JobComposites>();
}

// The events live on the caller's stack and are gone once the setter returns, so a listener must
// not keep the pointers.
void JobComposites::FireAndMark(std::initializer_list<Event *> events)
{
    for (Event *event : events)
        m_doc.Fire(event);
    m_doc.SetModified(true);
}

// ---------------------------------------------------------------------------------------
// Records

ID_LIST JobComposites::GetCompositeKeys() const
{
    return m_list.GetKeys();
}

bool JobComposites::CompositeExists(const QString &key) const
{
    return m_list.Contains(key);
}

// The record and its folder link are in place before AddCompositeEvent, so a listener can already
// look up both. The items are still the default ones at that moment; SetCompositeItemsSet then
// stores them, raises its own events and marks the job modified, which is why the add event is
// fired alone.
QString JobComposites::AddComposite(const QString &name, const QString &folder, const CItemsSet &items)
{
    const QString key = NewObjectIDText();
    COMPOSITE composite;
    composite.name = name;
    m_list.Set(key, composite);
    m_doc.Collections().compositesFolder.SetOwner(key, folder);
    AddCompositeEvent added(key, folder);
    m_doc.Fire(&added);
    SetCompositeItemsSet(key, items);
    return key;
}

void JobComposites::RemoveComposite(const QString &key)
{
    m_list.Get(key); // an unknown key throws before anything changes
    m_doc.Collections().compositesFolder.RemoveMember(key);
    m_list.Remove(key);
    // Raised when the record and the folder link are already gone, so a listener can use the key
    // but no longer look up the composite.
    RemoveCompositeEvent removed(key);
    FireAndMark({&removed});
}

// Hands out the stored record itself, and an unknown key throws. A change made through the
// reference raises no event and does not mark the job modified, so the setters below do both after
// writing through it.
COMPOSITE &JobComposites::GetComposite(const QString &key)
{
    return m_list.Get(key);
}

QString JobComposites::GetCompositeFolder(const QString &key) const
{
    const QString folder = m_doc.Collections().compositesFolder.GetOwner(key);
    return !folder.isEmpty() && m_doc.FolderExists(folder) ? folder : QString();
}

QString JobComposites::GetCompositeName(const QString &key)
{
    return GetComposite(key).name;
}

void JobComposites::SetCompositeName(const QString &key, const QString &name)
{
    GetComposite(key).name = name;
    // The general change event goes out before the specific one. There is no comparison with the
    // old name, so setting the same name again also raises both and marks the job modified.
    CompositeChangedEvent changed(key);
    CompositeNameChangedEvent renamed(key);
    FireAndMark({&changed, &renamed});
}

const CItemsSet &JobComposites::GetCompositeItemsSet(const QString &key)
{
    return GetComposite(key).items;
}

void JobComposites::SetCompositeItemsSet(const QString &key, const CItemsSet &items)
{
    // The record is edited as a copy and put back whole through Set. The event below holds its own
    // copy of the items.
    COMPOSITE copy = m_list.Get(key);
    copy.items = items;
    m_list.Set(key, copy);
    CompositeChangedEvent changed(key);
    CompositeItemsChangedEvent itemsChanged(key, items);
    FireAndMark({&changed, &itemsChanged});
}

const COMPOSITE_SETTINGS &JobComposites::GetCompositeSettings(const QString &key)
{
    return GetComposite(key).settings;
}

void JobComposites::SetCompositeSettings(const QString &key, const COMPOSITE_SETTINGS &settings)
{
    GetComposite(key).settings = settings;
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

const COMPOSITE_DESIGNS &JobComposites::GetCompositeDesigns(const QString &key)
{
    return GetComposite(key).designs;
}

void JobComposites::SetCompositeDesigns(const QString &key, const COMPOSITE_DESIGNS &designs)
{
    COMPOSITE &composite = GetComposite(key);
    // Compared before the assignment, while the old designs are still in the record. Setting equal
    // designs keeps the manual frames but still raises the change event.
    if (!(composite.designs == designs))
        m_tweaks.erase(key);
    composite.designs = designs;
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

std::uint16_t JobComposites::GetCompositeFlags(const QString &key)
{
    // The flags are the record's arrangement field under another name.
    return GetComposite(key).arrangement;
}

void JobComposites::SetCompositeFlags(const QString &key, std::uint16_t flags)
{
    GetComposite(key).arrangement = flags;
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

QString JobComposites::GetCompositeFolderPath(const QString &key)
{
    QString path;
    QString folder = GetCompositeFolder(key);
    // Climbs from the composite's folder to the outermost one, putting each name in front. For
    // folder C in B in A the path grows from "C" to "B, C" to "A, B, C". The loop ends only at a
    // folder without a parent, so it relies on the folder tree having no cycle.
    while (!folder.isEmpty()) {
        const QString name = m_doc.GetFolderName(folder);
        path = path.isEmpty() ? name : name + QStringLiteral(", ") + path;
        folder = m_doc.GetParentFolderId(folder);
    }
    return path;
}

QString JobComposites::GetCompositeFullName(const QString &key)
{
    return GetCompositeFolderPath(key) + GetCompositeName(key);
}

// ---------------------------------------------------------------------------------------
// Subjects and copies

COMPOSITE_SUBJECTS JobComposites::GetCompositeSubjects(const QString &key)
{
    const CItemsSet &items = GetComposite(key).items;
    // The passes run in a fixed order, inclusions first, so an exclusion wins over any inclusion.
    // With folder F holding 1, 2 and 3, item 4 added, folder G holding 2 excluded and item 4
    // excluded, subjects 1 and 3 remain. The set drops duplicates and keeps the id order the
    // result promises.
    std::set<QString, ObjectIDLess> subjects;
    auto addAll = [&](const ID_LIST &ids) { subjects.insert(ids.Items().begin(), ids.Items().end()); };
    for (const QString &folder : items.foldersIn.Items()) {
        // An empty folder id stands for all the job's items. Ids of folders or items no longer in
        // the job are passed over, as the stored set may outlive them.
        if (folder.isEmpty())
            addAll(m_doc.GetItemIds());
        else if (m_doc.FolderExists(folder))
            addAll(m_doc.GetFolderItemIds(folder));
    }
    for (const QString &item : items.itemsIn.Items())
        if (m_doc.ItemExists(item))
            subjects.insert(item);
    for (const QString &folder : items.foldersOut.Items()) {
        // Here an empty id is skipped instead of meaning the whole job, so it cannot exclude
        // everything.
        if (folder.isEmpty() || !m_doc.FolderExists(folder))
            continue;
        const ID_LIST filed = m_doc.GetFolderItemIds(folder);
        for (const QString &item : filed.Items())
            subjects.erase(item);
    }
    // No existence test is needed, since erasing an id that is not in the set does nothing.
    for (const QString &item : items.itemsOut.Items())
        subjects.erase(item);

    COMPOSITE_SUBJECTS result;
    std::set<QString, ObjectIDLess> noCopy;
    // The no-copy list mixes folder ids and subject ids, so it is walked twice, first as folders
    // and then as subjects. Only included subjects are taken, and this set keeps one that is named
    // both ways from being listed twice.
    for (const QString &id : items.noCopyItems.ids.GetForRead()) {
        if (id.isEmpty() || !m_doc.FolderExists(id))
            continue;
        const ID_LIST filed = m_doc.GetFolderItemIds(id);
        for (const QString &item : filed.Items())
            if (subjects.count(item) && noCopy.insert(item).second)
                result.noCopy.Add(item);
    }
    for (const QString &id : items.noCopyItems.ids.GetForRead())
        if (subjects.count(id) && noCopy.insert(id).second)
            result.noCopy.Add(id);
    for (const QString &item : subjects) {
        result.subjects.Add(item);
        if (!m_doc.ItemHasImages(item))
            result.unmatched.Add(item);
    }
    return result;
}

bool JobComposites::CompositeFeaturesSubject(const QString &key)
{
    const QString page = GetComposite(key).designs.pageTemplate;
    CDesignCatalog &catalog = GetPageDesignCatalog();
    if (page.isEmpty() || !catalog.Contains(page))
        return false;
    // A template with orientation versions is decided without loading its image.
    if (catalog.HasOrientationVersions(page))
        return true;
    DesignImagePtr image;
    // A CMyException from the catalogue is dropped here so that a failed load and a missing image
    // end in the same E_FAIL below. Other exceptions pass through.
    try {
        image = catalog.GetCurrentImage(page, false);
    } catch (const CMyException &) {
    }
    if (!image)
        throw CMyException(E_FAIL, "E_FAIL", kCompositesSource, 450);
    return PageImageFeaturesSubject(image);
}

std::int32_t JobComposites::CountCompositeCopies(const QString &key, COMPOSITE_COPIES *copies)
{
    COMPOSITE_COPIES local;
    COMPOSITE_COPIES &map = copies ? *copies : local;
    const COMPOSITE_SUBJECTS subjects = GetCompositeSubjects(key);
    const COMPOSITE &composite = GetComposite(key);
    const bool fromOrder = composite.items.copiesFromOrder;
    const bool featured = CompositeFeaturesSubject(key);
    // Cleared only after the calls above, which can throw, so on an unknown key or an unreadable
    // template the caller's structure keeps its old content.
    map.perSubject.clear();
    map.other = 0;
    std::int32_t total = 0;
    ID_SET set;
    for (const QString &item : subjects.subjects.Items())
        set.ids.GetForWrite().insert(item);
    const ID_LIST sorted = m_doc.SortItems(set, composite.settings.sort);
    IJobOrders *orders = m_doc.GetOrdersService();
    for (const QString &item : sorted.Items()) {
        if (IdListHolds(subjects.noCopy, item))
            continue;
        // Without copiesFromOrder each subject counts once. With it the orders decide, and a job
        // without an orders service gives 0.
        const std::int32_t count = fromOrder ? (orders ? orders->CountCopies(item, OrderCompositeGroup) : 0) : 1;
        // The split depends on the template, the total does not. Take three subjects, one of them
        // without a copy, one copy each and 2 extra copies: a featuring template gives two
        // perSubject entries of 1 and other = 2, any other template gives no entries and other = 1
        // + 1 + 2 = 4. The total is 4 both times.
        if (featured)
            map.perSubject[item] = count;
        else
            map.other = AddCompositeCopies(map.other, count);
        total = AddCompositeCopies(total, count);
    }
    // The low 16 bits are read as a signed number, so 0xFFFF counts as -1 and lowers the total.
    const std::int32_t extra = std::int16_t(composite.items.extraCopies);
    map.other = AddCompositeCopies(map.other, extra);
    return AddCompositeCopies(total, extra);
}

// ---------------------------------------------------------------------------------------
// Page tweaks

void JobComposites::StorePageTweaks(const QString &key, const std::shared_ptr<jvqImage::IFrameObject> &first,
                                    const std::shared_ptr<jvqImage::IFrameObject> &firstTweaked,
                                    const std::shared_ptr<jvqImage::IFrameObject> &second,
                                    const std::shared_ptr<jvqImage::IFrameObject> &secondTweaked)
{
    (void)first;
    (void)second;
    // Called only for its exception on an unknown key; without it the indexing below would create
    // tweaks for a composite that does not exist.
    GetComposite(key);
    // A null image keeps the stored frames of that version, while an image without named objects
    // replaces them with an empty map and so clears them.
    if (firstTweaked)
        m_tweaks[key].first = CollectFrames(firstTweaked);
    if (secondTweaked)
        m_tweaks[key].second = CollectFrames(secondTweaked);
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

bool JobComposites::HasPageTweaks(const QString &key) const
{
    const auto found = m_tweaks.find(key);
    // An entry can exist with both maps empty, for instance after StorePageTweaks was given images
    // without names, and counts as no tweaks.
    return found != m_tweaks.end() && !found->second.empty();
}

void JobComposites::RemovePageTweaks(const QString &key)
{
    // With nothing to remove, no event is raised and the job is not marked modified.
    if (!HasPageTweaks(key))
        return;
    m_tweaks.erase(key);
    CompositeChangedEvent changed(key);
    FireAndMark({&changed});
}

void JobComposites::ApplyPageTweaks(const QString &key, const std::shared_ptr<jvqImage::IFrameObject> &first,
                                    const std::shared_ptr<jvqImage::IFrameObject> &second)
{
    if (!HasPageTweaks(key))
        return;
    // The test above guarantees the entry, so at() does not throw. The frames are set on the
    // images passed in, and a null image is passed over by ApplyFrames.
    const PAGE_TWEAKS &page = m_tweaks.at(key);
    ApplyFrames(first, page.first);
    ApplyFrames(second, page.second);
}

// ---------------------------------------------------------------------------------------
// The job file

void JobComposites::ReadCompositesPart()
{
    // A job file without the storage leaves the list and the tweaks untouched; emptying them is
    // the work of the part's clear step.
    if (!StorageExists(m_doc.RootStorage(), kCompositeStorage))
        return;
    const IStoragePtr storage = m_doc.OpenStorage(m_doc.RootStorage(), kCompositeStorage, false);
    if (StreamExists(storage, kListStream)) {
        jvq::TArchiveMemory ar(jvq::ReadWholeStream(m_doc.OpenStream(storage, kListStream, false)));
        jvq::ReadVersion(ar, {1}, kCompositesSource, kLineListVersion);
        ReadCompositesList(ar, m_list);
    }
    if (StreamExists(storage, kTweaksStream)) {
        jvq::TArchiveMemory ar(jvq::ReadWholeStream(m_doc.OpenStream(storage, kTweaksStream, false)));
        // The first of two version words in this stream. ReadCompositeTweaks reads the second
        // itself, so it must not be read here.
        jvq::ReadVersion(ar, {1}, kCompositesSource, kLineTweaksVersion);
        ReadCompositeTweaks(ar, m_tweaks);
    } else {
        // A missing stream means that no composite had tweaks when the job was saved, so any left
        // in memory are dropped.
        m_tweaks.clear();
    }
}

void JobComposites::WriteCompositesPart()
{
    const IStoragePtr storage = m_doc.OpenStorage(m_doc.RootStorage(), kCompositeStorage, true);
    {
        // The list is built in memory first, and the stream is opened only once that has
        // succeeded, so an exception while building it leaves the stored list as it was.
        jvq::TArchiveMemory ar(kStreamBlock);
        jvq::WriteVersion(ar, 0x0100);
        WriteCompositesList(ar, m_list);
        jvq::WriteWholeStream(m_doc.OpenStream(storage, kListStream, true), ar);
    }
    // Entries with two empty maps do not count, in line with WriteCompositeTweaks, which would
    // leave them out.
    bool anyTweaks = false;
    for (const auto &entry : m_tweaks)
        anyTweaks = anyTweaks || !entry.second.empty();
    if (anyTweaks) {
        jvq::TArchiveMemory ar(kStreamBlock);
        jvq::WriteVersion(ar, 0x0100);
        WriteCompositeTweaks(ar, m_tweaks);
        jvq::WriteWholeStream(m_doc.OpenStream(storage, kTweaksStream, true), ar);
    } else if (StreamExists(storage, kTweaksStream)) {
        // A stream left from an earlier save has to go, or the removed tweaks would come back at
        // the next load.
        storage->DestroyElement(kTweaksStream);
    }
}

// Raises no event and does not mark the job modified, unlike the operations on single composites.
// The folder links are kept by the job's collections and are not touched here.
void JobComposites::ClearComposites()
{
    m_list.Clear();
    m_tweaks.clear();
}
