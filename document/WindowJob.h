#pragma once
// A new untitled job for the windows the window registry opens (platform/ui/WindowRegistry.h):
// the dialogs that work on a job get one made by the program's own New.
#include "document/Document.h"
#include "document/JobApplication.h"

#include <functional>
#include <memory>

struct WindowJob {
    HeadlessJobApplication app;
    CTheDocument doc{&app};
};

/// `parts` installs the job parts the window needs before New runs.
std::shared_ptr<WindowJob> NewWindowJob(const std::function<void(CTheDocument &)> &parts = {});
