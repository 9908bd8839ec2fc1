// The job's detail definition and values, and the "@Details" storage that keeps them with
// the folders, subjects, link tables and match table.

#include "document/DocumentDetails.h"

#include "common/ArchivePieces.h"
#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "common/WorkerPool.h"
#include "document/DetailsSaveMemory.h"
#include "document/Document.h"
#include "document/details/DetailsDefChange.h"
#include "document/details/DetailsEvents.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <type_traits>
#include <unordered_map>

namespace {

constexpr const char *kDetailsSource = "DocumentDetails";
constexpr int kLineAttributes = 88;
constexpr int kLineFile = 116;
constexpr int kLineFolders = 131;
constexpr int kLineFolderTree = 150;
constexpr int kLineSubjects = 192;
constexpr int kLineMatch = 216;

const QString kDetails = QStringLiteral("@Details");
const QString kAttributes = QStringLiteral("@Attributes");
const QString kFile = QStringLiteral("@File");
const QString kFolders = QStringLiteral("@Folders");
const QString kSubjects = QStringLiteral("@Subjects");
const QString kMatch = QStringLiteral("@Match");
const QString kList = QStringLiteral("@List");
const QString kTable = QStringLiteral("@Table");

const QString kLinks = QStringLiteral("@Links");
const QString kLinksImagesFolder = QStringLiteral("@Links#ImagesFolder");
const QString kLinksFolderImage = QStringLiteral("@Links#FolderImage");
const QString kLinksSubjects = QStringLiteral("@Links#Subjects");
const QString kLinksSubjectsHome = QStringLiteral("@Links#SubjectsHome");
const QString kLinksRelationships = QStringLiteral("@Links#SubjectsRelationships");
const QString kLinksGroups = QStringLiteral("@Links#Groups");
const QString kLinksComposites = QStringLiteral("@Links#Composites");

// The records of "@Details" are many small fields: each stream is written a piece of memory at a
// time, and read through a window of memory as it is parsed, so a job of thousands of subjects
// costs a few calls into the file per stream, not one per field.
template <class Fill>
void RewriteStream(CTheDocument &doc, const IStoragePtr &storage, const QString &name, Fill &&fill)
{
    jvq::WriteStreamInPieces(doc.OpenStream(storage, name, true), fill);
}

// A folder tree read from a damaged file may loop (a folder its own ancestor); every walk up
// the tree would then run forever, so such a file is refused as invalid.
void RefuseLoopingTree(const CObjectLinksOneMany &tree)
{
    // 0 not seen, 1 on the current walk, 2 known to reach the root.
    std::unordered_map<QString, int> state;
    state.reserve(tree.MemberCount());
    tree.ForEachMember([&](const QString &start, const QString &) {
        QString node = start;
        std::vector<QString> walk;
        for (;;) {
            const auto seen = state.find(node);
            if (seen != state.end()) {
                if (seen->second == 1)
                    throw jvq::TArchiveException(jvq::TArchiveException::BadIndex, kDetailsSource, kLineFolderTree);
                break;
            }
            const QString *up = tree.FindOwner(node);
            if (!up)
                break;
            state.emplace(node, 1);
            walk.push_back(node);
            node = *up;
        }
        for (const QString &n : walk)
            state[n] = 2;
    });
}

// Every member of the folder tree, and every owner but the root, is a folder of the list; a
// damaged file may name something else there, which no command could ever remove, so such a
// file is refused as invalid.
void RefuseStrangersInTree(const CObjectLinksOneMany &tree, const CFoldersList &folders)
{
    tree.ForEachMember([&](const QString &member, const QString &owner) {
        if (!folders.Exists(member) || (!owner.isEmpty() && !folders.Exists(owner)))
            throw jvq::TArchiveException(jvq::TArchiveException::BadIndex, kDetailsSource, kLineFolderTree);
    });
}

// Step 7b of a new job: the workspace's own definition when it keeps one and does not ask
// for the default, else the application default.
void InstallNewJobDefinition(CTheDocument &doc, const QString &workspaceCode)
{
    JobWorkspace workspace;
    const bool haveWorkspace = !workspaceCode.isEmpty() && doc.App().FindWorkspace(workspaceCode, workspace);
    if (haveWorkspace && !(workspace.flags & JobWorkspace::UseDefaultDetails) && workspace.details)
        doc.SetDetailsDef(*workspace.details);
    else
        doc.SetDetailsDef(GetDefaultDetailsDef());
}

struct DetailsPartRegistrar
{
    DetailsPartRegistrar() { RegisterDetailsPart(); }
};
const DetailsPartRegistrar kRegistrar;

} // namespace

