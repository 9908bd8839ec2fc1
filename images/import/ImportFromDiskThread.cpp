#include "images/import/ImportFromDiskThread.h"

#include "engine/components/Lut.h"
#include "common/MyException.h"
#include "common/WorkerPool.h"
#include "images/ImageCorrection.h"
#include "images/ImageOrientation.h"
#include "images/ImportPreview.h"
#include "images/JobStoredBitmaps.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/FileBytes.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/ImageFile.h"
#include "engine/imaging/PixelOps.h"
#include "platform/ui/MessageBox.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

namespace {

constexpr int kLoadFlags = 24;
constexpr qint64 kProgressStep = 32768;
constexpr std::uint64_t kPreviewBytes = 65536;

// The preview's own size rule (no extra pixel for equal sides).
QSize PreviewSize(QSize picture)
{
    return ImportTargetSize(picture, kPreviewBytes, false);
}

} // namespace

QSize ImportTargetSize(QSize picture, std::uint64_t budget, bool longerPlusOne)
{
    const int w = picture.width();
    const int h = picture.height();
    if (budget == 0 || w <= 0 || h <= 0)
        return picture;
    const double x = std::sqrt(double(budget) / (double(w) * double(h) * 3.0));
    int w2 = int(std::trunc(x * w));
    int h2 = int(std::trunc(x * h));
    if (longerPlusOne && w2 == h2 && w != h) {
        if (w > h)
            ++w2;
        else
            ++h2;
    }
    // A picture that already fits is kept as it is.
    if (!(w2 < w && h2 < h))
        return picture;
    return QSize(w2, h2);
}

int ImportDecodeDenominator(QSize picture, const IMPORT_BUDGETS &budgets)
{
    const int w = picture.width();
    const int h = picture.height();
    if (w <= 0 || h <= 0)
        return 1;
    std::vector<QSize> kept{ImportTargetSize(picture, budgets.draftBytes, true), PreviewSize(picture)};
    if (budgets.keepsFinal)
        kept.push_back(ImportTargetSize(picture, budgets.finalBytes, true));
    for (const int d : {8, 4, 2}) {
        if (w % d != 0 || h % d != 0)
            continue;
        const bool coversAll = std::all_of(kept.begin(), kept.end(), [&](const QSize &size) {
            return w / d >= size.width() && h / d >= size.height();
        });
        if (coversAll)
            return d;
    }
    return 1;
}

IMPORT_LOAD LoadImageForImport(const QString &path, const IMPORT_SNAPSHOT &snapshot,
                               const std::shared_ptr<jvqImage::IBitmapEvents> &progress)
{
    IMPORT_LOAD result;
    const std::shared_ptr<jvqImage::IBitmap> bitmap = jvqImage::CreateBitmap();
    if (!bitmap)
        return result;
    // The file is read once: its bytes give what it is, its sizes and EXIF tags, and its decode.
    QByteArray bytes;
    if (const HRESULT read = jvqImage::ReadPictureFile(path, bytes); read != S_OK) {
        result.failure = jvqImage::PictureFileReadFailureText(read);
        return result;
    }
    const std::shared_ptr<jvqImage::IImageFile> file = jvqImage::OpenImageFileBytes(bytes, path);
    if (!file) {
        result.failure = jvqImage::PictureBytesFailureText(bytes, path);
        return result;
    }

    bitmap->Reset(0);
    bitmap->SetStreamOptions(0, 0);
    const qint64 steps = file->GetFileSize() / kProgressStep;
    const bool reporting = progress && steps > 0;
    if (reporting) {
        bitmap->SetProgress(int(std::min<qint64>(steps, INT32_MAX)), 0);
        bitmap->Advise(progress);
    }

    HRESULT hr = E_FAIL;
    try {
        const int count = file->GetImageCount();
        if (count <= 1) {
            const int denominator = file->GetFormat() == jvqImage::FormatJpeg
                ? ImportDecodeDenominator(file->GetMainImageSize(), snapshot.budgets)
                : 1;
            const auto fromBytes = QueryInterface<jvqImage::IFileBytesLoad>(bitmap);
            if (denominator > 1)
                hr = fromBytes ? fromBytes->LoadFileBytes(bytes, path, denominator)
                               : bitmap->LoadFileScaled(path, denominator);
            else
                hr = bitmap->LoadFile(path, kLoadFlags);
        } else {
            QSize best = file->GetMainImageSize();
            // Equal areas keep the earlier image.
            for (int i = 0; i < file->GetImageCount(); ++i) {
                const QSize size = file->GetImageSize(i);
                if (qint64(size.width()) * size.height() > qint64(best.width()) * best.height())
                    best = size;
            }
            hr = bitmap->LoadFileOfSize(path, best, kLoadFlags);
        }
    } catch (...) {
        if (reporting)
            bitmap->Unadvise(progress);
        throw;
    }
    if (reporting)
        bitmap->Unadvise(progress);

    if (hr != S_OK) {
        if (const auto why = QueryInterface<jvqImage::ILoadFailure>(bitmap))
            result.failure = why->GetLoadFailure();
    }
    if (snapshot.useExif)
        ReadImportExifKeys(file, result.key, result.tokens);
    if (hr == S_OK) {
        // A camera's picture is stored upright, whatever the EXIF option says about keys.
        ApplyExifOrientation(bitmap, ExifOrientationOf(file));
        result.bitmap = bitmap;
    }
    return result;
}

