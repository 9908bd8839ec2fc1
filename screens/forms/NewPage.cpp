/*
 * Runs both creation commands as loops that alternate a first step with a shared templates step
 * until the latter returns NewPageNext. The steps are functions from NEW_PAGE_STEPS that edit
 * their arguments by reference, and the loops decide which edits are kept for the next round. Only
 * after its loop does a command add composites through JobComposites, select them in the list and
 * the frame, and write the copies choice back to PageDefaults for the next run.
 */
#include "screens/forms/NewPage.h"

#include "common/MyException.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "screens/forms/CompositeFormFrame.h"
#include "screens/forms/CompositeTemplatesDlg.h"
#include "screens/forms/CompositesListView.h"
#include "screens/forms/FolderSelectDlg.h"
#include "screens/forms/SubjectsIncludeDlg.h"

#include <limits>
#include <vector>

NEW_PAGE_STEPS NewPageScreenSteps(const FormsOption &filter)
{
    NEW_PAGE_STEPS s;
    s.subjects = [](CTheDocument &doc, QString &name, CItemsSet &items, QWidget *parent) {
        return RunSubjectsInclude(doc, name, items, true, parent) ? NewPageNext : NewPageCancel;
    };
    s.folders = [](CTheDocument &doc, NewPageFolderSet &folders, bool &copiesFromOrder, int &extraCopies,
                   QWidget *parent) {
        CCompositeFoldersSelectDlg dialog(doc, folders, copiesFromOrder, extraCopies, parent);
        if (dialog.exec() != QDialog::Accepted)
            return NewPageCancel;
        // The arguments are written only after the dialog is accepted, so a cancelled one leaves
        // the caller's values as they were.
        folders = dialog.Folders();
        copiesFromOrder = dialog.CopiesFromOrder();
        extraCopies = dialog.ExtraCopies();
        return NewPageNext;
    };
    // The filter is captured by value, so the returned steps do not depend on the caller's
    // FormsOption staying alive.
    s.templates = [filter](CTheDocument &doc, COMPOSITE_DESIGNS &designs, std::uint32_t &word, int &keepRotated,
                           QWidget *parent) { return RunTemplatesWizardStep(doc, designs, word, keepRotated, filter, parent); };
    return s;
}

namespace {

// What the templates step decides for every composite of one run.
struct NewPageTemplates
{
    COMPOSITE_DESIGNS designs;
    std::uint16_t word = 0;
};

// Returns copies of the page defaults. The wizard edits these copies, and the templates chosen in
// it are not written back to PageDefaults.
NewPageTemplates NewPageStartTemplates()
{
    // Read once when the command starts.
    return NewPageTemplates{PageDefaults().designs, PageDefaults().arrangement};
}

// Opens the templates step on the working values and takes back what it returns after
// Finish and Back: its designs, its word when not 0, and its keep-rotated choice as the
// designs' bit.
NewPageStepResult NewPageTemplatesStep(CTheDocument &doc, const NEW_PAGE_STEPS &steps, NewPageTemplates &working,
                                       QWidget *parent)
{
    // The step edits local copies, so a cancelled step leaves the working values untouched.
    COMPOSITE_DESIGNS designs = working.designs;
    std::uint32_t word = working.word;
    int keepRotated = (designs.options & COMPOSITE_DESIGNS::KeepRotatedWithRest) ? 1 : 0;
    const NewPageStepResult result = steps.templates(doc, designs, word, keepRotated, parent);
    if (result != NewPageNext && result != NewPageBack)
        return NewPageCancel;
    // The designs go in first because the keep-rotated value then overrides their bit: 1 sets it,
    // 0 clears it, and -1 leaves it as the returned designs have it.
    working.designs = designs;
    if (keepRotated == 1)
        working.designs.options |= COMPOSITE_DESIGNS::KeepRotatedWithRest;
    else if (keepRotated == 0)
        working.designs.options &= ~std::uint32_t(COMPOSITE_DESIGNS::KeepRotatedWithRest);
    // The test is on the low 16 bits: 0x10005 gives 5, while 0x10000 narrows to 0 and the earlier
    // word stays.
    if (std::uint16_t(word) != 0)
        working.word = std::uint16_t(word);
    return result;
}

// AddComposite must come first, as the key it returns is what the settings, designs and flags are
// stored under.
QString NewPageCreate(CTheDocument &doc, const QString &name, const CItemsSet &items, const NewPageTemplates &t)
{
    JobComposites &composites = JobComposites::Of(doc);
    const QString key = composites.AddComposite(name, QString(), items);
    // Always the page defaults' settings, never those of an earlier composite.
    composites.SetCompositeSettings(key, PageDefaults().settings);
    composites.SetCompositeDesigns(key, t.designs);
    composites.SetCompositeFlags(key, t.word);
    return key;
}

} // namespace

