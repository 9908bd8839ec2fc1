#pragma once
// A small real job for the images export's tests: subjects with surname and first name,
// folders, images matched to subjects, the export settings reset, a view double, message
// boxes answered by a hook, and the files an export wrote.

#include "images/JobImages.h"
#include "tests/images/ImageOperationsFixture.h"
#include "export/ImageExportJob.h"
#include "export/ImageExportSettings.h"
#include "images/ImageViewRequests.h"
#include "images/JobStoredBitmaps.h"
#include "export/ImagesExportDlg.h"
#include "images/JobImageOperations.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "support/DialogControls.h"

#include <QDirIterator>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <functional>

namespace imageexport {

inline CDetailsFields::FIELD Field(const char *id, const char *name, std::int32_t role = DetailRoleNone)
{
    CDetailsFields::FIELD f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.special = role;
    return f;
}

struct FakeView : IImagesViewChoice {
    std::vector<QString> selected;
    std::vector<QString> shown;
    std::vector<QString> SelectedImageIds() override { return selected; }
    std::vector<QString> ShownImageIds() override { return shown; }
};

/// Message boxes recorded; each answered by the hook when one is set, else by the queue.
struct HookDialogs : ui::RecordingDialogs {
    std::function<int(const ui::MessageBoxRequest &)> hook;
    int MessageBox(const ui::MessageBoxRequest &request) override
    {
        const int queued = ui::RecordingDialogs::MessageBox(request);
        return hook ? hook(request) : queued;
    }
    QStringList Texts() const
    {
        QStringList out;
        for (const auto &m : messageBoxes)
            out << m.text;
        return out;
    }
};

struct ExportJob : imageops::OpsJob {
    QTemporaryDir out;
    HookDialogs dialogs;
    ui::ScopedDialogs scoped{dialogs};
    FakeView view;

    ExportJob()
    {
        CImageExportSettings::Get() = CImageExportSettings();
        CImageExportSettings::Get().Path = out.path();
        doc->ItemFields().RemoveAll();
        doc->ItemFields().Add(Field("L", "Lastname", DetailRoleLastName));
        doc->ItemFields().Add(Field("F", "Firstname", DetailRoleFirstName));
        doc->ItemFields().Add(Field("N", "Nickname"));
    }
    ~ExportJob() { CImageExportSettings::Get() = CImageExportSettings(); }

    QString Folder(const QString &name, const QString &parent = QString())
    {
        return doc->AddFolder(parent, name, {});
    }

    QString Subject(const QString &last, const QString &first, const QString &home = QString(),
                    const QString &nickname = QString())
    {
        CDetailsValues values;
        values.SetValue(QStringLiteral("L"), Variant(last));
        values.SetValue(QStringLiteral("F"), Variant(first));
        if (!nickname.isEmpty())
            values.SetValue(QStringLiteral("N"), Variant(nickname));
        return doc->AddItem(home, last, values);
    }

    /// A new image matched to the subject (none: unmatched). A file name makes it an image
    /// that keeps its own file.
    QString Image(const QString &subject, const std::shared_ptr<jvqImage::IBitmap> &picture,
                  const QString &file = QString())
    {
        const bool linked = !file.isEmpty();
        const QString stored = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(picture, linked, {}).id;
        JobImageOperations::Of(*doc).InsertImage(-1, stored, file, linked, {});
        const std::int32_t number = JobImageOperations::Of(*doc).GetImageCount();
        const QString id = JobImages::Of(*doc).GetImagesList().GetByNumber(number)->id;
        if (!subject.isEmpty()) {
            CMatchTable &table = doc->GetMatchTable();
            doc->MatchWithSubject(table.GetAt(table.FindImage(number)).id, subject);
        }
        return id;
    }
    QString Image(const QString &subject, int w = 24, int h = 16)
    {
        return Image(subject, imagejob::Picture(w, h));
    }

    /// Every file under the export folder, relative, with '/', sorted.
    QStringList Written() const
    {
        QStringList files;
        QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(out.path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    QString OutPath(const QString &relative) const { return QDir::toNativeSeparators(out.filePath(relative)); }
};

/// The export dialog on a job, with its controls by id.
struct ExportDialog {
    DocumentExportJob job;
    CImagesExportDlg dlg;

    ExportDialog(ExportJob &j, ILUTListEditor *editor = nullptr) : job(*j.doc), dlg(job, j.view, editor) {}

    template <class W>
    W *Control(int id)
    {
        return ControlOf<W>(dlg, id);
    }
    void Click(int id) { ClickControl(Control<QWidget>(id)); }
    QString Label(int id) { return Control<QLabel>(id)->text(); }
    void Start() { Click(CImagesExportDlg::IDC_START); }
};

} // namespace imageexport
