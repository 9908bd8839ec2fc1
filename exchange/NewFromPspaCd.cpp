#include "exchange/NewFromPspaCd.h"

#include "common/FileNameCase.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "common/PathUtils.h"
#include "common/PumpMessagesAndIdle.h"
#include "common/Utilities.h"
#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "document/details/DetailsEvents.h"
#include "engine/components/ImportAdjust.h"
#include "engine/imaging/Bitmap.h"
#include "exchange/pspa/PspaFormat.h"
#include "images/ImageBulkEvents.h"
#include "images/ImageOrientation.h"
#include "images/ImageStore.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"
#include "platform/ui/MessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

#include <map>
#include <type_traits>
#include <vector>

namespace {

// The busy text of imports (string 904).
const QString kPspaBusyText = QStringLiteral("Importing file ... please wait.");

// The reader's own subject fields for INDEX columns 5 to 10, in this order.
struct PspaStandardField {
    const char *name;
    std::int32_t role;
};
const PspaStandardField kPspaStandardFields[] = {
    {"Lastname", DetailRoleLastName}, {"Firstname", DetailRoleFirstName}, {"HomeRoom", DetailRoleNone},
    {"Period", DetailRoleNone},       {"TeacherName", DetailRoleNone},    {"Track", DetailRoleNone},
};

QString PspaFormatMessage(const char *text, const QString &argument)
{
    return QString::fromLatin1(text).replace(QStringLiteral("%1!s!"), argument);
}

// A new text field in the list under the name, with a fresh id; returns the id.
QString AddPspaTextField(CDetailsFields &fields, const QString &name, std::int32_t role = DetailRoleNone)
{
    CDetailsFields::FIELD field;
    field.id = NewObjectIDText();
    field.name = name;
    field.type = DetailFieldText;
    field.special = role;
    fields.Add(field);
    return field.id;
}

// base, else base followed by the first of 2, 3, ... that no field of the list has.
QString FreePspaFieldName(const CDetailsFields &fields, const QString &base)
{
    if (!fields.HasName(base))
        return base;
    for (int n = 2;; ++n) {
        const QString name = base + QString::number(n);
        if (!fields.HasName(name))
            return name;
    }
}

// "Field" followed by first, or by the next higher number whose name is free.
QString FreePspaNumberedName(const CDetailsFields &fields, int first)
{
    for (int n = first;; ++n) {
        const QString name = QStringLiteral("Field") + QString::number(n);
        if (!fields.HasName(name))
            return name;
    }
}

QString PspaSlashed(QString text)
{
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text;
}

QStringList PspaPathParts(const QString &text)
{
    return PspaSlashed(text).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

bool IsPspaAbsolute(const QString &text)
{
    if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('\\')))
        return true;
    return text.size() >= 2 && text.at(1) == QLatin1Char(':') && text.at(0).isLetter();
}

// Where an index line's image is. display is the path the questions show; path the file
// found, letter case of each part ignored when the exact name is missing (or the path as
// written when nothing is found). refused: the line's texts would leave the CD folder.
struct PspaImageFile {
    QString display;
    QString path;
    bool refused = false;
    bool exists = false;
};

PspaImageFile LocatePspaImage(const QString &cdFolder, const QString &imageFolder, const QString &imageName)
{
    PspaImageFile file;
    const QString folderText = PspaSlashed(imageFolder);
    const QString nameText = PspaSlashed(imageName);
    file.display = AddTrailingSlash(cdFolder) + (folderText.isEmpty() ? QString() : AddTrailingSlash(folderText))
                   + nameText;
    QStringList parts = PspaPathParts(imageFolder) + PspaPathParts(imageName);
    if (IsPspaAbsolute(imageFolder) || IsPspaAbsolute(imageName) || parts.contains(QStringLiteral(".."))) {
        file.refused = true;
        return file;
    }
    parts.removeAll(QStringLiteral("."));
    QString at = RemoveTrailingSlash(cdFolder);
    bool found = true;
    for (const QString &part : parts) {
        const QString next = at + QLatin1Char('/') + part;
        const QString resolved = found ? FindFileOrFolderIgnoringCase(next) : QString();
        found = !resolved.isEmpty();
        at = found ? resolved : next;
    }
    file.path = at;
    file.exists = found && QFileInfo(at).isFile();
    return file;
}