void RegisterDetailsPart()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.ReadDetailsPart(); };
    ops.write = [](CTheDocument &doc) { doc.WriteDetailsPart(); };
    ops.prepareWrite = [](CTheDocument &doc) { doc.PrepareDetailsWrite(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearDetails(); };
    ops.newJob = InstallNewJobDefinition;
    RegisterJobPart(JobPart::Details, std::move(ops));
}

void EditDefaultDetailFields(IJobApplication &app)
{
    DETAILSDEF edited = GetDefaultDetailsDef();
    if (app.EditDetailsFields(edited))
        SetDefaultDetailsDef(edited);
}

// ---------------------------------------------------------------------------------------
// Definition and values

void CTheDocument::SetFileValues(const CDetailsValues &values)
{
    m_fileValues = values;
    m_modified = true;
}

void CTheDocument::MergeFileValues(const CTheDocument &other)
{
    CDetailsValues merged = m_fileValues;
    bool copied = false;
    const CDetailsFields &fields = GetFileFields();
    for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
        const QString &id = fields.GetAt(i).id;
        if (!m_fileValues.HasValue(id) && other.m_fileValues.HasValue(id)) {
            merged.SetValue(id, other.m_fileValues.GetValue(id));
            copied = true;
        }
    }
    if (copied)
        SetFileValues(merged);
}

void CTheDocument::SetDetailsDef(const DETAILSDEF &definition)
{
    if (&definition != &m_detailsDef) {
        m_detailsDef.fileFields = definition.fileFields;
        m_detailsDef.folderFields = definition.folderFields;
        m_detailsDef.itemFields = definition.itemFields;
        m_detailsDef.imageFields = definition.imageFields;
        m_detailsDef.folderTags = definition.folderTags;
        m_detailsDef.itemTags = definition.itemTags;
        m_detailsDef.imageTags = definition.imageTags;
    }
    FixFieldIds(m_detailsDef.fileFields);
    FixFieldIds(m_detailsDef.folderFields);
    FixFieldIds(m_detailsDef.itemFields);
    FixFieldIds(m_detailsDef.imageFields);
}

void CTheDocument::FixFieldIds(CDetailsFields &fields)
{
    ::FixFieldIds(fields);
}

void CTheDocument::ClearDetails()
{
    m_detailsDef.fileFields.RemoveAll();
    m_detailsDef.folderFields.RemoveAll();
    m_detailsDef.itemFields.RemoveAll();
    m_detailsDef.imageFields.RemoveAll();
    m_detailsDef.folderTags = CDetailsTags();
    m_detailsDef.itemTags = CDetailsTags();
    m_detailsDef.imageTags = CDetailsTags();
    m_fileValues.RemoveAll();
    m_extraDetails.fields.RemoveAll();
    m_extraDetails.values.RemoveAll();
    Collections().RemoveAll();
    ClearItemCaches();
}

void CTheDocument::OnFields()
{
    DETAILSDEF edited = m_detailsDef;
    if (!m_app->EditDetailsFields(edited))
        return;
    const DetailsDefChange change = ApplyDetailsDef(m_detailsDef, edited, [this](Event &e) { Fire(&e); });
    if (change.subjectFieldsChanged)
        ClearItemCaches();
    if (change.Any())
        m_modified = true;
}

// ---------------------------------------------------------------------------------------
// Link streams

