// External image editing: the editing pass, its temporary files, the editor's start and the
// wait dialog.

#include "images/EditImage.h"
#include "images/ImageOrientation.h"

#include "common/MyException.h"
#include "common/PumpMessagesAndIdle.h"
#include "document/Document.h"
#include "document/JobApplication.h"
#include "images/ImageCheck.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "platform/com/Unknown.h"
#include "engine/imaging/Bitmap.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kEditSource = "EditImage";
// The engine's file format code of TIFF.
constexpr int kFormatTiff = 3;

// Shows the wait cursor for the length of a scope, also when an exception leaves it. Without a
// QApplication, as in a console run, there is no cursor to change and it does nothing.
class WaitCursor
{
public:
    WaitCursor()
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor), m_set = true;
    }
    ~WaitCursor()
    {
        if (m_set)
            QApplication::restoreOverrideCursor();
    }
    // Qt keeps override cursors on a stack, so a copy would restore once too often and take off
    // somebody else's cursor.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_set = false;
};

} // namespace

// ---- wait dialog ---------------------------------------------------------------------------

CEditImage::CWaitDlg::CWaitDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QString());
    setModal(false);
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    auto *text = new QLabel(QStringLiteral("Editing image(s) ... when finished click on Continue"), this);
    text->setObjectName(QStringLiteral("-1"));
    // Positions are in dialog units and are converted with the font's measured base units, so the
    // layout grows with the font.
    ui::SetTemplateGeometry(text, ui::DialogRectToPixels(QRect(7, 7, 186, 10), units));
    auto *button = new QPushButton(QStringLiteral("Continue"), this);
    button->setObjectName(QString::number(IDOK));
    ui::SetTemplateGeometry(button, ui::DialogRectToPixels(QRect(75, 24, 50, 14), units));
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &CWaitDlg::accept);
    setFixedSize(ui::DialogRectToPixels(QRect(0, 0, 200, 45), units).size());
}

void CEditImage::CWaitDlg::accept()
{
    // QDialog::accept is not called, so the dialog stays visible until Run sees the flag and
    // leaves its block.
    waiting = false;
}

// Esc and the window's close button both arrive here and count as Continue.
void CEditImage::CWaitDlg::reject()
{
    waiting = false;
}

// ---- file status and the editor's start ----------------------------------------------------

EDIT_FILE_STATUS GetEditFileStatus(const QString &path)
{
    EDIT_FILE_STATUS status;
    struct stat info {};
    // An empty path or a failed stat returns the default status, whose valid is false.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return status;
    status.valid = true;
    status.modified = info.st_mtim;
    status.size = static_cast<long long>(info.st_size);
    return status;
}

bool StartEditorProcess(const QString &program, const QStringList &arguments, const QString &folder)
{
    QString workingFolder = folder;
    // Without a folder the program's own is used: "/opt/paint/paint" gives "/opt/paint/". A bare
    // program name has no slash and leaves the folder empty, so the editor inherits the current
    // one.
    if (workingFolder.isEmpty()) {
        const qsizetype slash = program.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            workingFolder = QFileInfo(program.left(slash + 1)).absoluteFilePath();
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A folder that does not exist is left out, since it would make the start itself fail.
    if (!workingFolder.isEmpty() && QFileInfo(workingFolder).isDir())
        process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 pid = 0;
    // Detached, so the editor does not end with the local QProcess. The answer tells only that it
    // started, not when it is done, which is why Run waits for the operator.
    if (program.isEmpty() || !process.startDetached(&pid)) {
        QString why = process.errorString();
        if (program.isEmpty())
            why = QStringLiteral("No program is set.");
        // Both texts go in with one arg call, so a "%2" inside the program's path is not taken for
        // a placeholder.
        ShowMessageBox(QStringLiteral("Application: %1\nError: %2").arg(program, why), QString(), MB_ICONERROR);
        return false;
    }
    return true;
}

// ---- editing pass --------------------------------------------------------------------------

CEditImage::CEditImage(const QString &program) : m_program(program) {}

// Removes only files this pass made; the operator's own, added by AddFile, stay. m_folder is
// destroyed after this body and takes its directory along.
CEditImage::~CEditImage()
{
    for (const ITEM &item : m_items)
        if (item.temporary && !item.path.isEmpty())
            QFile::remove(item.path);
    // The folder goes with whatever else is left in it (a file whose save failed part way).
}

QString CEditImage::TemporaryFolder() const
{
    return m_folder ? m_folder->path() : QString();
}

// temporary stays false, which keeps the destructor from deleting the operator's file.
void CEditImage::AddFile(const QString &path)
{
    ITEM item;
    item.path = path;
    m_items.push_back(item);
}

void CEditImage::AddBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    if (!m_folder) {
        // A folder only this user can enter: nobody can put a file in the editor's way or
        // read the job's pictures while they are out of the job.
        auto folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/~qz-XXXXXX"));
        if (!folder->isValid())
            throw CMyException(E_CANNOT_CREATE_FILE, "E_CANNOT_CREATE_FILE", kEditSource, 112);
        m_folder = std::move(folder);
    }
    // mkstemps replaces the X's in this buffer, so it must be writable, and the X's must stand
    // directly before the suffix. The 4 passed below is the length of ".tif" and has to change
    // with it.
    QByteArray name = QFile::encodeName(m_folder->path() + QStringLiteral("/~qzXXXXXX.tif"));
    // Exclusive, mode 0600.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0)
        throw CMyException(E_CANNOT_CREATE_FILE, "E_CANNOT_CREATE_FILE", kEditSource, 118);
    ::close(fd);
    ITEM item;
    item.temporary = true;
    item.path = QFile::decodeName(name);
    try {
        WaitCursor wait;
        if (!bitmap)
            throw CMyException(E_INVALIDARG, "E_INVALIDARG", kEditSource, 125);
        bitmap->SaveFile(item.path, kFormatTiff, 0, 0);
    } catch (...) {
        // The file already exists on disk but is not yet in m_items, so the destructor would not
        // remove it by name.
        QFile::remove(item.path);
        throw;
    }
    // Added only after a complete save, so the editor is never handed a half-written file.
    m_items.push_back(item);
}

