#include "export/wizard/ExportRunDlg.h"

#include "common/MyException.h"
#include "common/PumpMessagesAndIdle.h"
#include "common/Thread.h"
#include "composite/Render.h"
#include "document/Document.h"
#include "document/SubjectOrder.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "export/ImageExportRender.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportTypes.h"
#include "images/ImageCheck.h"
#include "images/ImageCtl.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImages.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// String 598 of the program's string table.
QString ExportRunSubjectOf(int n, int count)
{
    return QStringLiteral("Subject %1!d! of %2!d!")
        .replace(QStringLiteral("%1!d!"), QString::number(n))
        .replace(QStringLiteral("%2!d!"), QString::number(count));
}

// The closing count goes on from the images export's own words (ExportCountText).
const QString kExportSkipped = QStringLiteral("%1 skipped");
const QString kNoPicture = QStringLiteral("no picture");
const QString kNotWritten = QStringLiteral("the writer could not write it");
// How often the run paints its window and lets events through: a few times a second.
constexpr qint64 kBreathMs = 250;
const QString kUnreadablePicture =
    QStringLiteral("%1 exported without the picture: the picture file could not be read");

// The subjects a line of the closing count is about, by their identifying texts: the first
// ten, and how many more.
QString NamedSubjects(const QStringList &subjects)
{
    constexpr qsizetype kNamed = 10;
    QStringList names;
    for (qsizetype i = 0; i < subjects.size() && i < kNamed; ++i) {
        // The text of fields left empty ends in their separators.
        QString name = subjects[i].trimmed();
        while (name.endsWith(QLatin1Char(',')))
            name = name.chopped(1).trimmed();
        names << (name.isEmpty() ? QStringLiteral("a subject without a name") : name);
    }
    if (subjects.size() > kNamed)
        names << QStringLiteral("and %1 more").arg(subjects.size() - kNamed);
    return names.isEmpty() ? QString() : QStringLiteral(" (") + names.join(QStringLiteral("; ")) + QLatin1Char(')');
}

// A picture's file made on a worker, read here once the picture's job is over.
struct MadeFile {
    CROPSCALE crop;
    std::shared_ptr<jvqImage::IBitmap> bitmap; // what the bytes were made of; null when not made
    QByteArray bytes;
};

} // namespace

std::shared_ptr<jvqImage::IBitmap> CropPreviewBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                     const CROPSCALE &crop)
{
    return ApplyCropScale(bitmap, crop);
}

// Carries the progress of each image's save to bar IDC_IMAGE_PROGRESS.
class CExportDlg::XBitmapEventsSink : public jvqImage::IBitmapEvents
{
public:
    explicit XBitmapEventsSink(CExportDlg *dialog) : m_dialog(dialog) {}
    std::int16_t OnStart(std::intptr_t) override { return 1; }
    std::int16_t OnEnd(std::intptr_t) override { return 1; }
    std::int16_t OnProgress(int done, int total, std::intptr_t) override
    {
        if (m_dialog && total > 0)
            m_dialog->SetImageProgress(int(qint64(done) * 100 / total));
        return 1;
    }

private:
    QPointer<CExportDlg> m_dialog;
};

