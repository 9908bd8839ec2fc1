// The document object: members, the modified and frozen flags, the file-operation guard,
// the command enable rule and the imaging engine's progress callback.

#include "document/Document.h"

#include "common/Archive.h"
#include "common/AspectRatios.h"
#include "document/DetailsSaveMemory.h"
#include "document/DocumentEvents.h"
#include "document/DocumentStrings.h"
#include "document/JobFiles.h"
#include "engine/imaging/Bitmap.h"
#include "platform/ui/PaintOnly.h"

#include <QCoreApplication>
#include <QThread>

#include <stdexcept>
#include <string>

namespace {

// Counts the BitmapProgress calls now on the stack, for all documents together. It is a count, not
// a flag, so that a nested call that returns leaves the outer one still marked. A plain int is
// enough, because BitmapProgress returns before touching it on any thread but the application's.
int s_progressPumps = 0;

} // namespace

// Bitmaps may hold this sink through its shared pointer for longer than the document lives. The
// document's destructor therefore clears doc, and a later progress call just answers 1.
class CTheDocument::XBitmapEventsSink : public jvqImage::IBitmapEvents
{
public:
    explicit XBitmapEventsSink(CTheDocument *doc) : doc(doc) {}
    std::int16_t OnStart(std::intptr_t) override { return 1; }
    std::int16_t OnEnd(std::intptr_t) override { return 1; }
    std::int16_t OnProgress(int, int, std::intptr_t) override
    {
        return doc ? std::int16_t(doc->BitmapProgress()) : std::int16_t(1);
    }
    CTheDocument *doc;
};

CTheDocument::CTheDocument(IJobApplication *app)
    : m_app(app), m_parts(DefaultJobParts()), m_detailsMemory(std::make_unique<DetailsSaveMemory>()),
      m_aspectRatios(std::make_unique<CAspectRatios>())
{
    // m_app must be set before the two settings below are read from it. m_ownApp holds only the
    // fallback; an application passed in is not owned.
    if (!m_app) {
        m_ownApp = std::make_unique<HeadlessJobApplication>();
        m_app = m_ownApp.get();
    }
    m_primaryFirst = m_app->PrimaryIsFirst();
    m_previewSize = m_app->DefaultDraftSize();
    m_bitmapEvents = std::make_shared<XBitmapEventsSink>(this);
}

JobPartObject &CTheDocument::PartObject(std::type_index type)
{
    if (const auto made = m_partObjects.find(type); made != m_partObjects.end())
        return *made->second;
    const auto factory = m_parts.objects.find(type);
    if (factory == m_parts.objects.end() || !factory->second)
        throw std::logic_error(std::string("no job part of type ") + type.name() + " is registered");
    // The factory runs before its object is in the map, so it must not ask for its own type: the
    // look-up would miss and call the factory again.
    std::unique_ptr<JobPartObject> part = factory->second(*this);
    // Taken before the move below empties part. The object itself stays where it is on the heap,
    // so the reference stays good when more parts are added.
    JobPartObject &made = *part;
    m_partObjects.emplace(type, std::move(part));
    return made;
}

std::shared_ptr<jvqImage::IBitmapEvents> CTheDocument::BitmapEventsSink() const
{
    return m_bitmapEvents;
}

CTheDocument::~CTheDocument()
{
    // The application closes the job first; a document dropped with a job open (a temporary
    // one, or after an error) only lets go of its file here. An untitled job's working file
    // is this document's own, named by nobody: it goes with the document, as Close removes
    // it, instead of staying behind in the jobs folder.
    m_root.reset();
    if (!m_tempPath.isEmpty())
        JobFiles::RemoveFile(m_tempPath);
    m_bitmapEvents->doc = nullptr;
}

void CTheDocument::Freeze()
{
    // The depth is raised before the event fires, so a sink that freezes again only nests and
    // announces nothing.
    if (m_guardDepth++ == 0) {
        FileFreezeEvent e;
        Fire(&e);
    }
}

bool CTheDocument::Unfreeze()
{
    // An unmatched call stops here. A depth of -1 would make the next Freeze miss the zero test
    // and go unannounced.
    if (m_guardDepth <= 0)
        return false;
    // With a depth of 2, the first call leaves 1 and returns false; the second reaches 0, fires
    // the event and returns true.
    if (--m_guardDepth == 0) {
        FileUnfreezeEvent e;
        Fire(&e);
        return true;
    }
    return false;
}

CTheDocument::FreezeGuard::FreezeGuard(CTheDocument &doc, bool engage) : m_doc(doc), m_engaged(engage)
{
    if (m_engaged)
        m_doc.Freeze();
}

CTheDocument::FreezeGuard::~FreezeGuard()
{
    Release();
}

bool CTheDocument::FreezeGuard::Release()
{
    if (!m_engaged)
        return false;
    // Cleared first, so that the destructor after an early Release does not lower the depth a
    // second time.
    m_engaged = false;
    return m_doc.Unfreeze();
}

