/*
 * Keeps the list of workspaces in memory and moves it to and from numbered sections of the
 * settings store. Load empties the list and reads a record from each stored section; Save numbers
 * the records afresh and deletes the sections left over. Lookups go through an index of pointers
 * into the list, so the two must change together. Aspect ratios and detail fields are stored as
 * binary records, serialised in memory before anything is written.
 */
#include "shell/Workspaces.h"

#include "common/Archive.h"
#include "common/RegistryValues.h"
#include "platform/registry/SettingsStore.h"
#include "platform/registry/NumberedEntries.h"
#include "platform/registry/Profile.h"

namespace {

const QString kWorkspaces = QStringLiteral("Workspaces");

} // namespace

// The record is built completely in memory first, so an exception from write returns false with
// the stored value untouched.
bool WriteProfileRecordOrKeep(const QString &section, const QString &name, const std::function<void(jvq::Archive &)> &write)
{
    jvq::TArchiveMemory archive(jvq::TArchiveMemory::RegistryBlockSize);
    try {
        write(archive);
    } catch (...) {
        return false;
    }
    return WriteProfileBinary(section, name, archive.ToByteArray());
}

// Goes through the assignment so that the separate copy of the guides is made in one place.
WORKSPACE::WORKSPACE(const WORKSPACE &other)
{
    *this = other;
}

// Copies member by member, so a member added to WORKSPACE must be added here as well or copies
// will lose it.
WORKSPACE &WORKSPACE::operator=(const WORKSPACE &other)
{
    if (this == &other)
        return *this;
    code = other.code;
    description = other.description;
    flags = other.flags;
    aspectRatios.first = other.aspectRatios.first;
    // The copy's guide list is its own, so editing it in a dialog leaves the list alone.
    TSharedVector<CAspectRatios::GUIDE> guides;
    guides.GetForWrite() = other.aspectRatios.guides.GetForRead();
    aspectRatios.guides = guides;
    aspectRatios.trim = other.aspectRatios.trim;
    aspectRatios.headGuide = other.aspectRatios.headGuide;
    details = other.details;
    templates = other.templates;
    return *this;
}

void WORKSPACE::LoadFromProfile(const QString &section)
{
    code = GetProfileString(section, QStringLiteral("Code"));
    description = GetProfileString(section, QStringLiteral("Description"));
    // The current flags serve as the default, so a missing value leaves them as they are.
    flags = GetProfileInt(section, QStringLiteral("Flags"), flags);
    // A damaged record keeps what was read of it; the load goes on.
    GetProfileAspectRatios(section, QStringLiteral("AspectRatios"), aspectRatios);
    GetProfileDetailsDef(section, QStringLiteral("DetailFields"), details);
    templates = GetProfileString(section, QStringLiteral("Templates"));
}

// The value names and types must stay in step with LoadFromProfile.
void WORKSPACE::SaveToProfile(const QString &section) const
{
    WriteProfileString(section, QStringLiteral("Code"), code);
    WriteProfileString(section, QStringLiteral("Description"), description);
    WriteProfileInt(section, QStringLiteral("Flags"), flags);
    WriteProfileAspectRatios(section, QStringLiteral("AspectRatios"), aspectRatios);
    WriteProfileDetailsDef(section, QStringLiteral("DetailFields"), details);
    WriteProfileString(section, QStringLiteral("Templates"), templates);
}

