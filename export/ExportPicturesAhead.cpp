/*
 * Keeps a sliding window of picture jobs going on the worker pool and hands out their results by
 * index. Take starts the entries from the one asked for up to the window's end, holds their
 * futures in a map and waits for the wanted one. The map and the counters belong to the owner's
 * thread; a worker gets only its job and the promise it fulfils. ExportRenderJob builds such a job
 * from a source gathered beforehand.
 */
#include "export/ExportPicturesAhead.h"

#include "common/DecodeReduction.h"
#include "common/WorkerPool.h"
#include "composite/Render.h"
#include "document/Document.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImageRenderSource.h"

#include <algorithm>
#include <utility>

int ExportDecodeReduction(QSize picture, const CROPSCALE &crop, QSize out)
{
    return DecodeReduction(
        picture, [&crop](QSize size) { return CropScaleWindow(size.width(), size.height(), crop); }, QSizeF(out),
        DecodeFit::CutToWantedAspect);
}

// A window below one entry is raised to one, or Take would never start the entry it is asked for.
ExportPicturesAhead::ExportPicturesAhead(std::size_t count, std::function<Job(std::size_t)> prepare, int ahead)
    : m_count(count), m_prepare(std::move(prepare)), m_ahead(std::size_t(std::max(1, ahead)))
{
}

ExportPicturesAhead::~ExportPicturesAhead()
{
    // A promise's future does not block when destroyed, so the wait is explicit. Unlike get, wait
    // does not raise a job's exception.
    for (auto &[index, job] : m_running)
        if (job.valid())
            job.wait();
}

std::optional<ExportPicturesAhead::Bitmap> ExportPicturesAhead::Take(std::size_t i)
{
    // Entries passed over (a subject skipped) are waited for as they are dropped, so no job
    // outlives its entry.
    const auto passed = m_running.lower_bound(i);
    for (auto it = m_running.begin(); it != passed; ++it)
        if (it->second.valid())
            it->second.wait();
    m_running.erase(m_running.begin(), passed);
    m_next = std::max(m_next, i);
    // With a window of 3, a first Take(5) starts 5, 6 and 7, and Take(6) then starts only 8.
    while (m_next < m_count && m_next < i + m_ahead) {
        if (Job job = m_prepare(m_next)) {
            auto made = std::make_shared<std::promise<Bitmap>>();
            m_running.emplace(m_next, made->get_future());
            jvq::StartOnWorkerPool([made, job = std::move(job)]() mutable {
                try {
                    Bitmap bitmap = job();
                    job = nullptr; // what the job holds goes before its entry is taken
                    made->set_value(std::move(bitmap));
                } catch (...) {
                    job = nullptr;
                    made->set_exception(std::current_exception());
                }
            });
        }
        ++m_next;
    }
    const auto found = m_running.find(i);
    if (found == m_running.end())
        return std::nullopt;
    std::future<Bitmap> job = std::move(found->second);
    // Removed before get, which may throw, so no spent future stays in the map; taking the same
    // entry again gives nullopt.
    m_running.erase(found);
    return job.get();
}

ExportPicturesAhead::Job ExportPicturesAhead::TakeThenRender(std::size_t i, Job render)
{
    // The closure holds a plain pointer to this object, so it must not be called after the object
    // is gone.
    return [this, i, render = std::move(render), first = true]() mutable -> Bitmap {
        if (std::exchange(first, false))
            if (auto made = Take(i))
                return *made;
        return render();
    };
}

ExportPicturesAhead::Job ExportRenderJob(CTheDocument &doc, const QString &id, const CROPSCALE &crop, QSize out)
{
    auto source = std::make_shared<ImageRenderSource>(TakeImageRenderSource(doc, id));
    const CImagesList::IMAGE &image = source->image;
    // A turn by an angle, a chroma key's areas and sharpening work in pixels: at a reduced
    // size they would give another picture.
    if (image.rotation != 0 || image.GetChromaKey().enabled || source->correction.sharpen.on)
        out = QSize();
    return [source, crop, out]() -> ExportPicturesAhead::Bitmap {
        std::function<int(QSize)> reduction;
        if (!out.isEmpty())
            reduction = [&](QSize picture) { return ExportDecodeReduction(picture, crop, out); };
        // The source is given up to the render, so the job is good for one run.
        return RenderImageSource(std::move(*source), reduction);
    };
}
