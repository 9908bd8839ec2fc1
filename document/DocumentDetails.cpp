// The job's detail definition and values, and the "@Details" storage that keeps them with
// the folders, subjects, link tables and match table.

#include "document/DocumentDetails.h"

#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "document/Document.h"
#include "document/details/DetailsDefChange.h"
#include "document/details/DetailsEvents.h"

#include <future>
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

// The records of "@Details" are many small fields: each stream is built in memory and written
// in one piece, and read through a window of memory as it is parsed, so a job of thousands of
// subjects costs a few calls into the file per stream, not one per field.
constexpr std::uint32_t kStreamBlock = 1 << 16;

template <class Fill>
void RewriteStream(CTheDocument &doc, const IStoragePtr &storage, const QString &name, Fill &&fill)
{
    const IStreamPtr stream = doc.OpenStream(storage, name, true);
    jvq::TArchiveMemory ar(doc.StreamMemory(), kStreamBlock);
    jvq::ReserveForRewrite(ar, stream);
    fill(ar);
    jvq::WriteWholeStream(stream, ar);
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
void ReadLinks(CTheDocument &doc, const IStoragePtr &storage, const QString &name, Table &table, Read &&read)
{
    if (!StreamExists(storage, name))
        return;
    jvq::TArchiveStreamReader ar(doc.OpenStream(storage, name, false));
    const std::uint16_t version = ar.ReadUInt16();
    if ((version >> 8) != 1)
        throw jvq::TArchiveException(jvq::TArchiveException::BadSchema, "Document", 1491);
    read(ar, table);
}

template <class Table, class Write>
void WriteLinks(CTheDocument &doc, const IStoragePtr &storage, const QString &name, const Table &table, bool empty,
                Write &&write)
{
    if (empty && !StreamExists(storage, name))
        return;
    RewriteStream(doc, storage, name, [&](jvq::Archive &ar) {
        jvq::WriteVersion(ar, 0x0100);
        write(ar, table);
    });
}

} // namespace

void CTheDocument::ReadLinkStream(const IStoragePtr &storage, const QString &name, CObjectLinksOneMany &table)
{
    ReadLinks(*this, storage, name, table, ReadObjectLinksOneMany);
}

void CTheDocument::ReadLinkStream(const IStoragePtr &storage, const QString &name, CObjectLinksOneOne &table)
{
    ReadLinks(*this, storage, name, table, ReadObjectLinksOneOne);
}

void CTheDocument::ReadLinkStream(const IStoragePtr &storage, const QString &name, CObjectLinksManyMany &table)
{
    ReadLinks(*this, storage, name, table, ReadObjectLinksManyMany);
}

void CTheDocument::ReadLinkStream(const IStoragePtr &storage, const QString &name, CItemRelationships &table)
{
    ReadLinks(*this, storage, name, table, ReadItemRelationships);
}

void CTheDocument::WriteLinkStream(const IStoragePtr &storage, const QString &name, const CObjectLinksOneMany &table)
{
    WriteLinks(*this, storage, name, table, table.IsEmpty(), WriteObjectLinksOneMany);
}

void CTheDocument::WriteLinkStream(const IStoragePtr &storage, const QString &name, const CObjectLinksOneOne &table)
{
    WriteLinks(*this, storage, name, table, table.IsEmpty(), WriteObjectLinksOneOne);
}

void CTheDocument::WriteLinkStream(const IStoragePtr &storage, const QString &name, const CObjectLinksManyMany &table)
{
    WriteLinks(*this, storage, name, table, table.IsEmpty(), WriteObjectLinksManyMany);
}

void CTheDocument::WriteLinkStream(const IStoragePtr &storage, const QString &name, const CItemRelationships &table)
{
    WriteLinks(*this, storage, name, table, table.IsEmpty(), WriteItemRelationships);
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
    // The subjects' list, the largest stream of the part, is built on a thread of its own while
    // the folders' streams are built and written here (the collections are only read while a
    // save runs); it is written in its place after them, so the file's elements are made in the
    // same order as ever.
    jvq::TArchiveMemory items(StreamMemoryBeside(), kStreamBlock);
    auto itemsBuilt = std::async(std::launch::async, [&items, &c] {
        jvq::WriteVersion(items, 0x0100);
        WriteItemsList(items, c.items);
    });
    IStoragePtr folders = OpenStorage(details, kFolders, true);
    RewriteStream(*this, details, kFile, [&](jvq::Archive &ar) {
        jvq::WriteVersion(ar, 0x0100);
        WriteDetailsValues(ar, m_fileValues);
        WriteDetails(ar, m_extraDetails);
    });
    RewriteStream(*this, folders, kList, [&](jvq::Archive &ar) {
        jvq::WriteVersion(ar, 0x0100);
        WriteFoldersList(ar, c.folders);
    });
    WriteLinkStream(folders, kLinks, c.folderTree);
    WriteLinkStream(folders, kLinksImagesFolder, c.imagesFolder);
    WriteLinkStream(folders, kLinksFolderImage, c.folderImage);
    WriteLinkStream(folders, kLinksSubjects, c.itemsFolders);
    WriteLinkStream(folders, kLinksSubjectsHome, c.itemsHome);
    WriteLinkStream(folders, kLinksRelationships, c.itemRelationships);
    WriteLinkStream(folders, kLinksGroups, c.groups);
    WriteLinkStream(folders, kLinksComposites, c.compositesFolder);
    itemsBuilt.get();
    jvq::WriteWholeStream(OpenStream(OpenStorage(details, kSubjects, true), kList, true), items);
    RewriteStream(*this, OpenStorage(details, kMatch, true), kTable, [&](jvq::Archive &ar) {
        jvq::WriteVersion(ar, 0x0100);
        WriteMatchTable(ar, c.matchTable);
    });
}

void CTheDocument::ReadDetailsPart()
{
    JOB_COLLECTIONS &c = Collections();
    m_detailsRead = m_matchRead = false;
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
            ReadLinkStream(folders, kLinks, c.folderTree);
            RefuseStrangersInTree(c.folderTree, c.folders);
            RefuseLoopingTree(c.folderTree);
            ReadLinkStream(folders, kLinksImagesFolder, c.imagesFolder);
            ReadLinkStream(folders, kLinksFolderImage, c.folderImage);
            ReadLinkStream(folders, kLinksSubjects, c.itemsFolders);
            ReadLinkStream(folders, kLinksSubjectsHome, c.itemsHome);
            ReadLinkStream(folders, kLinksRelationships, c.itemRelationships);
            ReadLinkStream(folders, kLinksGroups, c.groups);
            ReadLinkStream(folders, kLinksComposites, c.compositesFolder);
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

    if (subjects) {
        if (StreamExists(subjects, kList)) {
            jvq::TArchiveStreamReader ar(OpenStream(subjects, kList, false));
            jvq::ReadVersion(ar, {1}, kDetailsSource, kLineSubjects);
            ReadItemsList(ar, c.items);
        }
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