CExportDlg::CExportDlg(CTheDocument &document, CExportTo &writer, QWidget *parent)
    : QDialog(parent), m_doc(document), m_writer(writer), m_sink(std::make_shared<XBitmapEventsSink>(this))
{
    setWindowTitle(QStringLiteral("Export"));
    setObjectName(QString::number(IDD));
    setModal(true);
    const ui::DialogLayout place(this);

    place.Group(QStringLiteral("Current subject"), "subjectGroup", 7, 4, 241, 38);
    m_subjectText = new QLabel(QStringLiteral("File"), this);
    place(m_subjectText, IDC_SUBJECT_TEXT, 14, 15, 227, 8);
    m_imageProgress = new QProgressBar(this);
    m_imageProgress->setRange(0, 100);
    m_imageProgress->setTextVisible(false);
    place(m_imageProgress, IDC_IMAGE_PROGRESS, 14, 26, 227, 10);

    place.Group(QStringLiteral("Export Status"), "statusGroup", 7, 45, 120, 56);
    m_runProgress = new QProgressBar(this);
    m_runProgress->setRange(0, 100);
    m_runProgress->setTextVisible(false);
    place(m_runProgress, IDC_RUN_PROGRESS, 14, 56, 106, 10);
    m_statusText = new QLabel(QStringLiteral("Static"), this);
    place(m_statusText, IDC_STATUS, 14, 70, 106, 8);
    m_previousText = new QLabel(QStringLiteral("Previous"), this);
    place(m_previousText, IDC_PREVIOUS, 14, 84, 106, 8);

    place.Group(QStringLiteral("Last Image"), "imageGroup", 133, 45, 115, 74);
    m_preview = new CImageCtl(this);
    m_preview->setAccessibleName(QStringLiteral("Image"));
    place(m_preview, IDC_PREVIEW, 140, 55, 101, 58);

    m_abortButton = place.Button(QStringLiteral("Abort"), "2", 40, 104, 50, 14);
    m_abortButton->setAutoDefault(false);
    m_abortButton->setDefault(false);
    connect(m_abortButton, &QPushButton::clicked, this, [this] { m_abort = true; });
    place.FixedSize(255, 125);
}

CExportDlg::~CExportDlg() = default;

void CExportDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // Once the window is up and painted: the run takes over the event loop from there.
    QTimer::singleShot(0, this, &CExportDlg::OnStartTimer);
}

void CExportDlg::OnStartTimer()
{
    QPointer<CExportDlg> alive(this);
    const bool completed = RunExport();
    if (alive)
        QDialog::done(completed ? 1 : 2);
}

void CExportDlg::reject()
{
    // Esc, the close box and "Abort" only ask the run to stop; the run closes the dialog.
    m_abort = true;
    if (!m_running && m_started)
        return;
    if (!m_started)
        QDialog::reject();
}

void CExportDlg::closeEvent(QCloseEvent *event)
{
    m_abort = true;
    event->ignore();
}

void CExportDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept(); // Enter does nothing here
        return;
    }
    QDialog::keyPressEvent(event);
}

void CExportDlg::SetImageProgress(int percent)
{
    if (m_imageProgress->value() == percent)
        return;
    // A progress bar repaints at once on each new value; for a small image's save that
    // costs more than the save. The bar is painted at once at most every 100 ms, otherwise
    // at the next paint (the run lets events through after every subject).
    if (m_imageBarPainted.isValid() && m_imageBarPainted.elapsed() < 100) {
        m_imageProgress->setUpdatesEnabled(false);
        m_imageProgress->setValue(percent);
        m_imageProgress->setUpdatesEnabled(true); // schedules the paint
        return;
    }
    m_imageProgress->setValue(percent);
    m_imageBarPainted.start();
}

ExportPicturesAhead::Job CExportDlg::PictureJob(const QString &image)
{
    if (CExport::Settings().UseDrafts)
        return {};
    try {
        // A mask or background is laid over the picture at the picture's own size.
        const bool plain = !JobImageAdjustments::Of(m_doc).IsImageMaskOn(image)
                           && !JobImageAdjustments::Of(m_doc).IsImageBackgroundOn(image);
        return ExportRenderJob(m_doc, image, JobImageAdjustments::Of(m_doc).GetImageCropScale(image),
                               plain ? m_writer.PictureSize() : QSize());
    } catch (...) {
        // A picture whose source cannot be read is made at its turn, where that is reported.
        return {};
    }
}

std::shared_ptr<jvqImage::IBitmap> CExportDlg::GetExportBitmap(const QString &image, ExportPicturesAhead &ahead,
                                                               std::size_t picture)
{
    if (CExport::Settings().UseDrafts)
        return JobImages::Of(m_doc).GetImageBitmap(image, 2);
    bool abort = false;
    CTheDocument &doc = m_doc; // the box lets events in: the dialog may go meanwhile
    const QPointer<CExportDlg> alive(this);
    const auto bitmap =
        RenderAskingRetry(ahead.TakeThenRender(picture, [&] { return JobImages::Of(doc).RenderImageBitmap(image); }),
                          JobImageAdjustments::Of(doc).GetImageFileName(image), this, abort);
    if (abort && alive)
        m_abort = true;
    return bitmap ? *bitmap : nullptr;
}

