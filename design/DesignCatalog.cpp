#include "design/DesignCatalog.h"

#include "common/FileChangeNotification.h"
#include "common/MyException.h"
#include "common/PathUtils.h"
#include "common/TextLines.h"
#include "common/AppEvents.h"
#include "engine/imaging/Container.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

char16_t FoldDesignAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// When a file was last written and when its inode last changed, in nanoseconds. A file
// copied over with its times kept (cp -p, most file managers) may come back with a write
// time seen before; its change time is always new.
struct TemplateFileStamp {
    std::int64_t writeTime = 0;
    std::int64_t changeTime = 0;
    bool operator==(const TemplateFileStamp &) const = default;
};

struct KnownTemplateFile {
    TemplateFileStamp stamp;
    int kind = 0;
    bool seen = false;
};

// Which folders the catalogues scan: none yet, the default folders, or a workspace's.
enum TemplateFolderMode : int { FoldersNone = 0, FoldersDefault = 1, FoldersWorkspace = 2 };

struct TemplateFolderChoice {
    TemplateFolderMode folderMode = FoldersNone;
    QString mainFolder;
    QString workspaceCode;
    QString workspaceFolders;
};

TemplateFolderChoice &FolderChoice()
{
    static TemplateFolderChoice choice;
    return choice;
}

// Paths are compared exactly: on this system two spellings are two files.
std::map<QString, KnownTemplateFile> &KnownTemplateFiles()
{
    static std::map<QString, KnownTemplateFile> known;
    return known;
}

QString &TemplateBaseFolderOverride()
{
    static QString folder;
    return folder;
}

constexpr int kTemplateFolderMessage = 1024 + 5;
constexpr int kTemplateRescanDelayMs = 50;

void FireDesignsChange();

// Lives on the UI thread: takes the watch's posted notices and runs the partial rescan once
// the notices have stopped coming for a moment.
class TemplateWatchReceiver : public QObject {
public:
    TemplateWatchReceiver()
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kTemplateRescanDelayMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [] {
            if (RescanTemplateFolders(false))
                FireDesignsChange();
        });
    }
    void Restart() { m_timer.start(); }
    void StopTimer() { m_timer.stop(); }

protected:
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) == kTemplateFolderMessage)
            OnTemplateFolderChanged();
    }

private:
    QTimer m_timer;
};

struct TemplateWatch {
    /// What the watch was started with; back to the defaults when it stops.
    TEMPLATE_FOLDER_WATCH settings;
    std::unique_ptr<TemplateWatchReceiver> receiver;
    std::unique_ptr<CFileChangeNotificationTask> task;
    /// The folders the running watch was started on.
    std::vector<QString> watched;
};

TemplateWatch &Watch()
{
    static TemplateWatch watch;
    return watch;
}

bool MonitorsTemplatePaths()
{
    const auto &f = Watch().settings.monitor;
    return f ? f() : true;
}

QStringList DefaultTemplateFolders()
{
    const auto &f = Watch().settings.defaultFolders;
    return f ? f() : QStringList();
}

void FireDesignsChange()
{
    DesignsChange e;
    const auto &f = Watch().settings.fireEvent;
    if (f)
        f(e);
    else
        AppEventSource().Fire(&e);
}

CDesignCatalog *CatalogOfKind(int kind)
{
    switch (kind) {
    case 5: return &GetPageDesignCatalog();
    case 6: return &GetBlockDesignCatalog();
    case 7: return &GetBoardDesignCatalog();
    default: return nullptr;
    }
}

// A folder of the settings as a full path: relative names against the base folder.
bool TemplateFolderFullPath(QString &path)
{
    if (path.isEmpty())
        return false;
    if (QDir::isRelativePath(path))
        path = QDir(TemplateBaseFolder()).filePath(path);
    return MakeFullPath(path);
}