namespace {

// The preview the dialog shows: reduced, turned, flipped and with the LUT, never sharpened.
std::shared_ptr<jvqImage::IBitmap> MakeCorrectedPreview(const std::shared_ptr<jvqImage::IBitmap> &bitmap,
                                                        const IMPORT_ADJUST &correction, bool resizeOnly)
{
    std::shared_ptr<jvqImage::IBitmap> preview = MakeImportPreview(bitmap, resizeOnly);
    if (preview) {
        IMPORT_ADJUST shown = correction;
        shown.sharpen.on = 0;
        ApplyImageCorrection(preview, shown);
    }
    return preview;
}

// The turns of the decodes ahead: each starts after the one before it has started, and
// once fewer than atOnce run.
struct DECODE_TURNS {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t nextToStart = 1;
    int running = 0;
    int atOnce = INT_MAX;

    class TURN
    {
    public:
        TURN(DECODE_TURNS &turns, std::size_t index) : m_turns(turns)
        {
            std::unique_lock<std::mutex> held(turns.lock);
            turns.changed.wait(held, [&] { return turns.nextToStart == index && turns.running < turns.atOnce; });
            ++turns.nextToStart;
            ++turns.running;
            turns.changed.notify_all();
        }
        ~TURN()
        {
            {
                std::lock_guard<std::mutex> held(m_turns.lock);
                --m_turns.running;
            }
            m_turns.changed.notify_all();
        }
        TURN(const TURN &) = delete;
        TURN &operator=(const TURN &) = delete;

    private:
        DECODE_TURNS &m_turns;
    };
};

struct EARLY_LOAD
{
    IMPORT_LOAD load;
    std::shared_ptr<jvqImage::IBitmap> preview;
    PREPARED_IMAGE_BITMAPS prepared;
};

// Everything a loaded file needs before its insertion: the dialog's preview and the job's
// final and draft bitmaps as the bytes of their streams, so the UI thread only stores them.
void PrepareLoaded(EARLY_LOAD &early, const IMPORT_SNAPSHOT &snapshot)
{
    if (!early.load.bitmap)
        return;
    // The preview, the draft and the final bitmap are scaled from one 32-bit copy.
    const jvqImage::pixels::KeepScalingSource keep;
    const IMPORT_BUDGETS &budgets = snapshot.budgets;
    early.preview = MakeCorrectedPreview(early.load.bitmap, snapshot.correction, budgets.resizeOnly);
    early.prepared = JobStoredBitmaps::PrepareImageBitmaps(early.load.bitmap, snapshot.previewOnly, snapshot.correction,
                                                           budgets.finalBytes, budgets.draftBytes, budgets.resizeOnly);
}

} // namespace

class CImagesFromDiskDlg::CThread::XBitmapEventsSink : public jvqImage::IBitmapEvents
{
public:
    explicit XBitmapEventsSink(CThread &worker) : m_worker(worker) {}
    std::int16_t OnStart(std::intptr_t) override { return 1; }
    std::int16_t OnEnd(std::intptr_t) override { return 1; }
    std::int16_t OnProgress(int done, int total, std::intptr_t) override
    {
        if (total > 0)
            m_worker.SendProgress(int(std::int64_t(done) * 100 / total));
        return 1;
    }

private:
    CThread &m_worker;
};

CImagesFromDiskDlg::CThread::CThread(CImagesFromDiskDlg &dialog, IMPORT_SNAPSHOT snapshot)
    : m_dialog(dialog), m_snapshot(std::move(snapshot)), m_import(dialog.m_import)
{
}

CImagesFromDiskDlg::CThread::~CThread() = default;

void CImagesFromDiskDlg::CThread::AddFile(const QString &path, int number)
{
    m_files.emplace_back(path, number);
}

bool CImagesFromDiskDlg::CThread::IsStopRequested() const
{
    return m_dialog.m_stopEvent.IsSet();
}