namespace {

template <class Table, class Read>
void ParseLinks(const IStreamPtr &stream, Table &table, Read &&read)
{
    jvq::TArchiveStreamReader ar(stream);
    const std::uint16_t version = ar.ReadUInt16();
    if ((version >> 8) != 1)
        throw jvq::TArchiveException(jvq::TArchiveException::BadSchema, "Document", 1491);
    read(ar, table);
}

// The link streams of "@Details/@Folders", in the order the read takes them.
enum LinkStream : int {
    LinkTree,
    LinkImagesFolder,
    LinkFolderImage,
    LinkSubjects,
    LinkSubjectsHome,
    LinkRelationships,
    LinkGroups,
    LinkComposites,
    LinkStreamCount
};

const QString &LinkStreamName(int link)
{
    static const QString *const names[LinkStreamCount] = {&kLinks,           &kLinksImagesFolder, &kLinksFolderImage,
                                                          &kLinksSubjects,   &kLinksSubjectsHome, &kLinksRelationships,
                                                          &kLinksGroups,     &kLinksComposites};
    return *names[link];
}

// Calls f with the member of JOB_COLLECTIONS that holds link's table and the table's reader.
template <class F>
void WithLinkTable(int link, F &&f)
{
    switch (link) {
    case LinkTree: return f(&JOB_COLLECTIONS::folderTree, ReadObjectLinksOneMany);
    case LinkImagesFolder: return f(&JOB_COLLECTIONS::imagesFolder, ReadObjectLinksOneMany);
    case LinkFolderImage: return f(&JOB_COLLECTIONS::folderImage, ReadObjectLinksOneOne);
    case LinkSubjects: return f(&JOB_COLLECTIONS::itemsFolders, ReadObjectLinksManyMany);
    case LinkSubjectsHome: return f(&JOB_COLLECTIONS::itemsHome, ReadObjectLinksOneMany);
    case LinkRelationships: return f(&JOB_COLLECTIONS::itemRelationships, ReadItemRelationships);
    case LinkGroups: return f(&JOB_COLLECTIONS::groups, ReadObjectLinksOneMany);
    case LinkComposites: return f(&JOB_COLLECTIONS::compositesFolder, ReadObjectLinksOneMany);
    default: break;
    }
}

// Parses the stream of link into its table of c.
void ParseLinkStream(int link, const IStreamPtr &stream, JOB_COLLECTIONS &c)
{
    WithLinkTable(link, [&](auto table, auto &read) { ParseLinks(stream, c.*table, read); });
}

// Moves the table of link from one set of collections to another.
void MoveLinkTable(int link, JOB_COLLECTIONS &from, JOB_COLLECTIONS &to)
{
    WithLinkTable(link, [&](auto table, auto &) { to.*table = std::move(from.*table); });
}

// Parses the subject list's stream into items.
void ParseSubjectList(const IStreamPtr &stream, CItemsList &items)
{
    jvq::TArchiveStreamReader ar(stream);
    jvq::ReadVersion(ar, {1}, kDetailsSource, kLineSubjects);
    ReadItemsList(ar, items);
}

} // namespace

// The two largest parses of "@Details", the subject list and the link tables, started when the
// open begins and run on the worker pool beside the open's own thread, which meanwhile reads the
// images part and the rest of "@Details". The read takes their results at the points where it
// read those streams before, so what the job holds, and which fault a damaged file is refused
// for, is what the read in one line gave: a parse's failure is thrown where that stream was
// read, and a parse the read does not reach (it failed sooner, or the job has no folders to
// link) is dropped, its failure with it.
struct CTheDocument::DETAILS_AHEAD
{
    JOB_COLLECTIONS parsed;
    bool subjectsThere = false; // the subject list's stream is there and parsed into parsed.items
    std::exception_ptr subjectsFailure;
    bool linkThere[LinkStreamCount] = {}; // each link stream there, parsed into its table of parsed
    // The failure of a link stream's parse; a parse that failed parses no later stream.
    std::exception_ptr linkFailure[LinkStreamCount];
    // Each parse writes to members of parsed of its own.
    std::unique_ptr<jvq::PoolTask> subjectsTask;
    std::vector<std::unique_ptr<jvq::PoolTask>> linkTasks;

    // The parses have ended (their streams are closed again); their failures are kept.
    void Finish()
    {
        if (subjectsTask)
            subjectsFailure = subjectsTask->Finish();
        subjectsTask.reset();
        for (const std::unique_ptr<jvq::PoolTask> &task : linkTasks)
            task->Finish();
        linkTasks.clear();
    }
};