// The end steps of a run, taken on every way out: the bulk end events (once the begin events
// went out), the freeze guard, the busy text, the wait cursor and the main window as it was.
class PspaRunScope
{
public:
    explicit PspaRunScope(CTheDocument &doc) : m_doc(doc), m_app(doc.App()), m_window(doc.App().MainWindow())
    {
        m_app.BeginWaitCursor();
        m_wasEnabled = m_window && m_window->isEnabled();
        if (m_wasEnabled)
            m_window->setEnabled(false);
        ShowBusy();
    }
    ~PspaRunScope()
    {
        if (m_began) {
            FolderMultipleEndEvent folderEnd;
            m_doc.Fire(&folderEnd);
            ItemMultipleEndEvent itemEnd;
            m_doc.Fire(&itemEnd);
            ImageMultipleEndEvent imageEnd;
            m_doc.Fire(&imageEnd);
        }
        m_freeze.Release();
        HideBusy();
        m_app.EndWaitCursor();
        // A window manager may have closed the window meanwhile.
        if (m_window && m_wasEnabled)
            m_window->setEnabled(true);
    }
    PspaRunScope(const PspaRunScope &) = delete;
    PspaRunScope &operator=(const PspaRunScope &) = delete;

    void Begin()
    {
        FolderMultipleBeginEvent folderBegin;
        m_doc.Fire(&folderBegin);
        ItemMultipleBeginEvent itemBegin;
        m_doc.Fire(&itemBegin);
        ImageMultipleBeginEvent imageBegin;
        m_doc.Fire(&imageBegin);
        m_began = true;
    }

    int Ask(const QString &text, unsigned flags)
    {
        return Paused([&] { return ShowMessageBox(text, QString(), flags, m_window); });
    }
    bool Browse(QString &folder, const QString &start)
    {
        return Paused(
            [&] { return BrowseForFolder(m_window, folder, start, PspaCdBrowserTitle()) && !folder.isEmpty(); });
    }

private:
    // A question is shown without the busy text and the wait cursor.
    template <class Question>
    std::invoke_result_t<Question> Paused(Question question)
    {
        HideBusy();
        m_app.EndWaitCursor();
        const auto answer = question();
        m_app.BeginWaitCursor();
        ShowBusy();
        return answer;
    }
    void ShowBusy()
    {
        if (!m_busy) {
            m_app.SetBusyText(kPspaBusyText);
            m_busy = true;
        }
    }
    void HideBusy()
    {
        if (m_busy) {
            m_app.ClearBusyText();
            m_busy = false;
        }
    }

    CTheDocument &m_doc;
    IJobApplication &m_app;
    QPointer<QWidget> m_window;
    bool m_wasEnabled = false;
    bool m_busy = false;
    bool m_began = false;
    CTheDocument::FreezeGuard m_freeze{m_doc};
};

enum class PspaImageResult { Stored, Skipped, Stop };

class PspaCdReader
{
public:
    PspaCdReader(CTheDocument &doc, PspaRunScope &scope, const QString &cdFolder)
        : m_doc(doc), m_scope(scope), m_cdFolder(cdFolder)
    {
    }

    // Steps on the new job: fields, values, then every index line.
    void Run(const PSPA_README &readme, const std::vector<PSPA_INDEX_ROW> &rows)
    {
        int standard = 0;
        for (const PspaStandardField &field : kPspaStandardFields)
            m_columns[standard++] = AddPspaTextField(m_itemFields, QLatin1String(field.name), field.role);
        CDetailsFields fileFields;
        CDetailsValues fileValues;
        for (const PSPA_README::JOB_FIELD &entry : readme.jobFields) {
            const QString id = AddPspaTextField(fileFields, entry.key);
            fileValues.SetValue(id, Variant(entry.value));
        }
        for (const auto &[column, name] : readme.definitions)
            if (!m_columns.count(column - 5))
                m_columns[column - 5] = AddPspaTextField(m_itemFields, FreePspaFieldName(m_itemFields, name));
        StoreFields<DetailFileFieldsChangedEvent>(m_doc.FileFields(), fileFields);
        StoreFields<DetailFoldersFieldsChangedEvent>(m_doc.FolderFields(), CDetailsFields());
        m_doc.SetFileValues(fileValues);

        m_scope.Begin();
        try {
            for (const PSPA_INDEX_ROW &row : rows) {
                if (!Line(row))
                    break;
                PumpMessagesAndIdle();
            }
        } catch (...) {
            StoreItemFields();
            throw;
        }
        StoreItemFields();
    }

private:
    template <class E>
    void StoreFields(CDetailsFields &job, const CDetailsFields &built)
    {
        if (job.IsSameAs(built))
            return;
        job = built;
        E event;
        m_doc.Fire(&event);
        m_doc.SetModified();
    }