// The folder as the visited set knows it: its canonical path, so a link to a folder already
// scanned (or to one of its parents) is not followed again. Empty when it does not exist.
QString VisitedFolderKey(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

bool AddTemplateFile(const QString &path, const QString &folder, const TemplateFileStamp &stamp)
{
    auto &known = KnownTemplateFiles();
    const auto it = known.find(path);
    if (it != known.end()) {
        it->second.seen = true;
        if (it->second.stamp == stamp)
            return false;
    }
    const QString title = GetPathTitle(path);
    if (title.isEmpty())
        return false;
    DESIGN_HEADER header;
    try {
        ReadDesignHeaderFromPath(header, path);
    } catch (...) {
        // A template rewritten into something that no longer reads leaves its catalogue, as a
        // removed file does, so pages built from it are built again and say what is wrong; it
        // comes back when it reads again (its stamp changes with the next write).
        if (it == known.end())
            return false;
        CDesignCatalog *old = CatalogOfKind(it->second.kind);
        known.erase(it);
        return old && old->RemovePath(path);
    }
    if (header.flags & DESIGN_FLAG_HIDDEN)
        return false;
    // A file that changed kind leaves the catalogue of its old kind.
    bool changed = false;
    if (it != known.end() && it->second.kind != header.kind)
        if (CDesignCatalog *old = CatalogOfKind(it->second.kind))
            changed = old->RemovePath(path);
    known[path] = KnownTemplateFile{stamp, header.kind, true};
    const QString displayName = header.description.isEmpty() ? title : header.description;
    CDesignCatalog *catalog = CatalogOfKind(header.kind);
    if (!catalog)
        return changed;
    catalog->Add(title, path, folder, displayName, header.key, header.priceCode, header.sizeCode);
    return true;
}

// One entry of a template folder as the scan needs it: one stat for its kind and write time.
struct TemplateFolderEntry {
    QString name;
    bool folder = false;
    TemplateFileStamp stamp;
};

std::vector<TemplateFolderEntry> ReadTemplateFolder(const QString &path)
{
    std::vector<TemplateFolderEntry> entries;
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return entries;
    const int fd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, 0) != 0)
            continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
            continue;
        const TemplateFileStamp stamp{std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                                      std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
        entries.push_back(TemplateFolderEntry{QFile::decodeName(e->d_name), S_ISDIR(st.st_mode), stamp});
    }
    ::closedir(dir);
    // Name order ignoring ASCII case, so "b" follows "A" whatever the file system returns; names
    // that differ only in case keep a fixed order too.
    std::sort(entries.begin(), entries.end(), [](const TemplateFolderEntry &a, const TemplateFolderEntry &b) {
        const int c = CompareDesignNoCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return entries;
}

bool ScanTemplateFolder(const QString &folderPath, const QString &relative, std::set<QString> &visited)
{
    QString path = folderPath;
    if (!MakeFullPath(path))
        return false;
    const QString visitedKey = VisitedFolderKey(path);
    if (visitedKey.isEmpty() || !visited.insert(visitedKey).second)
        return false;
    bool changed = false;
    const QString prefix = AddTrailingSlash(path);
    for (const TemplateFolderEntry &entry : ReadTemplateFolder(path)) {
        if (entry.folder) {
            const QString sub = relative.isEmpty() ? entry.name : relative + QLatin1Char('/') + entry.name;
            if (ScanTemplateFolder(prefix + entry.name, sub, visited))
                changed = true;
        } else if (AddTemplateFile(prefix + entry.name, relative, entry.stamp)) {
            changed = true;
        }
    }
    return changed;
}

// The scan of one listed folder: listed for the watch and scanned unless met already.
bool ScanListedTemplateFolder(QString path, std::set<QString> &visited, std::vector<QString> &watchFolders)
{
    if (!TemplateFolderFullPath(path))
        return false;
    const QString key = VisitedFolderKey(path);
    if (key.isEmpty() || visited.count(key))
        return false;
    watchFolders.push_back(path);
    return ScanTemplateFolder(path, QString(), visited);
}

// The folders of the current choice as they are listed, in scan order: the job's own
// template folder, then the workspace's folders or the default ones.
QStringList ListedTemplateFolders()
{
    QStringList folders;
    const TemplateFolderChoice &choice = FolderChoice();
    if (!choice.mainFolder.isEmpty())
        folders << choice.mainFolder;
    if (choice.folderMode == FoldersWorkspace) {
        QString line = choice.workspaceFolders;
        while (!line.isEmpty())
            folders << TrimSpaces(ExtractDelimitedField(line, QLatin1Char('\t')));
    } else if (choice.folderMode == FoldersDefault) {
        for (const QString &folder : DefaultTemplateFolders())
            folders << TrimSpaces(folder);
    }
    return folders;
}

// The first file below the folder, depth first in scan order, whose title is `title` and
// that does not read as a template; empty when none.
QString FindUnreadableTemplateIn(const QString &path, const QString &title, std::set<QString> &visited)
{
    const QString visitedKey = VisitedFolderKey(path);
    if (visitedKey.isEmpty() || !visited.insert(visitedKey).second)
        return QString();
    const QString prefix = AddTrailingSlash(path);
    for (const TemplateFolderEntry &entry : ReadTemplateFolder(path)) {
        const QString file = prefix + entry.name;
        if (entry.folder) {
            const QString found = FindUnreadableTemplateIn(file, title, visited);
            if (!found.isEmpty())
                return found;
            continue;
        }
        // A file the scan read is in the known-file map; one that did not read never is.
        if (CompareDesignNoCase(GetPathTitle(file), title) != 0 || KnownTemplateFiles().count(file))
            continue;
        try {
            DESIGN_HEADER header;
            ReadDesignHeaderFromPath(header, file);
        } catch (...) {
            return file;
        }
    }
    return QString();
}

// Watches the folders. A watch already running on the same folders is kept: it has missed
// nothing, and restarting it would cost a partial rescan more than the scan itself.
void WatchTemplateFolders(const std::vector<QString> &folders)
{
    TemplateWatch &watch = Watch();
    const bool monitor = MonitorsTemplatePaths();
    if (monitor && watch.task->IsRunning() && watch.watched == folders)
        return;
    watch.task->Stop();
    watch.task->ClearFolders();
    watch.watched.clear();
    if (!monitor)
        return;
    for (const QString &folder : folders)
        watch.task->AddFolder(folder);
    watch.task->Start();
    watch.watched = folders;
}

} // namespace