namespace {

// A large stream of the save is made in segments, each by a job of the pool, so that the stream
// being written is made by several threads at once: a large job's link tables and subjects'
// list are made more slowly than they are written. A segment takes at least so many entries (or
// subjects), a stream at most so many segments.
constexpr std::size_t kSegmentEntries = 65536;
constexpr std::size_t kSegmentSubjects = 32768;
constexpr std::size_t kMostSegments = 6;

std::size_t SegmentsFor(std::size_t count, std::size_t each)
{
    return std::clamp<std::size_t>((count + each - 1) / each, 1, kMostSegments);
}

// The segments of a link table's record: the first to run puts the table's entries in id order
// (once, into scratch), each writes its share of them.
template <class Table>
std::vector<std::function<void(jvq::Archive &)>> LinkTableSegments(const Table &table, std::size_t count,
                                                                   LinkWriteScratch &scratch)
{
    const std::size_t segments = SegmentsFor(count, kSegmentEntries);
    auto prepared = std::make_shared<std::once_flag>();
    std::vector<std::function<void(jvq::Archive &)>> fills;
    for (std::size_t k = 0; k < segments; ++k)
        fills.push_back([&table, &scratch, prepared, k, segments](jvq::Archive &ar) {
            std::call_once(*prepared, [&] { PrepareObjectLinksWrite(table, scratch); });
            const std::size_t entries = std::is_same_v<Table, CObjectLinksManyMany> ? scratch.groups.inOrder.size()
                                                                                     : scratch.owners.inOrder.size();
            if (k == 0)
                jvq::WriteVersion(ar, 0x0100);
            const std::size_t from = entries * k / segments, to = entries * (k + 1) / segments;
            if constexpr (std::is_same_v<Table, CObjectLinksManyMany>)
                WriteObjectLinksManyManyRange(ar, scratch, from, to, k == 0);
            else
                WriteObjectLinksOneManyRange(ar, scratch, from, to, k == 0);
        });
    return fills;
}

// The segments of the subjects' list: the first to run finds where each begins (once).
std::vector<std::function<void(jvq::Archive &)>> SubjectListSegments(const CItemsList &items)
{
    using Place = CItemsList::RECORDS::const_iterator;
    const std::size_t count = std::size_t(items.GetCount());
    const std::size_t segments = SegmentsFor(count, kSegmentSubjects);
    struct Starts {
        std::once_flag found;
        std::vector<Place> at; // where each segment begins, then the end
    };
    auto starts = std::make_shared<Starts>();
    std::vector<std::function<void(jvq::Archive &)>> fills;
    for (std::size_t k = 0; k < segments; ++k)
        fills.push_back([&items, starts, k, segments, count](jvq::Archive &ar) {
            std::call_once(starts->found, [&] {
                const CItemsList::RECORDS &records = items.Records();
                std::vector<Place> at;
                at.reserve(segments + 1);
                Place place = records.begin();
                std::size_t index = 0;
                for (std::size_t s = 0; s < segments; ++s) {
                    const std::size_t begin = count * s / segments;
                    for (; index < begin; ++index)
                        ++place;
                    at.push_back(place);
                }
                at.push_back(records.end());
                starts->at = std::move(at);
            });
            if (k == 0)
                jvq::WriteVersion(ar, 0x0100);
            WriteItemsListRange(ar, items, starts->at[k], starts->at[k + 1], k == 0);
        });
    return fills;
}

template <class Table>
std::vector<std::function<void(jvq::Archive &)>> LinkTableFills(const Table &table, LinkWriteScratch &scratch)
{
    if constexpr (std::is_same_v<Table, CObjectLinksManyMany>)
        return LinkTableSegments(table, table.FirstCount(), scratch);
    else if constexpr (std::is_same_v<Table, CObjectLinksOneMany>)
        return LinkTableSegments(table, table.MemberCount(), scratch);
    else {
        std::vector<std::function<void(jvq::Archive &)>> fills;
        fills.push_back([&table](jvq::Archive &ar) {
            jvq::WriteVersion(ar, 0x0100);
            if constexpr (std::is_same_v<Table, CObjectLinksOneOne>)
                WriteObjectLinksOneOne(ar, table);
            else
                WriteItemRelationships(ar, table);
        });
        return fills;
    }
}

} // namespace

