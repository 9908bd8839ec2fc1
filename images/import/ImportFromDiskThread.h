#pragma once
// The worker of the import from disk and the loading of one file. The worker runs on its
// own thread; it reads nothing of the job or the settings after it has started (it works
// from the snapshot it was given) and reaches the dialog only by its sent and posted calls
// (ImagesFromDiskDlg.h). Files are decoded, scaled and deflated into the job's bitmap
// streams ahead of their turn on more threads (as many at once as allowed cores), but each
// file's calls go out in list order when its turn comes.

#include "engine/components/ImportAdjust.h"
#include "common/Thread.h"
#include "document/Document.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "images/JobStoredBitmaps.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace jvqImage {
class IBitmap;
class IBitmapEvents;
} // namespace jvqImage

/// One loaded file, handed to the dialog.
struct IMPORTED_FILE
{
    QString path;
    int number = 0;
    std::shared_ptr<jvqImage::IBitmap> bitmap;
    /// A reduced copy (at most 65,536 bytes of 24-bit pixels) with the import's turns,
    /// flips and LUT applied, not sharpened.
    std::shared_ptr<jvqImage::IBitmap> preview;
    bool previewOnly = false;
    bool keepPath = false;
    IMPORT_ADJUST correction;
    QString key;
    QStringList tokens;
    /// The job's stored bitmaps of it, made on the worker's side; the insertion only writes them.
    PREPARED_IMAGE_BITMAPS prepared;
};

/// The bitmaps a job keeps of an imported image, as byte budgets (0: full size).
struct IMPORT_BUDGETS
{
    std::uint64_t finalBytes = 0;
    bool keepsFinal = true; // false for preview-only imports
    std::uint64_t draftBytes = 0;
    bool resizeOnly = false; // the option ResizeDraftOnly
};

/// The size the job's stored-bitmap maths gives a picture for a budget (0: the picture's
/// own size); with longerPlusOne a non-square picture whose sides come out equal gets one
/// pixel more on its longer side, as stored bitmaps do.
QSize ImportTargetSize(QSize picture, std::uint64_t budget, bool longerPlusOne);

/// The largest JPEG reduction (8, 4 or 2; else 1) that divides both sides exactly and
/// leaves the picture at least as large as every bitmap the job keeps of it (final unless
/// preview only, draft) and as the import preview, so that the stored sizes come out as
/// from the whole picture.
int ImportDecodeDenominator(QSize picture, const IMPORT_BUDGETS &budgets);

/// What the worker takes from the job and the settings when an import starts.
struct IMPORT_SNAPSHOT
{
    bool imagesIndexed = false;
    bool previewOnly = true;
    bool keepPath = true;
    bool useExif = true;
    IMPORT_ADJUST correction;
    IMPORT_BUDGETS budgets;
};

/// What loading one file gives: the bitmap (null when the file cannot be loaded, with why in
/// a sentence for the operator) and the EXIF key and tokens.
struct IMPORT_LOAD
{
    std::shared_ptr<jvqImage::IBitmap> bitmap;
    QString key;
    QStringList tokens;
    QString failure;
};

/// Loads one file for import: a multi-image file by its largest image (the first of equal
/// ones), a JPEG at the reduction ImportDecodeDenominator allows. With progress, files of
/// 32,768 bytes and more report their load to it in steps of 32,768 bytes. The EXIF keys
/// are read when useExif is set, even when the load fails. Runs on any thread.
IMPORT_LOAD LoadImageForImport(const QString &path, const IMPORT_SNAPSHOT &snapshot,
                               const std::shared_ptr<jvqImage::IBitmapEvents> &progress);

class CImagesFromDiskDlg::CThread : public jvq::thread
{
public:
    CThread(CImagesFromDiskDlg &dialog, IMPORT_SNAPSHOT snapshot);
    ~CThread() override;

    /// Queues one file; only before the thread starts.
    void AddFile(const QString &path, int number);
    bool IsStopRequested() const;
    std::size_t FileCount() const { return m_files.size(); }
    /// Files decoded and made into the job's bitmaps ahead of their turn, at most (0: none),
    /// on Qt's pool threads.
    void SetLookAhead(int files) { m_lookAhead = files; }
    /// Of the files ahead, how many are decoded at once, in list order (0: all of them).
    void SetDecodersAtOnce(int decoders) { m_decodersAtOnce = decoders; }

protected:
    std::int32_t Work() override;

private:
    class XBitmapEventsSink;
    enum class Reply { Stop, Answered };

    /// A sent call: runs on the UI thread while the worker waits (only the end of the import).
    template <class Call>
    void Send(Call &&call);
    /// A call handed over without waiting; it runs on the UI thread in order with the
    /// others, unless the import has been stopped by then.
    template <class Call>
    void Tell(Call &&call);
    /// A posted question, then the wait for the reply; Stop when the stop event came first.
    template <class Call>
    Reply Post(Call &&call);
    void SendProgress(int percent);
    /// Waits until the dialog has inserted so many of the loaded files handed over; false
    /// when a stop came first.
    bool WaitUntilTaken(std::uint64_t taken);
    std::int32_t Loop(std::size_t &index);

    /// Loaded files handed over that the dialog may not yet have taken.
    static constexpr std::uint64_t kFilesHandedOver = 2;

    CImagesFromDiskDlg &m_dialog;
    const IMPORT_SNAPSHOT m_snapshot;
    std::vector<std::pair<QString, int>> m_files;
    int m_lookAhead = 0;
    int m_decodersAtOnce = 0;
    // The dialog's import this worker serves: calls of an earlier one are dropped.
    const std::uint64_t m_import;
    std::uint64_t m_handedOver = 0; // loaded files handed to the dialog
    int m_shownProgress = -1;       // the file's progress last handed over
};
