/*
 * Builds a job, lets the caller install parts, then runs New.
 */
#include "document/WindowJob.h"

std::shared_ptr<WindowJob> NewWindowJob(const std::function<void(CTheDocument &)> &parts)
{
    auto job = std::make_shared<WindowJob>();
    if (parts)
        parts(job->doc);
    job->doc.NewFile();
    return job;
}