// The streams of "@Details" a save makes on the worker pool: the link tables' (those written:
// an empty table's stream is written only over one the file has), then the subjects' list.
struct CTheDocument::DETAILS_WRITES
{
    jvq::OrderedStreamWrites streams;
    std::array<bool, LinkStreamCount> linkWritten = {};
};

std::shared_ptr<CTheDocument::DETAILS_WRITES> CTheDocument::StartDetailsWrites(const IStoragePtr &folders)
{
    JOB_COLLECTIONS &c = Collections();
    auto writes = std::make_shared<DETAILS_WRITES>();
    DetailsSaveMemory &memory = DetailsMemory();
    static_assert(DetailsSaveMemory::kLinkStreams == LinkStreamCount, "memory for each link table");
    for (int link = 0; link < LinkStreamCount; ++link)
        WithLinkTable(link, [&](auto member, auto &) {
            const auto &table = c.*member;
            const bool written = !table.IsEmpty() || (folders && StreamExists(folders, LinkStreamName(link)));
            writes->linkWritten[std::size_t(link)] = written;
            if (written)
                writes->streams.Add(LinkTableFills(table, memory.links[std::size_t(link)]));
        });
    writes->streams.Add(SubjectListSegments(c.items));
    return writes;
}

void CTheDocument::PrepareDetailsWrite()
{
    m_detailsWrites.reset();
    // Which link streams the file holds is asked without making an element: the part's elements
    // are made in their turn, as ever. A storage that does not open is met again, and its error
    // thrown, where WriteDetailsPart opens it; nothing is started then.
    try {
        IStoragePtr folders;
        const IStoragePtr root = RootStorage();
        if (root && StorageExists(root, kDetails)) {
            const IStoragePtr details = OpenStorage(root, kDetails, false);
            if (StorageExists(details, kFolders))
                folders = OpenStorage(details, kFolders, false);
        }
        m_detailsWrites = StartDetailsWrites(folders);
    } catch (...) {
        m_detailsWrites.reset();
    }
}

// ---------------------------------------------------------------------------------------
// "@Details"

void CTheDocument::WriteDetailsPart()
{
    JOB_COLLECTIONS &c = Collections();
    IStoragePtr details = OpenStorage(RootStorage(), kDetails, true);
    RewriteStream(*this, details, kAttributes, [&](jvq::Archive &ar) {
        const bool imageTagsDefault = m_detailsDef.imageTags == CDetailsTags();
        jvq::WriteVersion(ar, imageTagsDefault ? 0x0100 : 0x0200);
        WriteDetailsFields(ar, m_detailsDef.fileFields);
        WriteDetailsFields(ar, m_detailsDef.folderFields);
        WriteDetailsFields(ar, m_detailsDef.itemFields);
        WriteDetailsFields(ar, m_detailsDef.imageFields);
        WriteDetailsTags(ar, m_detailsDef.folderTags);
        WriteDetailsTags(ar, m_detailsDef.itemTags);
        if (!imageTagsDefault)
            WriteDetailsTags(ar, m_detailsDef.imageTags);
    });
    // The subjects' list and the link tables' streams, the largest of the part (a large job's
    // filing of its subjects, and of its images, is most of its bytes), are made on the worker
    // pool a piece at a time (started before the first part was written, when the save prepared
    // them), while the folders' streams are made and written here; each is written in its place
    // after them, so the file's elements are made in the same order as ever.
    IStoragePtr folders = OpenStorage(details, kFolders, true);
    std::shared_ptr<DETAILS_WRITES> writes = std::move(m_detailsWrites);
    if (!writes)
        writes = StartDetailsWrites(folders);
    RewriteStream(*this, details, kFile, [&](jvq::Archive &ar) {
        jvq::WriteVersion(ar, 0x0100);
        WriteDetailsValues(ar, m_fileValues);
        WriteDetails(ar, m_extraDetails);
    });
    RewriteStream(*this, folders, kList, [&](jvq::Archive &ar) {
        jvq::WriteVersion(ar, 0x0100);
        WriteFoldersList(ar, c.folders);
    });
    for (int link = 0; link < LinkStreamCount; ++link)
        if (writes->linkWritten[std::size_t(link)])
            writes->streams.WriteNext(OpenStream(folders, LinkStreamName(link), true));
    writes->streams.WriteNext(OpenStream(OpenStorage(details, kSubjects, true), kList, true));
    RewriteStream(*this, OpenStorage(details, kMatch, true), kTable, [&](jvq::Archive &ar) {
        jvq::WriteVersion(ar, 0x0100);
        WriteMatchTable(ar, c.matchTable);
    });
}