template <class Call>
void CImagesFromDiskDlg::CThread::Send(Call &&call)
{
    CImagesFromDiskDlg *dialog = &m_dialog;
    dialog->m_workerCalls.Send([dialog, &call] {
        ++dialog->m_sentDepth;
        if (!dialog->m_destroying)
            ReportExceptions(call);
        --dialog->m_sentDepth;
    });
}

template <class Call>
void CImagesFromDiskDlg::CThread::Tell(Call &&call)
{
    CImagesFromDiskDlg *dialog = &m_dialog;
    dialog->m_workerCalls.Post([dialog, import = m_import, call = std::forward<Call>(call)]() mutable {
        // What the worker handed over before a stop (or for an import that has ended) is
        // dropped: nothing enters the job, and no text is shown, after the stop.
        if (dialog->m_stopEvent.IsSet() || dialog->m_destroying || dialog->m_import != import)
            return;
        ReportExceptions(call);
    });
}

template <class Call>
CImagesFromDiskDlg::CThread::Reply CImagesFromDiskDlg::CThread::Post(Call &&call)
{
    CImagesFromDiskDlg *dialog = &m_dialog;
    dialog->m_reply.Reset();
    dialog->m_workerCalls.Post([dialog, call = std::forward<Call>(call)]() mutable {
        // A question that arrives after the stop is dropped: the worker no longer waits.
        if (dialog->m_stopEvent.IsSet() || dialog->m_destroying)
            return;
        if (!ReportExceptions(call)) {
            // The worker must never wait for an answer that will not come.
            dialog->m_replyCode = IDABORT;
            dialog->m_reply.Set();
        }
    });
    for (;;) {
        if (dialog->m_stopEvent.IsSet())
            return Reply::Stop;
        if (dialog->m_reply.Wait(10))
            return dialog->m_stopEvent.IsSet() ? Reply::Stop : Reply::Answered;
    }
}

void CImagesFromDiskDlg::CThread::SendProgress(int percent)
{
    // The load reports in small steps: only a change of the bar is handed over.
    if (percent == m_shownProgress)
        return;
    m_shownProgress = percent;
    Tell([dialog = &m_dialog, percent] { dialog->OnImportFileProgress(percent); });
}

bool CImagesFromDiskDlg::CThread::WaitUntilTaken(std::uint64_t taken)
{
    CImagesFromDiskDlg &dialog = m_dialog;
    std::unique_lock<std::mutex> held(dialog.m_takenLock);
    // A stop notifies too; the time limit only guards against a stop made between the test and the wait.
    while (dialog.m_filesTaken < taken) {
        if (IsStopRequested())
            return false;
        dialog.m_takenChanged.wait_for(held, std::chrono::milliseconds(20));
    }
    return !IsStopRequested();
}

std::int32_t CImagesFromDiskDlg::CThread::Work()
{
    std::size_t index = 0;
    std::exception_ptr failure;
    try {
        Loop(index);
    } catch (...) {
        failure = std::current_exception();
    }
    // The import has finished once the dialog has taken every loaded file (one held back
    // while paused too); a stop while it waits for them ends it as stopped.
    const bool finished = !failure && index == m_files.size() && WaitUntilTaken(m_handedOver);
    m_dialog.m_idle.Set();
    // The count is the dialog's: the files it inserted (whether or not their insertion
    // succeeded), which after a stop need not be all the worker handed over.
    if (finished)
        Send([this] { m_dialog.OnImportFinished(m_dialog.m_imported); });
    else
        Send([this, failure] { m_dialog.OnImportStopped(m_dialog.m_imported, failure); });
    return 0;
}

