#pragma once
// The services the application object hands to what it builds itself: the main window, the
// job's application (what the job document asks of the program) and the Options sheet. They
// are ProgramServices::application in the program, given to CTamonEXE in its Environment; a
// test gives its own, or none. UI thread only.

#include "orders/Packages.h"

#include <functional>

class CAspectRatios;
class QWidget;

/// The aspect-ratio and head-guide dialog as the job's "Aspect Ratio & Head Guides", the
/// Options' default and the workspaces' "Set" run it: true on OK, the settings then hold the
/// edits. hideHeadGuideGroup hides the group of the head guide's general display settings.
using AspectRatiosEditor = std::function<bool(CAspectRatios &settings, bool hideHeadGuideGroup, QWidget *parent)>;

/// The template catalogues' full re-read of the default template folders (which re-reads
/// nothing while a workspace's folders are in use).
using TemplateFoldersRescan = std::function<void()>;

struct ApplicationServices
{
    /// The aspect-ratio dialog; without it the job's command answers Cancel and the buttons
    /// that open it are off.
    AspectRatiosEditor aspectRatios;
    /// The packages dialog, for File > "P&ackages ..." on the job's price list and the Options'
    /// default packages; without it those are off.
    PackagesEditor packages;
    /// Run by the Options sheet when its OK changed the template search paths; without it the
    /// catalogues keep what they hold until the job's template folders are chosen again.
    TemplateFoldersRescan rescanTemplateFolders;
};