void CTheDocument::StartDetailsReadAhead()
{
    m_detailsAhead.reset();
    const IStoragePtr root = RootStorage();
    if (m_preparedDetails || !root || !StorageExists(root, kDetails))
        return;
    try {
        m_detailsAhead = StartDetailsParses();
    } catch (...) {
        // An element that does not open is met again, and refused, where the read opens it
        // in its turn; nothing is parsed ahead then.
        m_detailsAhead.reset();
    }
}

std::shared_ptr<CTheDocument::DETAILS_AHEAD> CTheDocument::StartDetailsParses()
{
    const IStoragePtr root = RootStorage();
    auto ahead = std::make_shared<DETAILS_AHEAD>();
    jvq::TextPool *const pool = ObjectIDReadPool::Current();
    const IStoragePtr details = OpenStorage(root, kDetails, false);
    if (StorageExists(details, kSubjects)) {
        const IStoragePtr subjects = OpenStorage(details, kSubjects, false);
        if (StreamExists(subjects, kList)) {
            ahead->subjectsThere = true;
            ahead->subjectsTask = std::make_unique<jvq::PoolTask>(
                [items = &ahead->parsed.items, stream = OpenStream(subjects, kList, false), pool] {
                    const ObjectIDReadPoolUse ids(pool);
                    ParseSubjectList(stream, *items);
                });
        }
    }
    if (StorageExists(details, kFolders)) {
        // The largest link stream, when it holds a megabyte or more (a large job's filing of its
        // subjects), is parsed on its own, the others together, one after another: a thread
        // more costs the heap of a thread more.
        constexpr std::uint64_t kOwnParse = 1u << 20;
        const IStoragePtr folders = OpenStorage(details, kFolders, false);
        std::vector<std::pair<int, IStreamPtr>> streams;
        int largest = -1;
        std::uint64_t largestSize = kOwnParse - 1;
        for (int link = 0; link < LinkStreamCount; ++link) {
            if (!StreamExists(folders, LinkStreamName(link)))
                continue;
            ahead->linkThere[link] = true;
            streams.emplace_back(link, OpenStream(folders, LinkStreamName(link), false));
            STATSTG stat;
            if (SUCCEEDED(streams.back().second->Stat(stat, STATFLAG_NONAME)) && stat.size > largestSize) {
                largest = link;
                largestSize = stat.size;
            }
        }
        std::vector<std::pair<int, IStreamPtr>> own;
        const auto big = std::find_if(streams.begin(), streams.end(), [&](const auto &s) { return s.first == largest; });
        if (big != streams.end()) {
            own.push_back(std::move(*big));
            streams.erase(big);
        }
        for (std::vector<std::pair<int, IStreamPtr>> *parse : {&own, &streams}) {
            if (parse->empty())
                continue;
            ahead->linkTasks.push_back(
                std::make_unique<jvq::PoolTask>([a = ahead.get(), streams = std::move(*parse), pool]() mutable {
                    const ObjectIDReadPoolUse ids(pool);
                    for (auto &[link, stream] : streams) {
                        try {
                            ParseLinkStream(link, stream, a->parsed);
                        } catch (...) {
                            a->linkFailure[link] = std::current_exception();
                            break;
                        }
                    }
                    streams.clear(); // every stream closed before the read opens the part again
                }));
        }
    }
    return ahead;
}