// Only A to Z are folded, independent of the locale; other characters compare by their UTF-16
// value. When one code is the beginning of the other, the shorter comes first: "ab" against "AB1"
// agrees over two characters and gives -1. Folding to lower case puts "_" (95) before the letters
// (97 and up).
int CompareWorkspaceCodes(const QString &a, const QString &b)
{
    const auto fold = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = fold(a[i].unicode()), y = fold(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Codes that differ just in ASCII case are equivalent under this order: neither is less than the
// other.
bool WorkspaceCodeLess::operator()(const QString &a, const QString &b) const
{
    return CompareWorkspaceCodes(a, b) < 0;
}

bool CWorkspaces::Contains(const QString &code) const
{
    return m_index.count(code) != 0;
}

// The pointer refers to the element held in the list, so it must not be kept across RemoveAll or
// Load.
const WORKSPACE *CWorkspaces::Find(const QString &code) const
{
    const auto it = m_index.find(code);
    return it == m_index.end() ? nullptr : it->second;
}

void CWorkspaces::Add(const WORKSPACE &record)
{
    m_list.push_back(record);
    // The index stores the element's address, so m_list has to be a container that leaves its
    // elements in place as it grows. If a code is added twice, both records stay in the list and
    // the index points to the later one.
    m_index[record.code] = &m_list.back();
}

void CWorkspaces::RemoveAll()
{
    // The index goes first so that it never holds pointers to destroyed records.
    m_index.clear();
    m_list.clear();
}

namespace {

// The name pattern by which stored sections are recognised; it must match the names
// WorkspaceSection builds.
const QList<NumberedName> &WorkspaceSectionNames()
{
    static const QList<NumberedName> names{{QStringLiteral("Workspace"), QString()}};
    return names;
}

} // namespace

// For n = 3 this gives Workspaces\Workspace3.
QString WorkspaceSection(int n)
{
    return QStringLiteral("%1\\Workspace%2").arg(kWorkspaces).arg(n);
}

void CWorkspaces::Load()
{
    enabled = GetProfileInt(kWorkspaces, QStringLiteral("Enabled"), enabled ? 1 : 0) != 0;
    RemoveAll();
    for (const int i : StoredListNumbers(kWorkspaces, NumberedSubSections(kWorkspaces, WorkspaceSectionNames()))) {
        // A fresh record for each section, so a value missing from one does not carry over from
        // the section before.
        WORKSPACE record;
        record.LoadFromProfile(WorkspaceSection(i));
        Add(record);
    }
}

// Numbers the records from 1 in list order. With three records and five stored sections,
// Workspace1 to Workspace3 are rewritten, Count becomes 3, and Workspace4 and Workspace5 are
// deleted.
void CWorkspaces::Save() const
{
    WriteProfileInt(kWorkspaces, QStringLiteral("Enabled"), enabled ? 1 : 0);
    int n = 0;
    for (const WORKSPACE &record : m_list)
        record.SaveToProfile(WorkspaceSection(++n));
    WriteProfileInt(kWorkspaces, QStringLiteral("Count"), n);
    // The sections of workspaces past the list, found by listing the section; errors are
    // ignored.
    for (const QString &name : AppSettings().SubSections(kWorkspaces))
        if (NumberOfName(name, WorkspaceSectionNames().front()) > n)
            DeleteWorkspaceKey(kWorkspaces, name);
}

// Created on the first call and shared from then on; nothing is read from the settings until Load
// is called.
CWorkspaces &GetWorkspaces()
{
    static CWorkspaces workspaces;
    return workspaces;
}

jvq::Archive &WriteWorkspaceDetailsDef(jvq::Archive &ar, const DETAILSDEF &definition)
{
    // The newer layout is used just when there are image tags to store; otherwise the record keeps
    // the 0x0100 form, which has no place for them.
    const bool imageTags = !(definition.imageTags == CDetailsTags());
    ar.WriteUInt16(imageTags ? 0x0200 : 0x0100);
    WriteDetailsFields(ar, definition.fileFields);
    WriteDetailsFields(ar, definition.folderFields);
    WriteDetailsFields(ar, definition.itemFields);
    WriteDetailsFields(ar, definition.imageFields);
    WriteDetailsTags(ar, definition.folderTags);
    WriteDetailsTags(ar, definition.itemTags);
    if (imageTags)
        WriteDetailsTags(ar, definition.imageTags);
    return ar;
}

jvq::Archive &ReadWorkspaceDetailsDef(jvq::Archive &ar, DETAILSDEF &definition)
{
    const std::uint16_t version = ar.ReadUInt16();
    // Only the high byte selects the layout: 0x0105 reads as 0x0100, while 0x0300 is refused
    // before any field is changed.
    const std::uint16_t major = version & 0xFF00;
    if (major != 0x0100 && major != 0x0200)
        throw jvq::TArchiveException(jvq::TArchiveException::BadSchema, "Workspaces", __LINE__);
    ReadDetailsFields(ar, definition.fileFields);
    ReadDetailsFields(ar, definition.folderFields);
    ReadDetailsFields(ar, definition.itemFields);
    ReadDetailsFields(ar, definition.imageFields);
    ReadDetailsTags(ar, definition.folderTags);
    ReadDetailsTags(ar, definition.itemTags);
    // A 0x0100 record leaves the caller's image tags as they were.
    if (major >= 0x0200)
        ReadDetailsTags(ar, definition.imageTags);
    return ar;
}

// Every outcome but Failed counts as success. The record is read straight into ratios, with no
// temporary copy between.
bool GetProfileAspectRatios(const QString &section, const QString &name, CAspectRatios &ratios)
{
    return ReadProfileRecord(section, name, [&](jvq::Archive &ar) { ReadAspectRatios(ar, ratios); })
           != ProfileRecordRead::Failed;
}

bool GetProfileDetailsDef(const QString &section, const QString &name, DETAILSDEF &definition)
{
    return ReadProfileRecord(section, name, [&](jvq::Archive &ar) { ReadWorkspaceDetailsDef(ar, definition); })
           != ProfileRecordRead::Failed;
}

bool WriteProfileAspectRatios(const QString &section, const QString &name, const CAspectRatios &ratios)
{
    return WriteProfileRecordOrKeep(section, name, [&](jvq::Archive &ar) { WriteAspectRatios(ar, ratios); });
}

bool WriteProfileDetailsDef(const QString &section, const QString &name, const DETAILSDEF &definition)
{
    return WriteProfileRecordOrKeep(section, name, [&](jvq::Archive &ar) { WriteWorkspaceDetailsDef(ar, definition); });
}

bool DeleteWorkspaceKey(const QString &section, const QString &name)
{
    return AppSettings().DeleteSection(section + QLatin1Char('\\') + name);
}

// One folder stands without a tab, and an empty list gives an empty string.
QString JoinTemplateFolders(const QStringList &folders)
{
    return folders.join(QLatin1Char('\t'));
}