bool CEditImage::Run(QWidget *parent)
{
    QStringList arguments;
    for (ITEM &item : m_items) {
        // Taken after the temporary files are written and before the editor starts, so this
        // program's own saving does not count as a change.
        item.before = GetEditFileStatus(item.path);
        arguments << item.path;
    }
    if (!StartEditorProcess(m_program, arguments, QString()))
        return false;

    // Notes a request to quit that arrives during the wait; it ends the wait and is passed on by
    // Resume below, once the parent is usable again.
    ApplicationQuitWatch quit;
    // A parent that was already disabled by someone else must stay so afterwards.
    const bool wasDisabled = parent && !parent->isEnabled();
    if (parent)
        parent->setEnabled(false);
    {
        CWaitDlg dlg(parent);
        if (parent)
            dlg.move(parent->window()->geometry().center() - dlg.rect().center());
        dlg.show();
        // The dialog is a window of its own; it stays usable while its parent is disabled.
        dlg.setEnabled(true);

        QEventLoop loop;
        QTimer tick;
        tick.setInterval(100);
        // Checks on both sides of the pump: the flag may have been cleared since the last tick, or
        // by the click the pump has just handled. The 100 ms interval bounds how long Continue
        // goes unnoticed.
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (!dlg.waiting || quit.Seen()) {
                loop.quit();
                return;
            }
            PumpMessagesAndIdle();
            if (!dlg.waiting || quit.Seen())
                loop.quit();
        });
        tick.start();
        loop.exec();
        tick.stop();
    }
    if (parent) {
        if (!wasDisabled)
            parent->setEnabled(true);
        parent->window()->activateWindow();
        parent->update();
    }
    // Read once the wait is over; what the editor saves later is not seen by GetChangedBitmap.
    for (ITEM &item : m_items)
        item.after = GetEditFileStatus(item.path);
    if (quit.Seen())
        quit.Resume();
    // Also true after a quit request, so edits saved by then are still taken back.
    return true;
}

// index follows the order of the AddFile and AddBitmap calls. Valid only after Run, which fills in
// both statuses.
std::shared_ptr<jvqImage::IBitmap> CEditImage::GetChangedBitmap(std::size_t index)
{
    if (index >= m_items.size())
        return nullptr;
    const ITEM &item = m_items[index];
    // A file whose status cannot be read counts as unchanged.
    if (!item.before.valid || !item.after.valid)
        return nullptr;
    // Any difference in time counts as a change, an earlier one too.
    if (item.before.modified.tv_sec == item.after.modified.tv_sec
        && item.before.modified.tv_nsec == item.after.modified.tv_nsec)
        return nullptr;
    WaitCursor wait;
    std::shared_ptr<jvqImage::IBitmap> bitmap = jvqImage::CreateBitmap();
    bitmap->Reset(0);
    bitmap->SetStreamOptions(0, 0);
    if (bitmap->LoadFile(item.path, 0) != S_OK)
        return nullptr;
    if (auto options = QueryInterface<jvqImage::ILoadOptions>(bitmap))
        options->SetLoadOption(1);
    // The editor may have written an orientation mark; applying it gives an upright bitmap, as
    // OpenImageFile does.
    ApplyFileOrientation(bitmap, item.path);
    return bitmap;
}

// ---- the document's editing pass -----------------------------------------------------------

bool HasImageEditor(CTheDocument &doc)
{
    return !doc.App().EditImageProgram().isEmpty();
}

// Each id adds exactly one item, in list order, so position j in the list and item j in the pass
// are the same image. Leaving early drops the pass, and its destructor deletes the temporary files
// made so far.
void EditImages(CTheDocument &doc, const ID_LIST &ids)
{
    CEditImage edit(doc.App().EditImageProgram());
    const std::vector<QString> list = ids.Items();
    for (const QString &id : list) {
        if (JobImages::Of(doc).GetImagesList().Get(id)->IsPreviewOnly()) {
            const QString path = JobImages::Of(doc).GetImageFilePath(id);
            if (path.isEmpty()) {
                ShowMessageBox(QStringLiteral("Cannot find bitmap image file %1")
                                   .arg(JobImageAdjustments::Of(doc).GetImageFileName(id)),
                               QString(), MB_ICONWARNING, doc.App().MainWindow());
                return;
            }
            edit.AddFile(path);
        } else {
            // The stored final bitmap goes out as it is, without the image's turns, key or
            // colours, because the edited one comes back as its replacement.
            edit.AddBitmap(JobStoredBitmaps::Of(doc).ReadStoredBitmap(id, true));
        }
    }
    if (!edit.Run(doc.App().MainWindow()))
        return;
    // Unchanged images give null and are left alone.
    for (std::size_t j = 0; j < list.size(); ++j)
        if (std::shared_ptr<jvqImage::IBitmap> bitmap = edit.GetChangedBitmap(j))
            JobImageAdjustments::Of(doc).ReplaceImageBitmap(list[j], bitmap);
}

void EditImage(CTheDocument &doc, const QString &id)
{
    ID_LIST ids;
    ids.Add(id);
    EditImages(doc, ids);
}