void CTheDocument::TakeLinkTable(const IStoragePtr &folders, int link)
{
    JOB_COLLECTIONS &c = Collections();
    if (!m_detailsAhead) {
        if (StreamExists(folders, LinkStreamName(link)))
            ParseLinkStream(link, OpenStream(folders, LinkStreamName(link), false), c);
        return;
    }
    if (m_detailsAhead->linkFailure[link])
        std::rethrow_exception(m_detailsAhead->linkFailure[link]);
    if (m_detailsAhead->linkThere[link])
        MoveLinkTable(link, m_detailsAhead->parsed, c);
}

void CTheDocument::ReadDetailsPart()
{
    JOB_COLLECTIONS &c = Collections();
    m_detailsRead = m_matchRead = false;
    // What was parsed ahead is taken below; its streams are closed first, so that the checks
    // for the part's elements open them as ever.
    if (m_detailsAhead)
        m_detailsAhead->Finish();
    if (!StorageExists(RootStorage(), kDetails)) {
        NoteMissingPart(QStringLiteral("the details part (@Details)"));
        return;
    }
    const IStoragePtr details = OpenStorage(RootStorage(), kDetails, false);
    // The folders and the subjects, which every save writes with their lists, also for a job
    // without any: what a file lacks of them is noted for the open.
    const IStoragePtr folders =
        OpenPartNotingMissing(details, kFolders, kList, QStringLiteral("the folders (@Details/@Folders)"),
                              QStringLiteral("the folder list (@Details/@Folders/@List)"));
    const IStoragePtr subjects =
        OpenPartNotingMissing(details, kSubjects, kList, QStringLiteral("the subjects (@Details/@Subjects)"),
                              QStringLiteral("the subject list (@Details/@Subjects/@List)"));
    // The job's values and the match table too are written on every save, also for a job
    // without values or images.
    if (!StreamExists(details, kFile))
        NoteMissingPart(QStringLiteral("the job's values (@Details/@File)"));
    const IStoragePtr match =
        OpenPartNotingMissing(details, kMatch, kTable, QStringLiteral("the match part (@Details/@Match)"),
                              QStringLiteral("the match table (@Details/@Match/@Table)"));
    if (m_preparedDetails) {
        UsePreparedDetails(*m_preparedDetails);
        m_preparedDetails.reset();
        NoteLostLinkStreams(folders);
        return;
    }
    m_detailsRead = true;
    {
        // Every "@Details" is written with its definition: one without is damaged.
        if (!StreamExists(details, kAttributes))
            throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile, kDetailsSource, kLineAttributes);
        jvq::TArchiveStreamReader ar(OpenStream(details, kAttributes, false));
        const std::uint16_t version = jvq::ReadVersion(ar, {1, 2}, kDetailsSource, kLineAttributes);
        ReadDetailsFields(ar, m_detailsDef.fileFields);
        ReadDetailsFields(ar, m_detailsDef.folderFields);
        ReadDetailsFields(ar, m_detailsDef.itemFields);
        ReadDetailsFields(ar, m_detailsDef.imageFields);
        ReadDetailsTags(ar, m_detailsDef.folderTags);
        ReadDetailsTags(ar, m_detailsDef.itemTags);
        if ((version >> 8) == 2)
            ReadDetailsTags(ar, m_detailsDef.imageTags);
    }
    SetDetailsDef(m_detailsDef);

    // The job's own values are read whenever they are stored, also in a file whose
    // "@Details" has no folders.
    if (StreamExists(details, kFile)) {
        jvq::TArchiveStreamReader ar(OpenStream(details, kFile, false));
        jvq::ReadVersion(ar, {1}, kDetailsSource, kLineFile);
        ReadDetailsValues(ar, m_fileValues);
        ReadDetails(ar, m_extraDetails);
    }

    if (folders) {
        if (StreamExists(folders, kList)) {
            jvq::TArchiveStreamReader ar(OpenStream(folders, kList, false));
            jvq::ReadVersion(ar, {1}, kDetailsSource, kLineFolders);
            ReadFoldersList(ar, c.folders);
        }
        if (c.folders.GetCount() > 0) {
            TakeLinkTable(folders, LinkTree);
            RefuseStrangersInTree(c.folderTree, c.folders);
            RefuseLoopingTree(c.folderTree);
            for (int link = LinkTree + 1; link < LinkStreamCount; ++link)
                TakeLinkTable(folders, link);
        }
        const ID_LIST owners = c.imagesFolder.GetOwners();
        for (const QString &folder : owners.Items()) {
            if (!FolderExists(folder)) {
                c.imagesFolder.RemoveOwner(folder);
                continue;
            }
            const ID_LIST images = c.imagesFolder.GetMembers(folder);
            for (const QString &image : images.Items())
                if (!ImageReferenceExists(image))
                    c.imagesFolder.RemoveMember(image);
        }
    }

    if (subjects && m_detailsAhead) {
        if (m_detailsAhead->subjectsThere) {
            // The subjects read before a failure stay, as they do when the list is read here.
            c.items = std::move(m_detailsAhead->parsed.items);
            if (m_detailsAhead->subjectsFailure)
                std::rethrow_exception(m_detailsAhead->subjectsFailure);
        }
    } else if (subjects) {
        if (StreamExists(subjects, kList))
            ParseSubjectList(OpenStream(subjects, kList, false), c.items);
    }
    ClearItemCaches();

    NoteLostLinkStreams(folders);

    bool matchRead = false;
    if (match && StreamExists(match, kTable)) {
        jvq::TArchiveStreamReader ar(OpenStream(match, kTable, false));
        jvq::ReadVersion(ar, {1}, kDetailsSource, kLineMatch);
        ReadMatchTable(ar, c.matchTable);
        matchRead = true;
    }
    m_matchRead = matchRead;
    if (!matchRead)
        ResetMatchTable();
}