    void StoreItemFields()
    {
        if (m_doc.GetItemFields().IsSameAs(m_itemFields))
            return;
        StoreFields<DetailItemsFieldsChangedEvent>(m_doc.ItemFields(), m_itemFields);
        m_doc.ClearItemCaches();
    }

    // One index line; false stops the reading.
    bool Line(const PSPA_INDEX_ROW &row)
    {
        QString home;
        if (!row.grade.isEmpty()) {
            auto found = m_grades.find(row.grade);
            if (found == m_grades.end())
                found = m_grades.emplace(row.grade, m_doc.AddFolder(QString(), row.grade, CDetailsValues())).first;
            home = found->second;
        }
        CDetailsValues values;
        for (qsizetype i = 0; i < row.values.size(); ++i) {
            QString &field = m_columns[int(i)];
            if (field.isEmpty())
                field = AddPspaTextField(m_itemFields, FreePspaNumberedName(m_itemFields, int(i) + 1));
            if (!row.values[i].isEmpty())
                values.SetValue(field, Variant(row.values[i]));
        }
        // The job's list takes the new fields at the end of the run; until then the values
        // of a field made here are kept under its id.
        const QString subject = m_doc.AddItem(home, QString(), values);

        if (row.volumeName != m_volume && !m_volume.isEmpty()) {
            if (m_scope.Ask(PspaFormatMessage("Insert CD with volume name %1!s!", row.volumeName),
                            MB_OKCANCEL | MB_ICONWARNING)
                != IDOK)
                return false;
            // A disc mounted somewhere else: ask where, once.
            if (!QFileInfo(m_cdFolder).isDir()) {
                QString moved;
                if (!m_scope.Browse(moved, GetPathFolder(RemoveTrailingSlash(m_cdFolder))))
                    return false;
                m_cdFolder = moved;
            }
        }
        m_volume = row.volumeName;

        // A subject written without an image.
        if (row.imageFileName.isEmpty())
            return true;
        return Image(row, subject) != PspaImageResult::Stop;
    }

    PspaImageResult Image(const PSPA_INDEX_ROW &row, const QString &subject)
    {
        for (;;) {
            const PspaImageFile file = LocatePspaImage(m_cdFolder, row.imageFolder, row.imageFileName);
            const char *problem = nullptr;
            QString why; // a file that cannot be read says why, after the question's text
            JobImages::ImageBitmap bitmap;
            if (file.refused) {
                problem = "Cannot open bitmap image file %1!s!";
                why = QStringLiteral("Its name leads outside the CD folder.");
            } else if (!file.exists) {
                problem = "Insert CD containing bitmap image file %1!s!";
            } else {
                bitmap = JobImages::Of(m_doc).Store().NewBitmap();
                if (!bitmap)
                    return PspaImageResult::Stop;
                bitmap->Reset(0);
                bitmap->SetStreamOptions(0, 0);
                if (jvqImage::CodeOf([&] { return bitmap->LoadFile(file.path, 24); }) != S_OK) {
                    problem = "Cannot open bitmap image file %1!s!";
                    if (const auto failure = QueryInterface<jvqImage::ILoadFailure>(bitmap))
                        why = failure->GetLoadFailure();
                    if (why.isEmpty())
                        why = QStringLiteral("The picture cannot be read.");
                }
            }
            if (!problem) {
                // Upright, as every output prints it: the preview and the operator's turns
                // are of the upright picture.
                ApplyFileOrientation(bitmap, file.path);
                const IMPORT_ADJUST adjust;
                const IMAGEBITMAP stored = JobStoredBitmaps::Of(m_doc).CreateImageBitmaps(bitmap, true, adjust);
                JobImageOperations::Of(m_doc).InsertImage(-1, stored.id, file.path, true, adjust);
                m_doc.MatchImageNumberWithSubject(JobImageAdjustments::Of(m_doc).GetImageNumber(stored.id), subject);
                return PspaImageResult::Stored;
            }
            QString question = PspaFormatMessage(problem, file.display);
            if (!why.isEmpty())
                question += QStringLiteral("\n\n") + why;
            switch (m_scope.Ask(question, MB_ABORTRETRYIGNORE | MB_ICONWARNING)) {
            case IDRETRY:
                continue;
            case IDIGNORE:
                return PspaImageResult::Skipped;
            default:
                return PspaImageResult::Stop;
            }
        }
    }