void CExportDlg::ShowPreview(const QString &image)
{
    if (image.isEmpty()) {
        m_preview->SetBitmap(nullptr);
        return;
    }
    m_preview->SetBitmap(CropPreviewBitmap(JobImages::Of(m_doc).GetImageBitmap(image, 4),
                                           JobImageAdjustments::Of(m_doc).GetImageCropScale(image)));
}

void CExportDlg::CountSkipped(const QString &reason, const QString &item)
{
    const QString why = reason.isEmpty() ? kNotWritten : reason;
    const QString subject = m_doc.GetItemTagText(item);
    for (SKIPPED &skipped : m_skipped)
        if (skipped.why == why) {
            skipped.subjects << subject;
            return;
        }
    m_skipped.push_back({why, {subject}});
}

QString CExportDlg::Summary() const
{
    if (!m_counted)
        return QString();
    qsizetype skipped = 0;
    for (const SKIPPED &s : m_skipped)
        skipped += s.subjects.size();
    QString first = ExportCountText(m_stopped, m_exported);
    if (skipped > 0)
        first += QStringLiteral(", ") + kExportSkipped.arg(skipped);
    QStringList lines{first};
    for (const SKIPPED &s : m_skipped)
        lines << kExportSkipped.arg(s.subjects.size()) + QStringLiteral(": ") + s.why + NamedSubjects(s.subjects);
    if (!m_withoutPicture.isEmpty())
        lines << kUnreadablePicture.arg(m_withoutPicture.size()) + NamedSubjects(m_withoutPicture);
    if (!m_syncError.isEmpty())
        lines << m_syncError;
    lines += m_notes;
    return lines.join(u'\n');
}

bool CExportDlg::SummaryWarns() const
{
    return !m_skipped.empty() || !m_withoutPicture.isEmpty() || m_stopped || SummaryFails();
}

bool CExportDlg::SummaryFails() const
{
    return !m_syncError.isEmpty();
}