// A link stream is written only once its table holds a link, so a missing one is in order for
// an empty table; it is lost when what was read proves the table held links: every folder is
// in the folder tree (those at the top under the root), and a subject's home folder is one it
// is filed in.
void CTheDocument::NoteLostLinkStreams(const IStoragePtr &folders)
{
    if (!folders)
        return;
    const JOB_COLLECTIONS &c = Collections();
    if (c.folders.GetCount() > 0 && !StreamExists(folders, kLinks))
        NoteMissingPart(QStringLiteral("the folder tree (@Details/@Folders/@Links)"));
    if (!c.itemsHome.IsEmpty() && !StreamExists(folders, kLinksSubjects))
        NoteMissingPart(QStringLiteral("the subjects' folders (@Details/@Folders/@Links#Subjects)"));
}

std::unique_ptr<CTheDocument::PREPARED_DETAILS> CTheDocument::TakeDetails(const JobFiles::FileStamp &stamp)
{
    if (!m_detailsRead)
        return nullptr;
    auto prepared = std::make_unique<PREPARED_DETAILS>();
    prepared->stamp = stamp;
    prepared->matchRead = m_matchRead;
    prepared->def = std::move(m_detailsDef);
    prepared->fileValues = std::move(m_fileValues);
    prepared->extraDetails = std::move(m_extraDetails);
    prepared->collections = std::move(m_collections);
    ClearDetails();
    for (std::size_t i = 0; i < prepared->parts.size(); ++i)
        if (m_parts.parts[i].takeRead && m_parts.parts[i].readPrepared)
            prepared->parts[i] = m_parts.parts[i].takeRead(*this);
    return prepared;
}

// What ReadDetailsPart ends with, from what another document's read parsed of the same file.
void CTheDocument::UsePreparedDetails(PREPARED_DETAILS &prepared)
{
    m_detailsDef = std::move(prepared.def);
    SetDetailsDef(m_detailsDef);
    m_fileValues = std::move(prepared.fileValues);
    m_extraDetails = std::move(prepared.extraDetails);
    m_collections = std::move(prepared.collections);
    ClearItemCaches();
    m_detailsRead = true;
    m_matchRead = prepared.matchRead;
    // A table made for a file without one holds new row ids: it is made afresh here.
    if (!prepared.matchRead)
        ResetMatchTable();
}
