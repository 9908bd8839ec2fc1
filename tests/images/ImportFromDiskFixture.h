#pragma once
// The Images From Disk dialog on a real job for the import tests: image files written in a
// temporary folder, the dialog shown offscreen and driven with real clicks, message boxes
// answered by a double that may act while a box is "open", and a log of the document's
// import events.

#include "ImageJobFixture.h"
#include "controls/GridCtrl.h"
#include "images/ImportState.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "images/import/ImportFromDiskThread.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "support/Deadline.h"
#include "support/DialogControls.h"
#include "support/EventLines.h"
#include "support/ImagingFixtures.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <functional>

namespace diskimport {

/// Message boxes answered by a function (or the recorded queue when there is none).
class AnsweringDialogs : public ui::RecordingDialogs
{
public:
    int MessageBox(const ui::MessageBoxRequest &request) override
    {
        if (!answer)
            return RecordingDialogs::MessageBox(request);
        messageBoxes.push_back(request);
        return answer(request);
    }
    std::function<int(const ui::MessageBoxRequest &)> answer;
};

/// The document's import events in order: "start", "added <number> <name>", "stop <completed>".
/// onAdded runs after each "added" line.
struct ImportLog : EventLines {
    explicit ImportLog(CTheDocument &doc) : EventLines(doc)
    {
        Record<ImageImportStartEvent>(QStringLiteral("start"));
        Record<ImageImportStopEvent>(
            [](ImageImportStopEvent &e) { return QStringLiteral("stop %1").arg(e.completed); });
        On<ImageAddedEvent>([this, document = &doc](ImageAddedEvent &e) {
            lines << QStringLiteral("added %1 %2")
                         .arg(e.number)
                         .arg(JobImageAdjustments::Of(*document).GetImageFileName(e.id));
            if (onAdded)
                onAdded();
        });
    }
    std::function<void()> onAdded;
};

struct DiskImport : imagejob::ImageJob {
    QTemporaryDir files;
    AnsweringDialogs dialogs;
    ui::ScopedDialogs scoped{dialogs};
    std::unique_ptr<CImagesFromDiskDlg> dlg;
    std::unique_ptr<ImportLog> log;
    QList<int> fileProgress;
    QList<int> overallProgress;

    DiskImport()
    {
        ResetImportState();
        ImportCreateSubject = false;
        CImageFromDiskSettings &s = CImageFromDiskSettings::Get();
        s = CImageFromDiskSettings();
        s.Reference = false;
        s.Sharpen.on = 0;
        MakeDialog();
    }

    ~DiskImport()
    {
        dlg.reset();
        log.reset();
        CImageFromDiskSettings::Get() = CImageFromDiskSettings();
        ResetImportState();
    }

    void MakeDialog()
    {
        dlg.reset();
        dlg = std::make_unique<CImagesFromDiskDlg>(*doc, nullptr, DetailsFromImagesSource());
        dlg->show();
        log = std::make_unique<ImportLog>(*doc);
        QObject::connect(Bar(CImagesFromDiskDlg::IDC_FILE_PROGRESS), &QProgressBar::valueChanged,
                         [this](int v) { fileProgress << v; });
        QObject::connect(Bar(CImagesFromDiskDlg::IDC_OVERALL_PROGRESS), &QProgressBar::valueChanged,
                         [this](int v) { overallProgress << v; });
    }

    template <class W = QWidget>
    W *Control(int id) const
    {
        return ControlOf<W>(*dlg, id);
    }
    QProgressBar *Bar(int id) const { return Control<QProgressBar>(id); }
    QString Text(int id) const { return Control<QLabel>(id)->text(); }

    /// A real mouse click on a button or check box of the dialog.
    void Click(int id)
    {
        QAbstractButton *button = Control<QAbstractButton>(id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    /// A JPEG of the size in the files folder (subfolders made as needed).
    QString Jpeg(const QString &name, int w = 40, int h = 30)
    {
        const QString path = files.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(imaging_fixtures::Smooth(w, h).save(path, "JPEG", 90)) << qPrintable(path);
        return path;
    }
    QString Bytes(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(imaging_fixtures::WriteFile(path, bytes));
        return path;
    }

    /// "&directory ..." with the folder chosen in the folder picker.
    void AddFolder(const QString &folder)
    {
        dialogs.folderAnswers.push_back(folder);
        Click(CImagesFromDiskDlg::IDC_ADD_DIRECTORY);
    }

    CGridCtrl &List() { return dlg->FileList(); }
    QStringList Rows()
    {
        QStringList out;
        for (int row = 0; row < List().GetRowCount(); ++row)
            out << QFileInfo(dlg->RowPath(row)).fileName();
        return out;
    }

    /// Starts with a click on "&Start" and waits for the end of the import.
    bool RunImport()
    {
        Click(CImagesFromDiskDlg::IDC_START);
        return WaitEnd();
    }
    bool WaitEnd()
    {
        return WaitUntil([this] { return !lines().isEmpty() && lines().back().startsWith(QLatin1String("stop")); });
    }
    const QStringList &lines() const { return log->lines; }

    /// The file names of the job's images in list order, each after its number.
    QStringList Images()
    {
        QStringList out;
        CImagesList &list = JobImages::Of(*doc).GetImagesList();
        for (int i = 0; i < list.GetCount(); ++i)
            out << QStringLiteral("%1:%2").arg(list.GetAt(i)->number).arg(list.GetAt(i)->fileName);
        return out;
    }

    std::uint32_t RowText(int row) { return List().GetCell(row, 1)->crFg; }
};

} // namespace diskimport