int CompareDesignNoCase(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = FoldDesignAscii(a.at(i).unicode());
        const char16_t y = FoldDesignAscii(b.at(i).unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool DesignNoCaseLess::operator()(const QString &a, const QString &b) const
{
    return CompareDesignNoCase(a, b) < 0;
}

QString CDesignCatalog::POSITION::GetName() const
{
    if (!valid)
        throw CMyException(E_HANDLE, "E_HANDLE", "Designs", 102);
    switch (order) {
    case 0: return listAt->title;
    case 1: case 2: return indexAt->second->title;
    default: throw CMyException(E_UNEXPECTED, "E_UNEXPECTED", "Designs", 112);
    }
}

CDesignCatalog::POSITION CDesignCatalog::GetStartPosition(int order) const
{
    POSITION p;
    p.order = order;
    if (order == 0) {
        p.listAt = m_entries.begin();
        p.valid = p.listAt != m_entries.end();
    } else if (order == 1) {
        p.indexAt = m_byName.begin();
        p.valid = p.indexAt != m_byName.end();
    } else {
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", "Designs", 243);
    }
    return p;
}

CDesignCatalog::POSITION CDesignCatalog::FindPosition(const QString &folder) const
{
    POSITION p;
    p.order = 2;
    p.folder = folder;
    p.indexAt = m_byFolder.find(folder);
    p.valid = p.indexAt != m_byFolder.end();
    if (p.valid)
        p.indexAt = m_byFolder.lower_bound(folder);
    return p;
}

CDesignCatalog::POSITION CDesignCatalog::GetNextPosition(const POSITION &position) const
{
    POSITION p = position;
    if (!p.valid)
        return p;
    switch (p.order) {
    case 0:
        ++p.listAt;
        p.valid = p.listAt != m_entries.end();
        break;
    case 1:
        ++p.indexAt;
        p.valid = p.indexAt != m_byName.end();
        break;
    case 2:
        ++p.indexAt;
        p.valid = p.indexAt != m_byFolder.end() && CompareDesignNoCase(p.indexAt->first, p.folder) == 0;
        break;
    default:
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", "Designs", 271);
    }
    return p;
}

const CDesignCatalog::ENTRY *CDesignCatalog::Find(const QString &title) const
{
    const auto it = m_byTitle.find(title);
    return it == m_byTitle.end() ? nullptr : it->second;
}

bool CDesignCatalog::Contains(const QString &title) const
{
    return Find(title) != nullptr;
}

const CDesignCatalog::ENTRY &CDesignCatalog::Require(const QString &title, int line) const
{
    const ENTRY *entry = Find(title);
    if (!entry)
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", "Designs", line);
    return *entry;
}

CDesignCatalog::ENTRY &CDesignCatalog::RequireOpened(const QString &title, int line)
{
    OpenedOrNull(title, line);
    ENTRY &entry = const_cast<ENTRY &>(Require(title, line));
    if (!entry.design)
        throw CMyException(E_POINTER, "E_POINTER", "SmartPtr", 132);
    return entry;
}

QString CDesignCatalog::GetDescription(const QString &title) const
{
    return Require(title, 383).displayName;
}

QString CDesignCatalog::GetNextFolder(const QString &folder) const
{
    const auto it = m_folders.upper_bound(folder);
    return it == m_folders.end() ? QString() : *it;
}

bool CDesignCatalog::HasOrientationVersions(const QString &title)
{
    return RequireOpened(title, 288).design->HasOrientationVersions();
}

// The caller owns the copy it is handed and may change it.
static DesignImagePtr CatalogImageCopy(const DesignImagePtr &image, int line)
{
    if (!image)
        throw CMyException(E_FAIL, "E_FAIL", "Designs", line);
    return DuplicateDesignImage(image);
}

DesignImagePtr CDesignCatalog::GetOrientedImage(const QString &title, bool firstVersion, bool forEdit)
{
    CDesignTemplate &design = *RequireOpened(title, 307).design;
    if (!design.HasOrientationVersions())
        return CatalogImageCopy(design.GetCurrentImage(forEdit), 328);
    return CatalogImageCopy(firstVersion ? design.GetVersion1Image(forEdit) : design.GetVersion2Image(forEdit), 328);
}

DesignImagePtr CDesignCatalog::GetCurrentImage(const QString &title, bool forEdit)
{
    return CatalogImageCopy(RequireOpened(title, 339).design->GetCurrentImage(forEdit), 355);
}

// Cut marks and extra sizes of a template that cannot be opened are empty sets.
CDesignTemplate *CDesignCatalog::OpenedOrNull(const QString &title, int line)
{
    ENTRY &entry = const_cast<ENTRY &>(Require(title, line));
    if (!entry.design)
        entry.design = OpenDesignFileQuietly(entry.path);
    return entry.design.get();
}

const CUTMARKS &CDesignCatalog::GetCutMarks(const QString &title)
{
    static const CUTMARKS empty;
    const CDesignTemplate *design = OpenedOrNull(title, 419);
    return design ? design->GetCutMarks() : empty;
}

EXTRA_SIZES CDesignCatalog::GetExtraSizes(const QString &title)
{
    const CDesignTemplate *design = OpenedOrNull(title, 441);
    return design ? design->GetExtraSizes() : EXTRA_SIZES();
}

void CDesignCatalog::AddToIndexes(ENTRY &entry)
{
    m_byTitle.emplace(entry.title, &entry);
    m_byFolder.emplace(entry.folder, &entry);
    m_byName.emplace(entry.displayName, &entry);
    m_folders.insert(entry.folder);
}

namespace {
void EraseDesignIndexEntry(CDesignCatalog::Index &index, const QString &key, const CDesignCatalog::ENTRY *entry)
{
    auto [from, to] = index.equal_range(key);
    for (auto it = from; it != to; ++it)
        if (it->second == entry) {
            index.erase(it);
            return;
        }
}
} // namespace

void CDesignCatalog::Unindex(ENTRY &entry)
{
    m_byTitle.erase(entry.title);
    EraseDesignIndexEntry(m_byFolder, entry.folder, &entry);
    EraseDesignIndexEntry(m_byName, entry.displayName, &entry);
}

void CDesignCatalog::Append(const ENTRY &entry)
{
    m_entries.push_back(entry);
    AddToIndexes(m_entries.back());
}

void CDesignCatalog::Add(const QString &title, const QString &path, const QString &folder, const QString &displayName,
                         const QString &key, const QString &priceCode, const QString &sizeCode)
{
    const auto it = m_byTitle.find(title);
    if (it == m_byTitle.end()) {
        Append(ENTRY{nullptr, title, displayName, path, folder, key, priceCode, sizeCode});
        return;
    }
    ENTRY &holder = *it->second;
    if (holder.path != path) {
        // The first file of a title keeps it; this one waits for the title to come free.
        for (ENTRY &aside : m_shadowed)
            if (aside.path == path) {
                aside = ENTRY{nullptr, title, displayName, path, folder, key, priceCode, sizeCode};
                return;
            }
        m_shadowed.push_back(ENTRY{nullptr, title, displayName, path, folder, key, priceCode, sizeCode});
        return;
    }
    if (holder.displayName != displayName) {
        EraseDesignIndexEntry(m_byName, holder.displayName, &holder);
        holder.displayName = displayName;
        m_byName.emplace(holder.displayName, &holder);
    }
    holder.key = key;
    holder.priceCode = priceCode;
    holder.sizeCode = sizeCode;
    holder.design.reset();
}

bool CDesignCatalog::RemovePath(const QString &path)
{
    for (auto it = m_shadowed.begin(); it != m_shadowed.end(); ++it)
        if (it->path == path) {
            m_shadowed.erase(it);
            return false;
        }
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->path != path)
            continue;
        const QString title = it->title;
        Unindex(*it);
        m_entries.erase(it);
        for (auto aside = m_shadowed.begin(); aside != m_shadowed.end(); ++aside)
            if (CompareDesignNoCase(aside->title, title) == 0) {
                Append(*aside);
                m_shadowed.erase(aside);
                break;
            }
        return true;
    }
    return false;
}