    CTheDocument &m_doc;
    PspaRunScope &m_scope;
    QString m_cdFolder;
    CDetailsFields m_itemFields;
    // Value column (0 for INDEX column 5) to subject field id. A map: a README may name any
    // column number.
    std::map<int, QString> m_columns;
    // Grade text, compared exactly, to the folder made for it.
    std::map<QString, QString> m_grades;
    QString m_volume;
};

} // namespace

QString PspaCdBrowserTitle()
{
    return QStringLiteral("New file from PSPA CD");
}

bool NewFromPspaCd(CTheDocument &doc, const QString &cdFolder)
{
    if (doc.IsFrozen())
        return false;

    // Both files are read whole first: a bad README costs the open job nothing, and the
    // disc may be changed while the lines are read.
    const QString folder = AddTrailingSlash(cdFolder);
    const QString indexPath = FindFileIgnoringCase(folder + QStringLiteral("INDEX.TXT"));
    QFile index(indexPath);
    // A pipe or a device would block the opening or never end: only whole files are read.
    if (indexPath.isEmpty() || !QFileInfo(indexPath).isFile() || !index.open(QIODevice::ReadOnly)) {
        ShowMessageBox(folder + QStringLiteral("INDEX.TXT file missing or invalid"), QString(), MB_OK,
                       doc.App().MainWindow());
        return false;
    }
    const std::vector<PSPA_INDEX_ROW> rows = ReadPspaIndex(index);
    index.close();
    PSPA_README readme;
    const QString readmePath = FindFileIgnoringCase(folder + QStringLiteral("README.TXT"));
    if (!readmePath.isEmpty()) {
        QFile file(readmePath);
        if (QFileInfo(readmePath).isFile() && file.open(QIODevice::ReadOnly))
            readme = ReadPspaReadme(file);
    }

    // The new-job step closes the open job once its own questions (a workspace, a job-file
    // name) were answered: Cancel at any of them leaves the open job open.
    // Under "FileOnNew" the job is written beside the chosen file and renamed over it once the
    // run is over: a run cut short by a crash leaves the chosen file as it was.
    if (!doc.NewFile(true))
        return false;

    try {
        PspaRunScope scope(doc);
        PspaCdReader reader(doc, scope, cdFolder);
        reader.Run(readme, rows);
    } catch (...) {
        // What was read stays; the error above this one is the one to show.
        try {
            doc.CommitStagedNew();
        } catch (...) {
        }
        throw;
    }
    doc.CommitStagedNew();
    return true;
}

void OnFileNewFromPspaCd(CTheDocument &doc)
{
    IJobApplication &app = doc.App();
    try {
        if (doc.SaveModified()) {
            QString folder;
            if (BrowseForFolder(app.MainWindow(), folder, app.PspaCdFolder(), PspaCdBrowserTitle())
                && !folder.isEmpty()) {
                app.SetPspaCdFolder(folder);
                if (NewFromPspaCd(doc, folder))
                    doc.ApplyDefaultColourSpace(false);
            }
        }
    } catch (...) {
        doc.ReportCurrentException();
    }
    // On every way out: the save question may have given the open job its name even when
    // the browser was cancelled afterwards.
    if (app.HasMainWindow())
        app.SetMainWindowTitle(doc.MainWindowTitle());
}
