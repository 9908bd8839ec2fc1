#pragma once
// New page and New pages: the two creation commands of the Form pages mode, each a two-step
// wizard of modal dialogs. New page names one composite and chooses its subjects, then its
// templates; New pages chooses folders (one composite each, named after the folder), then
// the templates they all share. Both start from the page defaults; "< &Back" on the
// templates step reopens the first step with what was chosen; nothing changes in the job
// before Finish. The templates step's arrangement word and keep-rotated choice reach the
// new composites.
//
// The steps are handed in as NEW_PAGE_STEPS, so a test can script them. Nothing here
// catches exceptions: a failure while creating ends the command, and the composites made
// before it stay. UI thread only.

#include "common/ObjectID.h"
#include "composite/CompositeRecords.h"
#include "screens/forms/FormsOptions.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <set>

class CCompositeFormFrame;
class CItemsSet;
class CTheDocument;
class QWidget;

using NewPageFolderSet = std::set<QString, ObjectIDLess>;

/// How a wizard step ended.
enum NewPageStepResult : int { NewPageCancel = 0, NewPageNext = 1, NewPageBack = 100 };

struct NEW_PAGE_STEPS
{
    /// Subjects to include as the first step ("Next >"): edits the name and the items set.
    std::function<NewPageStepResult(CTheDocument &doc, QString &name, CItemsSet &items, QWidget *parent)> subjects;
    /// Folders to create pages for: edits the folder set and the two copy values.
    std::function<NewPageStepResult(CTheDocument &doc, NewPageFolderSet &folders, bool &copiesFromOrder,
                                    int &extraCopies, QWidget *parent)>
        folders;
    /// The templates step ("Finish", "< &Back"): edits the designs, the word and the
    /// keep-rotated value (-1 not set, 0, 1); the values count after Finish and Back.
    std::function<NewPageStepResult(CTheDocument &doc, COMPOSITE_DESIGNS &designs, std::uint32_t &word,
                                    int &keepRotated, QWidget *parent)>
        templates;

    bool Complete() const { return subjects && folders && templates; }
};

/// The steps as the program runs them: the screen's own dialogs; the templates dialog keeps
/// its "FilterTemplates" setting through `filter`.
NEW_PAGE_STEPS NewPageScreenSteps(const FormsOption &filter);

/// The templates step as the program runs it: the templates dialog as a wizard step.
NewPageStepResult RunTemplatesWizardStep(CTheDocument &doc, COMPOSITE_DESIGNS &designs, std::uint32_t &word,
                                         int &keepRotated, const FormsOption &filter,
                                         QWidget *parent);

/// New page (34101) with the steps given.
void RunNewPage(CCompositeFormFrame &frame, const NEW_PAGE_STEPS &steps);
/// New pages (34108) with the steps given.
void RunNewPages(CCompositeFormFrame &frame, const NEW_PAGE_STEPS &steps);
/// The frame's hook: New pages when `pages`, else New page.
void RunNewPageCommand(CCompositeFormFrame &frame, bool pages, const NEW_PAGE_STEPS &steps);