void CDesignCatalog::Clear()
{
    m_byTitle.clear();
    m_byFolder.clear();
    m_byName.clear();
    m_folders.clear();
    m_entries.clear();
    m_shadowed.clear();
}

CDesignCatalog &GetPageDesignCatalog()
{
    static CDesignCatalog catalog(5);
    return catalog;
}

CDesignCatalog &GetBlockDesignCatalog()
{
    static CDesignCatalog catalog(6);
    return catalog;
}

CDesignCatalog &GetBoardDesignCatalog()
{
    static CDesignCatalog catalog(7);
    return catalog;
}

QString TemplateBaseFolder()
{
    if (!TemplateBaseFolderOverride().isEmpty())
        return TemplateBaseFolderOverride();
    return GetPathFolder(GetModuleFolder());
}

void SetTemplateBaseFolder(const QString &folder)
{
    TemplateBaseFolderOverride() = folder;
}

bool RescanTemplateFolders(bool full)
{
    TemplateWatch &watch = Watch();
    if (!watch.task)
        return false;
    if (full) {
        GetPageDesignCatalog().Clear();
        GetBlockDesignCatalog().Clear();
        GetBoardDesignCatalog().Clear();
        KnownTemplateFiles().clear();
    }
    for (auto &[path, record] : KnownTemplateFiles())
        record.seen = false;

    std::set<QString> visited;
    std::vector<QString> watchFolders;
    bool changed = false;
    for (const QString &folder : ListedTemplateFolders())
        if (ScanListedTemplateFolder(folder, visited, watchFolders))
            changed = true;

    // Files gone since the last scan are forgotten; a title whose holder went passes to the
    // first file kept aside for it that is still there.
    auto &known = KnownTemplateFiles();
    for (auto it = known.begin(); it != known.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        if (CDesignCatalog *catalog = CatalogOfKind(it->second.kind))
            catalog->RemovePath(it->first);
        it = known.erase(it);
        changed = true;
    }

    WatchTemplateFolders(watchFolders);
    return changed;
}

