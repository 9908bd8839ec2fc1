#pragma once
// Workspaces: named sets of starting values for new jobs (aspect-ratio and head-guide
// settings, detail-field definitions, template folders), each of the three either the
// workspace's own or the application's default. Kept in the settings under "Workspaces" as a
// "Count" and one section per workspace ("Workspaces\Workspace1" …), loaded at start-up and
// saved at exit; between the two only the Workspaces dialog changes the list.
//
// UI thread only.

#include "common/AspectRatios.h"
#include "document/details/Details.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <map>

namespace jvq {
class Archive;
}

struct WORKSPACE {
    enum Flags : std::int32_t {
        UseDefaultAspectRatios = 1 << 0,
        UseDefaultDetails = 1 << 1,
        UseDefaultTemplates = 1 << 2,
        AllDefaults = 7,
    };

    QString code;
    QString description;
    std::int32_t flags = AllDefaults;
    CAspectRatios aspectRatios;
    DETAILSDEF details;
    /// Template folders separated by single TABs.
    QString templates;

    /// The starting values of a record read from the settings: no guides, trim off 1:1, the
    /// head guide at its defaults, an empty detail definition, no templates, flags 7.
    WORKSPACE() = default;
    /// The copy gets a guide list of its own; the field lists stay shared copy-on-write.
    WORKSPACE(const WORKSPACE &other);
    WORKSPACE &operator=(const WORKSPACE &other);

    void LoadFromProfile(const QString &section);
    void SaveToProfile(const QString &section) const;
};

/// Compares as the C library's _stricmp: ASCII letters folded, everything else by code unit.
struct WorkspaceCodeLess {
    bool operator()(const QString &a, const QString &b) const;
};
int CompareWorkspaceCodes(const QString &a, const QString &b);

class CWorkspaces
{
public:
    /// The prompt for a workspace on File New.
    bool enabled = false;

    const std::list<WORKSPACE> &List() const { return m_list; }
    bool Contains(const QString &code) const;
    /// The record the code names (the one added last among codes equal but for case); null
    /// for a code that is not in the list, so callers fall back to the defaults.
    const WORKSPACE *Find(const QString &code) const;
    void Add(const WORKSPACE &record);
    void RemoveAll();

    void Load();
    void Save() const;

private:
    std::list<WORKSPACE> m_list;
    std::map<QString, const WORKSPACE *, WorkspaceCodeLess> m_index;
};

/// The one list, made on first use.
CWorkspaces &GetWorkspaces();

/// "Workspaces\Workspace<n>", n from 1.
QString WorkspaceSection(int n);

/// The workspace detail-definition record: version 0x0100 (seven parts) unless the image tags
/// differ from the defaults, then 0x0200 with them as an eighth part.
jvq::Archive &WriteWorkspaceDetailsDef(jvq::Archive &ar, const DETAILSDEF &definition);
/// Replaces the parts in order as they are read; a major version other than 1 and 2 throws
/// BadSchema.
jvq::Archive &ReadWorkspaceDetailsDef(jvq::Archive &ar, DETAILSDEF &definition);

/// A binary value read through a memory archive; false when the reader threw, true otherwise
/// (also when the value is missing or empty, and then nothing is read).
bool GetProfileAspectRatios(const QString &section, const QString &name, CAspectRatios &ratios);
bool GetProfileDetailsDef(const QString &section, const QString &name, DETAILSDEF &definition);
/// Written through a growable memory archive; false when the writer threw, and then nothing is
/// stored: the value keeps what it held, so the next load never reads a cut record.
bool WriteProfileAspectRatios(const QString &section, const QString &name, const CAspectRatios &ratios);
bool WriteProfileDetailsDef(const QString &section, const QString &name, const DETAILSDEF &definition);
/// What both use: the record is written into memory first and stored only when the writer
/// finished.
bool WriteProfileRecordOrKeep(const QString &section, const QString &name, const std::function<void(jvq::Archive &)> &write);
/// Deletes section\name with all its values and subsections; true when it existed.
bool DeleteWorkspaceKey(const QString &section, const QString &name);

/// The template folders of a list joined by TABs (empty for none).
QString JoinTemplateFolders(const QStringList &folders);
