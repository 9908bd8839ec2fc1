#pragma once
// The template catalogues: one each of composite page (kind 5), block (6) and board (7)
// templates found in the template folders, which are the job's own template folder and
// either the folders of the path settings or those of the job's workspace. A catalogue lists
// each template by title (its file name), shows it by display name (its description, else
// the title), groups it by sub-folder, and opens the template for viewing on first use to
// answer questions about its images, cut marks and extra sizes. A folder watch keeps the
// catalogues current; each change raises DesignsChange where the watch was started to raise it
// (the application's source).
//
// Folders are read in name order ignoring ASCII letter case, so that when two files share a
// title the first met keeps it on every scan. A file whose title another file holds is kept
// aside and takes the title over when the holder goes.
//
// UI thread only; the watch's own thread only posts a notice to it.

#include "design/Design.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>

/// ASCII letters compared without case, everything else by code unit.
struct DesignNoCaseLess {
    bool operator()(const QString &a, const QString &b) const;
};
int CompareDesignNoCase(const QString &a, const QString &b);

class CDesignCatalog {
public:
    struct ENTRY {
        std::shared_ptr<CDesignTemplate> design; // opened for viewing on first use
        QString title;
        QString displayName;
        QString path;
        QString folder; // below the scanned root, parts joined with "/"; empty at the root
        QString key;
        QString priceCode;
        QString sizeCode;
    };
    using EntryList = std::list<ENTRY>;
    using Index = std::multimap<QString, ENTRY *, DesignNoCaseLess>;

    /// An enumeration cursor: order 0 list order, 1 by display name, 2 within one folder.
    struct POSITION {
        bool valid = false;
        int order = 0;
        EntryList::const_iterator listAt;
        Index::const_iterator indexAt;
        QString folder;

        /// The entry's title; an invalid position: E_HANDLE; an unknown order: E_UNEXPECTED.
        QString GetName() const;
    };

    explicit CDesignCatalog(int kind) : m_kind(kind) {}
    CDesignCatalog(const CDesignCatalog &) = delete;
    CDesignCatalog &operator=(const CDesignCatalog &) = delete;

    int Kind() const { return m_kind; }
    std::size_t Count() const { return m_entries.size(); }

    POSITION GetStartPosition(int order) const;
    POSITION FindPosition(const QString &folder) const;
    POSITION GetNextPosition(const POSITION &position) const;
    bool Contains(const QString &title) const;
    QString GetDescription(const QString &title) const;
    QString GetNextFolder(const QString &folder) const;
    bool HasOrientationVersions(const QString &title);
    DesignImagePtr GetOrientedImage(const QString &title, bool firstVersion, bool forEdit);
    DesignImagePtr GetCurrentImage(const QString &title, bool forEdit);
    const CUTMARKS &GetCutMarks(const QString &title);
    EXTRA_SIZES GetExtraSizes(const QString &title);
    /// The entry of a title, null when none (tests and the scan).
    const ENTRY *Find(const QString &title) const;

    // Filling.
    /// Lists the file under its title, or keeps it aside when another file holds the title.
    void Add(const QString &title, const QString &path, const QString &folder, const QString &displayName,
             const QString &key, const QString &priceCode, const QString &sizeCode);
    /// Forgets the file, listed or kept aside; a listed title passes to the first file kept
    /// aside for it. True when the listing changed.
    bool RemovePath(const QString &path);
    void Clear();

private:
    const ENTRY &Require(const QString &title, int line) const;
    ENTRY &RequireOpened(const QString &title, int line);
    CDesignTemplate *OpenedOrNull(const QString &title, int line);
    void AddToIndexes(ENTRY &entry);
    void Unindex(ENTRY &entry);
    void Append(const ENTRY &entry);

    int m_kind;
    EntryList m_entries;
    std::map<QString, ENTRY *, DesignNoCaseLess> m_byTitle;
    Index m_byFolder;
    Index m_byName;
    std::set<QString, DesignNoCaseLess> m_folders;
    /// Files whose title another file holds, in scan order.
    std::list<ENTRY> m_shadowed;
};

CDesignCatalog &GetPageDesignCatalog();
CDesignCatalog &GetBlockDesignCatalog();
CDesignCatalog &GetBoardDesignCatalog();

/// What the application hands the folder watch when it starts it. An unset member keeps its
/// default, so tests and tools need no shell.
struct TEMPLATE_FOLDER_WATCH {
    /// "MonitorTemplatePaths": the template folders are watched (default: watched). Asked at
    /// each scan.
    std::function<bool()> monitor;
    /// The template folders of the path settings, in the user's order (default: none). Asked
    /// at each scan of the default folders.
    std::function<QStringList()> defaultFolders;
    /// Raises DesignsChange (default: on the application's source).
    std::function<void(Event &)> fireEvent;
};

/// The job's folder choice; each choice that differs rescans fully.
void UseDefaultTemplateFolders(const QString &mainFolder);
void UseWorkspaceTemplateFolders(const QString &code, const QString &folders, const QString &mainFolder);
/// After the path settings changed: a full rescan when the default folders are in use.
void RescanDefaultTemplateFolders();
/// Scans the chosen folders (all of them again when `full`); true when a catalogue changed.
/// Nothing happens before StartTemplateFolderWatch or after StopTemplateFolderWatch.
bool RescanTemplateFolders(bool full);
/// A file of the template folders with this title (letter case aside) that does not read as
/// a template: damaged, or no template at all. Such a file stays out of the catalogues, and
/// this tells a template that is there but unreadable from one that is not there. The first
/// in scan order; empty when there is none. Reads the folders; changes nothing.
QString FindUnreadableTemplateFile(const QString &title);
/// The watch's notice: (re)starts the short wait after which a partial rescan runs, so a
/// burst of notices leads to one rescan and one DesignsChange.
long OnTemplateFolderChanged();
/// Starts the watch with what it is handed; a watch already started keeps what it has.
void StartTemplateFolderWatch(TEMPLATE_FOLDER_WATCH settings);
void StopTemplateFolderWatch();
bool IsTemplateFolderWatchRunning();
/// Folder choice back to none and the known files forgotten (tests).
void ResetTemplateFolderChoice();

/// Relative template folder names are taken against this folder: the one that holds the
/// program's folder. Tests may point it elsewhere (empty restores the default).
QString TemplateBaseFolder();
void SetTemplateBaseFolder(const QString &folder);