std::int32_t CImagesFromDiskDlg::CThread::Loop(std::size_t &i)
{
    const std::size_t n = m_files.size();
    const auto sink = std::make_shared<XBitmapEventsSink>(*this);

    // Files ahead start their decode in list order, so many at once at most: the files
    // nearest their turn are ready first, and no more decodes run than there are cores
    // while the window ahead absorbs the worker's waits for the job's storing. They run on
    // the program's worker pool (shared with the export), whose threads stay from file to
    // file (with their memory and deflate tables); Qt still hands the rows of a large smooth
    // scaling to its own pool's threads while the caller waits. Every decode still running is
    // waited for before the loop ends (the guards), so none outlives the turns or the loop.
    DECODE_TURNS turns;
    turns.atOnce = m_decodersAtOnce > 0 ? m_decodersAtOnce : INT_MAX;
    std::map<std::size_t, std::future<EARLY_LOAD>> ahead;
    const auto waitAhead = qScopeGuard([&ahead] {
        for (auto &entry : ahead)
            if (entry.second.valid())
                entry.second.wait();
    });
    std::size_t nextAhead = 1;
    auto topUp = [&] {
        while (m_lookAhead > 0 && nextAhead < n && nextAhead <= i + std::size_t(m_lookAhead)) {
            const QString path = m_files[nextAhead].first;
            const IMPORT_SNAPSHOT &snapshot = m_snapshot;
            auto done = std::make_shared<std::promise<EARLY_LOAD>>();
            ahead.emplace(nextAhead, done->get_future());
            jvq::StartOnWorkerPool([this, path, &snapshot, &turns, index = nextAhead, done] {
                EARLY_LOAD early;
                {
                    const DECODE_TURNS::TURN turn(turns, index);
                    // After a stop the files ahead are dropped unread.
                    if (!IsStopRequested()) {
                        try {
                            early.load = LoadImageForImport(path, snapshot, nullptr);
                            PrepareLoaded(early, snapshot);
                        } catch (...) {
                            // Tried again at the file's turn, where a failure is reported.
                            early = {};
                        }
                    }
                }
                // The turn is given back first: once the value is set the loop may end.
                done->set_value(std::move(early));
            });
            ++nextAhead;
        }
    };

    while (i < n && !IsStopRequested()) {
        const IMPORT_FILE_POSITION position{m_files[i].first, int(i), int(n)};
        const int number = m_files[i].second;
        // The worker waits for the dialog only to ask the operator something, while importing
        // is paused, and when the files it handed over are not yet stored: the rest of a
        // file's calls are handed over and the worker goes on.
        Tell([dialog = &m_dialog, position] { dialog->OnImportFileStart(position); });
        m_shownProgress = -1;
        SendProgress(0);

        std::future<EARLY_LOAD> early;
        const auto waitEarly = qScopeGuard([&early] {
            if (early.valid())
                early.wait();
        });
        if (auto it = ahead.find(i); it != ahead.end()) {
            early = std::move(it->second);
            ahead.erase(it);
        }
        topUp();

        EARLY_LOAD got;
        IMPORT_LOAD &loaded = got.load;
        for (;;) {
            got = {};
            const bool exists = QFileInfo::exists(position.path);
            if (exists) {
                if (early.valid())
                    got = early.get();
                if (!loaded.bitmap) {
                    // Loaded at its turn (the first file, a retry): with progress, on this thread.
                    loaded = LoadImageForImport(position.path, m_snapshot, sink);
                    PrepareLoaded(got, m_snapshot);
                }
            } else if (early.valid()) {
                early.wait();
                early = {};
            }
            if (loaded.bitmap)
                break;
            const int kind = exists ? FileUnreadable : FileMissing;
            if (Post([this, kind, path = position.path, why = loaded.failure] {
                    m_dialog.OnImportFileFailed(kind, path, why);
                })
                == Reply::Stop)
                return 0;
            const int code = m_dialog.m_replyCode;
            if (code == IDABORT)
                return 0;
            if (code != IDRETRY)
                break;
        }

        if (IsStopRequested())
            return 0;
        if (loaded.bitmap)
            SendProgress(100);

        if (loaded.bitmap && m_snapshot.imagesIndexed && number <= 0) {
            if (Post([this, path = position.path] { m_dialog.OnImportFileFailed(InvalidNumber, path); })
                == Reply::Stop)
                return 0;
            if (m_dialog.m_replyCode == IDCANCEL)
                return 0;
            ++i;
            continue;
        }

        if (IsStopRequested())
            return 0;

        if (loaded.bitmap) {
            auto file = std::make_shared<IMPORTED_FILE>();
            file->path = position.path;
            file->number = number;
            file->bitmap = loaded.bitmap;
            file->preview = got.preview;
            file->previewOnly = m_snapshot.previewOnly;
            file->keepPath = m_snapshot.keepPath;
            file->correction = m_snapshot.correction;
            file->key = loaded.key;
            file->tokens = std::move(loaded.tokens);
            file->prepared = std::move(got.prepared);
            // At most kFilesHandedOver loaded files (their full pictures) wait in the dialog's
            // hands: the worker waits for room only when the dialog falls that far behind (an
            // error box open over an insertion, say).
            if (m_handedOver >= kFilesHandedOver && !WaitUntilTaken(m_handedOver - kFilesHandedOver + 1))
                return 0;
            Tell([dialog = &m_dialog, file] { dialog->OnImportFileLoaded(file); });
            ++m_handedOver;
            // While importing is paused the dialog holds this file back: the worker waits
            // for its release before it starts the next file.
            if (m_dialog.m_paused && !WaitUntilTaken(m_handedOver))
                return 0;
        }

        if (IsStopRequested())
            return 0;
        Tell([dialog = &m_dialog, position] { dialog->OnImportFileDone(position); });
        ++i;
    }
    return 0;
}