QString FindUnreadableTemplateFile(const QString &title)
{
    if (title.isEmpty())
        return QString();
    std::set<QString> visited;
    for (QString folder : ListedTemplateFolders()) {
        if (!TemplateFolderFullPath(folder))
            continue;
        const QString found = FindUnreadableTemplateIn(folder, title, visited);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

void UseDefaultTemplateFolders(const QString &mainFolder)
{
    TemplateFolderChoice &choice = FolderChoice();
    if (choice.folderMode == FoldersDefault && choice.mainFolder == mainFolder)
        return;
    choice.folderMode = FoldersDefault;
    choice.workspaceCode.clear();
    choice.workspaceFolders.clear();
    choice.mainFolder = mainFolder;
    if (RescanTemplateFolders(true))
        FireDesignsChange();
}

void UseWorkspaceTemplateFolders(const QString &code, const QString &folders, const QString &mainFolder)
{
    TemplateFolderChoice &choice = FolderChoice();
    if (choice.folderMode == FoldersWorkspace && CompareDesignNoCase(choice.workspaceCode, code) == 0
        && CompareDesignNoCase(choice.workspaceFolders, folders) == 0 && choice.mainFolder == mainFolder)
        return;
    choice.folderMode = FoldersWorkspace;
    choice.workspaceCode = code;
    choice.workspaceFolders = folders;
    choice.mainFolder = mainFolder;
    if (RescanTemplateFolders(true))
        FireDesignsChange();
}

void RescanDefaultTemplateFolders()
{
    if (FolderChoice().folderMode != FoldersDefault)
        return;
    if (RescanTemplateFolders(true))
        FireDesignsChange();
}

long OnTemplateFolderChanged()
{
    TemplateWatch &watch = Watch();
    if (watch.receiver && watch.task)
        watch.receiver->Restart();
    return 0;
}

void StartTemplateFolderWatch(TEMPLATE_FOLDER_WATCH settings)
{
    TemplateWatch &watch = Watch();
    if (watch.task)
        return;
    watch.settings = std::move(settings);
    watch.receiver = std::make_unique<TemplateWatchReceiver>();
    watch.task = std::make_unique<CFileChangeNotificationTask>();
    watch.task->window = watch.receiver.get();
    watch.task->message = kTemplateFolderMessage;
}

void StopTemplateFolderWatch()
{
    TemplateWatch &watch = Watch();
    if (watch.task)
        watch.task->Stop();
    watch.task.reset();
    watch.watched.clear();
    if (watch.receiver)
        watch.receiver->StopTimer();
    watch.receiver.reset();
    watch.settings = TEMPLATE_FOLDER_WATCH();
    GetPageDesignCatalog().Clear();
    GetBlockDesignCatalog().Clear();
    GetBoardDesignCatalog().Clear();
}

bool IsTemplateFolderWatchRunning()
{
    const TemplateWatch &watch = Watch();
    return watch.task && watch.task->IsRunning();
}

void ResetTemplateFolderChoice()
{
    FolderChoice() = TemplateFolderChoice();
    KnownTemplateFiles().clear();
}