NewPageStepResult RunTemplatesWizardStep(CTheDocument &doc, COMPOSITE_DESIGNS &designs, std::uint32_t &word,
                                         int &keepRotated, const FormsOption &filter,
                                         QWidget *parent)
{
    CCompositeDesignsDlg dialog(doc, designs, word, keepRotated, true, filter, parent);
    const int result = dialog.exec();
    // Back is taken like an accepted dialog, so the template choices survive a return to the first
    // step.
    if (result != QDialog::Accepted && result != CCompositeDesignsDlg::IDBACK)
        return NewPageCancel;
    designs = dialog.Designs();
    word = dialog.Word();
    keepRotated = dialog.KeepRotated();
    return result == QDialog::Accepted ? NewPageNext : NewPageBack;
}

void RunNewPage(CCompositeFormFrame &frame, const NEW_PAGE_STEPS &steps)
{
    CTheDocument *doc = frame.GetDocument();
    // Only the steps this command uses are needed; it runs without a folders step.
    if (!doc || !steps.subjects || !steps.templates)
        return;
    QString name;
    CItemsSet items;
    items.copiesFromOrder = PageDefaults().copiesFromOrder;
    NewPageTemplates working = NewPageStartTemplates();
    for (bool subjectsStep = true;;) {
        if (subjectsStep) {
            QString stepName = name;
            CItemsSet stepItems = items;
            // This is the first step, so anything but Next ends the command, a Back result
            // included.
            if (steps.subjects(*doc, stepName, stepItems, &frame) != NewPageNext)
                return;
            name = stepName;
            items = stepItems;
            subjectsStep = false;
            continue;
        }
        const NewPageStepResult result = NewPageTemplatesStep(*doc, steps, working, &frame);
        if (result == NewPageCancel)
            return;
        if (result == NewPageNext)
            break;
        subjectsStep = true;
    }
    const QString key = NewPageCreate(*doc, name, items, working);
    if (CCompositeFormListView *list = frame.GetListView())
        list->SelectComposite(key);
    frame.SetSelection(ID_LIST(std::vector<QString>{key}));
    // Written last, so neither a cancelled wizard nor a failed creation changes the default.
    PageDefaults().copiesFromOrder = items.copiesFromOrder;
}

void RunNewPages(CCompositeFormFrame &frame, const NEW_PAGE_STEPS &steps)
{
    CTheDocument *doc = frame.GetDocument();
    if (!doc || !steps.folders || !steps.templates)
        return;
    NewPageFolderSet folders;
    bool copiesFromOrder = PageDefaults().copiesFromOrder;
    int extraCopies = 0;
    NewPageTemplates working = NewPageStartTemplates();
    for (bool foldersStep = true;;) {
        if (foldersStep) {
            // The step gets copies of all three values, and they replace the kept ones only on
            // Next.
            NewPageFolderSet stepFolders = folders;
            bool stepCopies = copiesFromOrder;
            int stepExtra = extraCopies;
            if (steps.folders(*doc, stepFolders, stepCopies, stepExtra, &frame) != NewPageNext)
                return;
            folders = std::move(stepFolders);
            copiesFromOrder = stepCopies;
            extraCopies = stepExtra;
            foldersStep = false;
            continue;
        }
        const NewPageStepResult result = NewPageTemplatesStep(*doc, steps, working, &frame);
        if (result == NewPageCancel)
            return;
        if (result == NewPageNext)
            break;
        foldersStep = true;
    }
    // The root entry "All" stands for no folder of its own.
    folders.erase(QString());
    // With the root as the only choice nothing is created, and the selection and the page defaults
    // stay as they are.
    if (folders.empty())
        return;
    // The copies are stored in 16 bits, where 65536 would turn into 0. The check comes before the
    // creation loop, so a bad value throws with no composite made.
    if (extraCopies < 0 || extraCopies > std::numeric_limits<std::uint16_t>::max())
        throw CMyException(E_INVALIDARG, "E_INVALIDARG", "NewPage", __LINE__);
    std::vector<QString> keys;
    // The set holds each folder once and yields them in ObjectIDLess order, which is therefore the
    // order of creation and of the keys selected below.
    for (const QString &folder : folders) {
        CItemsSet items;
        items.foldersIn.Add(folder);
        items.copiesFromOrder = copiesFromOrder;
        items.extraCopies = std::uint16_t(extraCopies);
        keys.push_back(NewPageCreate(*doc, doc->GetFolderName(folder), items, working));
    }
    const ID_LIST created(keys);
    if (CCompositeFormListView *list = frame.GetListView())
        list->SelectComposites(created);
    frame.SetSelection(created);
    PageDefaults().copiesFromOrder = copiesFromOrder;
}

void RunNewPageCommand(CCompositeFormFrame &frame, bool pages, const NEW_PAGE_STEPS &steps)
{
    if (pages)
        RunNewPages(frame, steps);
    else
        RunNewPage(frame, steps);
}
