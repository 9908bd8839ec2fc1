#pragma once
// The application options the image store reads: how stored bitmaps are reduced, the draft
// budget a new job starts with, and the folders searched for images' disk files. The program
// hands its own to every job it makes (RegisterImageOptions at start-up, kept by each job as
// its JobImageOptions part); a document may be given its own (CImageStore::SetOptions), which
// tests use. UI thread only.

#include "document/JobParts.h"

#include <QStringList>

#include <cstdint>
#include <memory>

class CTheDocument;

class IImageOptions
{
public:
    virtual ~IImageOptions() = default;
    /// On: the engine's quick resize reduces stored bitmaps; off: its smooth resample.
    virtual bool ResizeDraftOnly() = 0;
    /// The draft budget in bytes given to a new job.
    virtual std::uint32_t DefaultDraftSize() = 0;
    /// "Paths" > "Images", in the stored order; "@+" in an entry stands for the job's title.
    virtual QStringList ImageSearchPaths() = 0;
};

/// The program's options as one job holds them, made with the job; none (null) until the
/// program registers its own.
class JobImageOptions : public JobPartObject
{
public:
    explicit JobImageOptions(CTheDocument &doc, std::shared_ptr<IImageOptions> options = nullptr);
    JobImageOptions(const JobImageOptions &) = delete;
    JobImageOptions &operator=(const JobImageOptions &) = delete;

    /// The job's; throws std::logic_error when its table has no such part.
    static JobImageOptions &Of(CTheDocument &doc);

    /// The program's options, or null.
    const std::shared_ptr<IImageOptions> &Options() const { return m_options; }

private:
    std::shared_ptr<IImageOptions> m_options;
};

/// Every job made from now on reads these options (null: each store's own defaults).
void RegisterImageOptions(std::shared_ptr<IImageOptions> options);

/// Options kept as plain values (tests, tools).
class ImageOptionValues : public IImageOptions
{
public:
    bool ResizeDraftOnly() override { return resizeDraftOnly; }
    std::uint32_t DefaultDraftSize() override { return defaultDraftSize; }
    QStringList ImageSearchPaths() override { return searchPaths; }

    bool resizeDraftOnly = false;
    std::uint32_t defaultDraftSize = 524288;
    QStringList searchPaths;
};