bool CExportDlg::RunExport()
{
    m_running = true;
    m_preview->SetBitmap(nullptr);
    m_statusText->clear();
    m_previousText->clear();
    m_runProgress->setValue(0);
    repaint();

    // The writer's files are forced to the disk together once the run is over, not one by
    // one as each is written; a failure of that is the run's error.
    jvqImage::FileSyncBatch batch;
    m_writer.SetFileSyncBatch(&batch);
    m_syncError.clear();
    // Reads only the writer and the batch: the dialog may be gone by then.
    const auto syncFiles = [&batch, &w = m_writer]() -> QString {
        w.SetFileSyncBatch(nullptr);
        return FinishRunFileSync(batch, w.OutputFolder());
    };

    // A writer may fail with an exception as it begins (a full disk under its first file):
    // shown like any other failure of the run, and the run does not start.
    bool begun = false;
    ReportExceptions([&] { begun = m_writer.Begin(); });
    if (!begun) {
        if (const QString error = syncFiles(); !error.isEmpty())
            ShowMessageBox(error, QString(), MB_OK | MB_ICONERROR, this);
        m_running = false;
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_abort = false;
    m_writer.SetBitmapEvents(m_sink);
    m_exported = 0;
    m_withoutPicture.clear();
    m_skipped.clear();
    m_notes.clear();
    m_counted = false;

    CExportTo &writer = m_writer;
    QPointer<CExportDlg> alive(this);
    ApplicationQuitWatch quit;
    bool stopped = false; // by a quit request or an exception: the writer ends as aborted
    const bool ranToEnd = ReportExceptions([&] {
        CItemsSet set;
        m_writer.GetItemsSet(set);
        const RESOLVED_ITEMS_SET resolved = m_doc.ResolveItemsSet(set);
        CItemsSort sort;
        m_writer.GetSort(sort);
        const ID_LIST sorted = m_doc.SortItems(resolved.all, sort, m_writer.GetSortComparer());

        std::vector<QString> items;
        for (const QString &item : sorted.Items()) {
            if (m_abort)
                return;
            if (!resolved.withoutImages.ids.contains(item)) {
                // A primary image that no longer exists drops the subject, whatever the writer.
                if (m_doc.ImageReferenceExists(m_doc.GetItemPrimaryImage(item)))
                    items.push_back(item);
                else
                    CountSkipped(kNoPicture, item);
            } else if (m_writer.IncludesSubjectsWithoutImages()) {
                items.push_back(item);
            } else {
                CountSkipped(kNoPicture, item);
            }
        }

        // Every subject's images, in the order they are written; their pictures are made
        // ahead on the workers while this thread writes the files.
        const int count = int(items.size());
        std::vector<std::vector<QString>> imagesOf(items.size());
        std::vector<QString> pictures;
        const int what = CExport::Settings().WhatImages;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const QString primary = m_doc.GetItemPrimaryImage(items[i]);
            if (m_writer.ExportsPoseImages() && what != 0) {
                const ID_LIST all = m_doc.GetItemImageIds(items[i]);
                for (const QString &image : all.Items())
                    if (what != 1 || !JobImageLinks::Of(m_doc).GetImagePoses(image).empty())
                        imagesOf[i].push_back(image);
            } else if (!primary.isEmpty()) {
                imagesOf[i].push_back(primary);
            }
            pictures.insert(pictures.end(), imagesOf[i].begin(), imagesOf[i].end());
        }
        // A picture without mask or background has its file made too, on the same worker
        // right after it (the writer's PictureFileMaker), and this thread only writes the
        // bytes at its turn; the file slot is filled before the picture's job ends.
        const ExportPictureFileMaker fileMaker = m_writer.PictureFileMaker();
        std::vector<std::shared_ptr<MadeFile>> madeFiles(pictures.size());
        const auto prepare = [&](std::size_t k) -> ExportPicturesAhead::Job {
            ExportPicturesAhead::Job job = PictureJob(pictures[k]);
            const QString &image = pictures[k];
            if (!job || !fileMaker || JobImageAdjustments::Of(m_doc).IsImageMaskOn(image)
                || JobImageAdjustments::Of(m_doc).IsImageBackgroundOn(image))
                return job;
            auto made = std::make_shared<MadeFile>();
            made->crop = JobImageAdjustments::Of(m_doc).GetImageCropScale(image);
            madeFiles[k] = made;
            return [job = std::move(job), made, fileMaker]() -> ExportPicturesAhead::Bitmap {
                ExportPicturesAhead::Bitmap bitmap = job();
                if (bitmap) {
                    try {
                        made->bytes = fileMaker(bitmap, made->crop);
                        made->bitmap = bitmap;
                    } catch (...) {
                        // The writer makes the file again at its turn and reports what fails.
                    }
                }
                return bitmap;
            };
        };
        ExportPicturesAhead ahead(pictures.size(), prepare, jvq::AllowedCoreCount());
        std::size_t picture = 0;

        // The window is painted and events let through after the first subject and then at
        // most every kBreathMs, not after every subject: on a busy machine each pass (the
        // main window's idle processing, repaints) waits for a processor while the workers
        // wait for this thread. Abort and a quit request still stop the run between subjects.
        QElapsedTimer sinceBreath;
        const auto breathDue = [&] { return !sinceBreath.isValid() || sinceBreath.elapsed() >= kBreathMs; };
        for (int n = 1; n <= count && !m_abort; ++n) {
            const QString &item = items[size_t(n - 1)];
            m_statusText->setText(ExportRunSubjectOf(n, count));
            m_subjectText->setText(m_doc.GetItemTagText(item));
            if (breathDue()) {
                // Shown before the subject's work starts; only the two texts changed, and a
                // repaint of the whole dialog (its group frames) costs more than a small image.
                m_statusText->repaint();
                m_subjectText->repaint();
                ShowPreview(m_doc.GetItemPrimaryImage(item));
            }
            const std::vector<QString> &images = imagesOf[size_t(n - 1)];
            const std::size_t firstPicture = picture;
            picture += images.size();

            // A box (the missing-file question, a writer's own) lets events in: the dialog
            // may be gone when it returns, and then nothing of it is read again.
            const auto gone = [&] {
                if (alive)
                    return false;
                stopped = true;
                return true;
            };
            bool written = true;
            bool unreadable = false;
            if (!images.empty()) {
                for (std::size_t k = 0; k < images.size(); ++k) {
                    const QString &image = images[k];
                    const auto bitmap = GetExportBitmap(image, ahead, firstPicture + k);
                    if (gone())
                        return;
                    unreadable = unreadable || !bitmap;
                    const auto mask = JobImageAdjustments::Of(m_doc).IsImageMaskOn(image)
                                          ? JobBackgrounds::Of(m_doc).GetImageMaskBitmap(image, true)
                                          : nullptr;
                    const auto background = JobImageAdjustments::Of(m_doc).IsImageBackgroundOn(image)
                                                ? JobBackgrounds::Of(m_doc).GetImageBackgroundBitmap(image, true)
                                                : nullptr;
                    const CROPSCALE crop = JobImageAdjustments::Of(m_doc).GetImageCropScale(image);
                    if (m_abort)
                        return;
                    if (const std::shared_ptr<MadeFile> made = std::exchange(madeFiles[firstPicture + k], nullptr);
                        made && bitmap && made->bitmap == bitmap)
                        writer.OfferPictureFile(bitmap, made->crop, made->bytes);
                    written = writer.ExportItem(item, bitmap, mask, background, crop, false);
                    writer.OfferPictureFile(nullptr, CROPSCALE(), QByteArray());
                    if (gone())
                        return;
                    if (writer.AbortRequested())
                        m_abort = true;
                    if (!written || m_abort)
                        break;
                }
            } else {
                written = writer.ExportItem(item, nullptr, nullptr, nullptr, CROPSCALE(), false);
                if (gone())
                    return;
                if (writer.AbortRequested())
                    m_abort = true;
            }
            // Counted before any stop, so the closing count holds the subject in hand.
            if (written) {
                ++m_exported;
                if (unreadable)
                    m_withoutPicture << m_doc.GetItemTagText(item);
            } else {
                CountSkipped(writer.TakeFailure(), item);
            }
            if (images.empty() && !written)
                return;
            if (m_abort)
                return;
            if (!breathDue()) {
                // Painted with the texts at the next breath (the bar repaints at once on
                // each new value).
                m_runProgress->setUpdatesEnabled(false);
                m_runProgress->setValue(n * 100 / count);
                m_runProgress->setUpdatesEnabled(true);
                continue;
            }
            m_runProgress->setValue(n * 100 / count);

            PumpMessagesAndIdle();
            if (!alive || quit.Seen()) {
                // The program is closing (or the window went): stop after this subject and
                // touch no widget from here on.
                stopped = true;
                return;
            }
            sinceBreath.start();
        }
    });
    if (!ranToEnd)
        stopped = true;

    // A dialog destroyed meanwhile is not read again: only the writer and the locals are.
    const bool completed = alive && !m_abort && !stopped;
    if (alive && !quit.Seen()) {
        if (completed) {
            m_subjectText->clear();
            m_imageProgress->setValue(100);
        }
        repaint();
    }
    writer.SetBitmapEvents(nullptr);
    writer.End(completed);
    // What was written is forced to the disk, the run complete or not.
    const QString notOnDisk = syncFiles();
    if (alive && !quit.Seen()) {
        // The count reads the writer's notes once its files are closed.
        m_counted = true;
        m_stopped = !completed;
        m_notes = writer.Notes();
        m_syncError = notOnDisk;
    } else if (!notOnDisk.isEmpty()) {
        // No count is shown: the error is told on its own.
        ShowMessageBox(notOnDisk, QString(), MB_OK | MB_ICONERROR);
    }
    QApplication::restoreOverrideCursor();
    if (alive)
        m_running = false;
    if (quit.Seen())
        quit.Resume();
    return completed;
}