bool CTheDocument::Refused() const
{
    // The guard depth is not tested: an engaged FreezeGuard alone refuses nothing.
    return m_frozen || m_mergeDepth > 0 || InsideProgressPump();
}

QString CTheDocument::GetDisplayPath() const
{
    if (!m_open)
        return {};
    // Under FileOnNew an empty path is returned as it is, and MainWindowTitle then leaves out the
    // " - ".
    if (m_app->FileOnNew() || !m_path.isEmpty())
        return m_path;
    return DocumentString(DocStr::Untitled);
}

QString CTheDocument::GetDisplayTitle() const
{
    if (m_path.isEmpty())
        return DocumentString(DocStr::Untitled);
    return JobFiles::PathTitle(m_path);
}

QString CTheDocument::MainWindowTitle() const
{
    QString title = DocumentString(DocStr::ProductName);
    const QString display = GetDisplayPath();
    if (!display.isEmpty())
        title += QStringLiteral(" - ") + display;
    return title;
}

void CTheDocument::SetTemplateFolder(const QString &folder)
{
    if (folder == m_templateFolder)
        return;
    m_templateFolder = folder;
    TemplateFolderEvent e(m_templateFolder);
    Fire(&e);
}

void CTheDocument::SetSelectedQueues(const QString &queues)
{
    // Unlike the two setters around it, this one has no equality test: choosing the same queues
    // again fires the event again.
    m_selectedQueues = queues;
    QueuesSelectedEvent e(m_selectedQueues);
    Fire(&e);
}

void CTheDocument::SetPackSetName(const QString &name)
{
    if (name == m_packSetName)
        return;
    m_packSetName = name;
    PackSetSelectedEvent e(m_packSetName);
    Fire(&e);
}

bool CTheDocument::OnUpdateJobOpen(int command) const
{
    switch (command) {
    case ID_FILE_NEW:
    case ID_FILE_NEW_FROM_FILE:
    case ID_FILE_NEW_PSPA:
    case ID_FILE_OPEN:
        return true;
    default:
        return m_open;
    }
}

bool CTheDocument::InsideProgressPump()
{
    return s_progressPumps > 0;
}

int CTheDocument::BitmapProgress()
{
    // Bitmap work on a worker thread, or without an application object, goes on without painting.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return 1;
    // Only the windows that report progress (the busy message) are painted here: no event
    // loop runs, so input, timers and sockets wait until the operation is over.
    ++s_progressPumps;
    try {
        ui::ProgressPoint();
    } catch (...) {
        // A count left raised would make Refused turn down file operations for the rest of the
        // run.
        --s_progressPumps;
        throw;
    }
    --s_progressPumps;
    return 1;
}

void CTheDocument::EditAspectRatios()
{
    // The dialog works on a copy, so a cancel leaves the job's ratios untouched.
    CAspectRatios edited = *m_aspectRatios;
    if (!m_app->EditAspectRatios(edited))
        return;
    *m_aspectRatios = edited;
    AspectRatiosChangeEvent e;
    Fire(&e);
    m_modified = true;
}

namespace {

struct DefaultRatios {
    CAspectRatios settings;
    bool loaded = false;
};

DefaultRatios &Defaults()
{
    static DefaultRatios defaults;
    return defaults;
}

} // namespace

CAspectRatios &GetDefaultAspectRatios()
{
    DefaultRatios &d = Defaults();
    // Only a load that returns true ends the retries. After a false result or an exception the
    // caller still gets the settings as they stand, and the next call tries again.
    if (!d.loaded) {
        try {
            // A failed load may have left part of a record behind; start each try afresh.
            d.settings = CAspectRatios();
            d.loaded = d.settings.LoadFromProfile();
        } catch (...) {
            d.loaded = false;
        }
    }
    return d.settings;
}

bool SetDefaultAspectRatios(const CAspectRatios &settings)
{
    DefaultRatios &d = Defaults();
    d.settings = settings;
    // Keeps a later GetDefaultAspectRatios from loading the profile over these values, even when
    // the save below fails.
    d.loaded = true;
    return d.settings.SaveToProfile();
}

void EditDefaultAspectRatios(IJobApplication &app)
{
    CAspectRatios &defaults = GetDefaultAspectRatios();
    CAspectRatios edited = defaults;
    if (!app.EditAspectRatios(edited))
        return;
    defaults = edited;
    defaults.SaveToProfile();
}

const QString &GetJobFileFilter()
{
    // Pairs of description and pattern, split by single bars and closed by a double one. Built on
    // the first call and kept, so its wording stays that of the first call.
    static const QString filter = DocumentString(DocStr::JobFileType) + QStringLiteral("  (*.vqk)|*.vqk|")
                                  + DocumentString(DocStr::AllFiles) + QStringLiteral(" (*.*)|*.*||");
    return filter;
}
