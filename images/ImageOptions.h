#pragma once
// The application options the image store reads: how stored bitmaps are reduced, the draft
// budget a new job starts with, and the folders searched for images' disk files. The shell
// installs its own (InstallImageOptions) at start-up; a document may be given its own
// (CImageStore::SetOptions), which tests use. UI thread only.

#include <QStringList>

#include <cstdint>
#include <memory>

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

/// The shell's options for every document that has none of its own; null removes them.
void InstallImageOptions(std::shared_ptr<IImageOptions> options);
/// What InstallImageOptions installed, or null.
std::shared_ptr<IImageOptions> InstalledImageOptions();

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
