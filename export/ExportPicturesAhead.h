#pragma once
// The full-quality pictures of an export made ahead on the program's worker pool (the one the
// import decodes on; at most as many threads as the process has cores), while the UI thread
// takes them one by one in their order. Each
// picture is decoded at the reduced size its written file needs where that is safe (a JPEG
// disk file, DCT scaling), the way the import makes its previews.
//
// UI thread: the owner asks for the pictures in rising order; the workers touch nothing of the
// job (see ImageRenderSource).

#include "images/ImagesList.h"

#include <QSize>
#include <QString>

#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>

class CTheDocument;
namespace jvqImage {
class IBitmap;
}

/// The divisor (1, 2, 4 or 8) of each side of a picture of pixel size `picture` for an export
/// that takes the window crop shows, cuts it to out's aspect and scales that to out: the
/// largest that leaves the cut at least out, whichever way up the picture is turned. 1 when
/// out is empty. (DecodeReduction with DecodeFit::CutToWantedAspect, common/DecodeReduction.h.)
int ExportDecodeReduction(QSize picture, const CROPSCALE &crop, QSize out);

class ExportPicturesAhead
{
public:
    using Bitmap = std::shared_ptr<jvqImage::IBitmap>;
    /// Makes one picture; runs on a worker thread.
    using Job = std::function<Bitmap()>;

    /// count pictures; prepare(i) is called on the UI thread as entry i is started and gives
    /// its job, or null for a picture the owner makes itself at its turn. ahead: entries started
    /// ahead of the one taken (the pool bounds how many of them run at once).
    ExportPicturesAhead(std::size_t count, std::function<Job(std::size_t)> prepare, int ahead);
    /// Waits for the jobs still running (an export stopped early).
    ~ExportPicturesAhead();
    ExportPicturesAhead(const ExportPicturesAhead &) = delete;
    ExportPicturesAhead &operator=(const ExportPicturesAhead &) = delete;

    /// Entry i's picture, waited for; the entries before i that were not taken are dropped.
    /// nullopt when it was not made ahead (no job); an exception of its job is raised here.
    std::optional<Bitmap> Take(std::size_t i);
    /// The render of entry i for RenderAskingRetry: the picture made ahead on its first call
    /// (render() when there is none), render() on every later call, so a retry reads the
    /// file again.
    Job TakeThenRender(std::size_t i, Job render);

private:
    std::size_t m_count;
    std::function<Job(std::size_t)> m_prepare;
    std::size_t m_ahead;
    std::size_t m_next = 0; // the next entry to start
    std::map<std::size_t, std::future<Bitmap>> m_running;
};

/// The job of an image's full-quality picture (as JobImages::RenderImageBitmap makes it),
/// its source read from the job now. A disk file is read once, its bytes serving its size,
/// its EXIF orientation and its decode. With a non-empty out, a JPEG disk file is decoded
/// reduced for out (ExportDecodeReduction) unless the image is turned by an angle, keyed or
/// sharpened, whose look depends on the size they work at; the caller passes an empty out
/// when the export sharpens, masks or puts a background behind the picture.
ExportPicturesAhead::Job ExportRenderJob(CTheDocument &doc, const QString &id, const CROPSCALE &crop, QSize out);
