#include "images/ImageOptions.h"

#include "document/Document.h"

namespace {

// Every program that links the images can reach a job's options part; it holds none until
// the program registers its own.
const bool kImageOptionsPartRegistered = (RegisterJobPartObject<JobImageOptions>(), true);

} // namespace

JobImageOptions::JobImageOptions(CTheDocument &, std::shared_ptr<IImageOptions> options)
    : m_options(std::move(options))
{
}

JobImageOptions &JobImageOptions::Of(CTheDocument &doc)
{
    return doc.Part<JobImageOptions>();
}

void RegisterImageOptions(std::shared_ptr<IImageOptions> options)
{
    (void)kImageOptionsPartRegistered;
    RegisterJobPartObject(typeid(JobImageOptions), [options](CTheDocument &doc) -> std::unique_ptr<JobPartObject> {
        return std::make_unique<JobImageOptions>(doc, options);
    });
}
