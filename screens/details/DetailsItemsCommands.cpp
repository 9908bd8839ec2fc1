// The subjects table's commands and the writing of its edits into the job.
#include "screens/details/DetailsDataItemsPage.h"

#include "images/JobImageAdjustments.h"
#include "screens/details/DetailsCase.h"
#include "screens/details/DetailsPopulate.h"
#include "screens/details/DetailsRunGuard.h"
#include "screens/details/DetailsServices.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "orders/JobOrders.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>

#include <cmath>

namespace {

// Accepts both separators and cuts after the later one: for C:\jobs/a.jpg they stand at 2 and 7,
// so the result is a.jpg. A missing separator gives -1, and with neither present the whole text is
// returned. A path that ends in a separator gives an empty text.
QString DetailsLastPathPart(const QString &path)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? path : path.mid(slash + 1);
}

// Only an answer of Yes gives true; whatever else the box returns counts as a refusal.
bool AskDetailsQuestion(const QString &text, QWidget *parent)
{
    return ShowMessageBox(text, QString(), MB_YESNO | MB_ICONQUESTION, parent) == IDYES;
}

} // namespace

// A cell editor is a child of the table, so focus inside it also counts as the table's.
bool CDetailsDataItemsPage::TableHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && m_table && (focus == m_table || m_table->isAncestorOf(focus));
}

// Pairs each command with a check that sets its state. The checks also decide whether the frame
// runs the commands it offers to its panes, so a condition missing from a check is not made up for
// there.
void CDetailsDataItemsPage::RegisterCommands()
{
    // Wraps an action so that an exception from the job is reported to the user and does not
    // escape into Qt's event handling.
    auto guarded = [](std::function<void()> work) { return [work] { ReportExceptions(work); }; };
    auto selected = [this](CmdUI &ui) { ui.enabled = HasSelection(); };
    auto listingSelected = [this](CmdUI &ui) { ui.enabled = IsListing() && HasSelection(); };
    auto jobOpen = [this](CmdUI &ui) { ui.enabled = Doc() && Doc()->IsOpen(); };
    // listingSelected assigns ui.enabled outright, so it has to run first and further conditions
    // may only narrow the result. The checks built on jobOpen and withOrders below follow the same
    // order.
    auto withOrders = [listingSelected, this](CmdUI &ui) {
        listingSelected(ui);
        ui.enabled = ui.enabled && Doc();
    };

    OnCommand(ID_EDIT_SELECT_ALL, [this] { m_table->SelectAll(TRUE); }, [this](CmdUI &ui) { ui.enabled = IsListing(); });
    OnCommand(ID_EDIT_DELETE, guarded([this] {
                  // The frame offers Delete to the folder tree as well. Focus decides whether it
                  // is meant for the subjects, and it is tested here again as well as in the state
                  // check.
                  if (TableHasFocus())
                      DeleteSelected();
              }),
              [this](CmdUI &ui) { ui.enabled = TableHasFocus() && HasSelection(); });
    OnCommand(ID_DELETE_WITH_IMAGES, guarded([this] { DeleteSelectedWithImages(); }), selected);
    OnCommand(ID_DUPLICATE, guarded([this] { Duplicate(false); }), selected);
    OnCommand(ID_DUPLICATE_WITH_IMAGES, guarded([this] { Duplicate(true); }), selected);
    OnCommand(ID_SET_HOME_FOLDER, guarded([this] { SetHomeFolder(); }),
              [this](CmdUI &ui) { ui.enabled = m_choice == ListFolder && HasSelection(); });
    OnCommand(ID_RETOUCH, guarded([this] { ToggleRetouch(); }),
              [this](CmdUI &ui) { ui.enabled = Doc() && Doc()->IsOpen() && GetSelectedItemIds().size() == 1; });
    OnCommand(ID_POPULATE, guarded([this] { Populate(); }), jobOpen);
    OnCommand(ID_CHANGE_CASE, guarded([this] { ChangeCase(); }), jobOpen);
    OnCommand(ID_FROM_UNMATCHED_IMAGES, guarded([this] { CreateForUnmatchedImages(); }), [this, jobOpen](CmdUI &ui) {
        jobOpen(ui);
        const auto &exchange = m_view->Services().exchange;
        ui.enabled = ui.enabled && exchange && exchange->ServesSetupFromImages();
    });
    OnCommand(ID_ADD_ORDER, guarded([this] { AddOrder(); }), [this, withOrders](CmdUI &ui) {
        withOrders(ui);
        ui.enabled = ui.enabled && bool(m_view->Services().enterOrder);
    });
    OnCommand(ID_REMOVE_ORDER, guarded([this] { RemoveOrder(); }), withOrders);
    // This command and the next behave like a pair of radio buttons: both read the same flag of
    // the job, so with a document exactly one of them is checked.
    OnCommand(ID_ASSUME_PAID, guarded([this] { AssumePaid(true); }), [this](CmdUI &ui) {
        ui.enabled = Doc() != nullptr;
        ui.checked = Doc() && JobOrders::Of(*Doc()).IsPaymentAssumed();
    });
    OnCommand(ID_ASSUME_UNPAID, guarded([this] { AssumePaid(false); }), [this](CmdUI &ui) {
        ui.enabled = Doc() != nullptr;
        ui.checked = Doc() && !JobOrders::Of(*Doc()).IsPaymentAssumed();
    });
    OnCommand(ID_MARK_PAID, guarded([this] { MarkPaid(true); }), withOrders);
    OnCommand(ID_MARK_UNPAID, guarded([this] { MarkPaid(false); }), withOrders);
    OnCommand(ID_ENTER_COMMENT, guarded([this] { EnterComment(); }), [this](CmdUI &ui) {
        // The row has to hold a subject already. The empty line for a new subject has no item,
        // which leaves the command disabled there.
        const GRID_CELLID focus = m_table ? m_table->GetFocusCell() : GRID_CELLID();
        ui.enabled = IsListing() && m_colComment >= 0 && Doc() && focus.row >= 0
                     && !RowItem(focus.row).isEmpty();
    });
}

// What is deleted depends on the list. In the list of all subjects they leave the job; in a
// folder's list they only lose their membership of and relationship to that folder. Any other list
// does nothing.
void CDetailsDataItemsPage::DeleteSelected()
{
    const std::vector<QString> ids = GetSelectedItemIds();
    if (ids.empty() || !Doc())
        return;
    if (m_choice == ListAll) {
        if (!AskDetailsQuestion(QStringLiteral("Are you sure you want to delete these subjects?"), this))
            return;
        {
            // Raises m_selfChange while the page itself changes the job and lowers it on leaving
            // the block, also when RemoveItem throws. It sets the flag to false and not to its
            // earlier value, so two such blocks must not be nested.
            struct SelfChange {
                bool &flag;
                explicit SelfChange(bool &f) : flag(f) { flag = true; }
                ~SelfChange() { flag = false; }
            } self(m_selfChange);
            for (const QString &id : ids)
                Doc()->RemoveItem(id);
        }
        // The rows go only after the job has been changed. The ids were taken from the selection
        // at the start, so the selection has to stay untouched until here.
        RemoveSelectedRows();
    } else if (m_choice == ListFolder) {
        if (!AskDetailsQuestion(QStringLiteral("Are you sure you want to remove these subjects from the folder?"), this))
            return;
        for (const QString &id : ids) {
            Doc()->RemoveItemFromFolder(id, m_folder);
            Doc()->RemoveItemRelationship(id, m_folder);
        }
        RemoveSelectedRows();
    }
}

// Unlike DeleteSelected, this does not look at which list is shown: the subjects leave the job,
// with their images, even when started from a folder's list.
void CDetailsDataItemsPage::DeleteSelectedWithImages()
{
    const std::vector<QString> ids = GetSelectedItemIds();
    if (ids.empty() || !Doc())
        return;
    if (!AskDetailsQuestion(QStringLiteral("Are you sure you want to delete these subjects?"), this))
        return;
    {
        struct SelfChange {
            bool &flag;
            explicit SelfChange(bool &f) : flag(f) { flag = true; }
            ~SelfChange() { flag = false; }
        } self(m_selfChange);
        for (const QString &id : ids) {
            // The ids are copied into a vector of their own, so undoing matches and removing
            // images inside the loop cannot disturb the iteration.
            for (const QString &image : std::vector<QString>(Doc()->GetItemImageIds(id).Items())) {
                // The match row is found through the image, so this has to happen before the image
                // is removed. The subject itself goes last, because its image list is read from
                // the job by its id.
                const QString row = Doc()->GetMatchIdForImage(image);
                if (!row.isEmpty()) {
                    Doc()->Unmatch(row);
                    Doc()->RemoveMatchIfBlank(row);
                }
                JobImageOperations::Of(*Doc()).RemoveImageAndCompact(image);
            }
            Doc()->RemoveItem(id);
        }
    }
    RemoveSelectedRows();
}

// Makes one new subject for each selected one, with the same home folder and field values. With
// images, each image is duplicated too, matched to the copy, and given the poses of its source.
void CDetailsDataItemsPage::Duplicate(bool withImages)
{
    const std::vector<QString> sources = GetSelectedItemIds();
    if (sources.empty() || !Doc())
        return;
    std::vector<QString> copies;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const BOOL redraw = m_table->SetRedraw(FALSE);
        // Puts back the table's former redraw setting and the cursor on each way out of the block,
        // including an exception. The selection and the sort below still run with redraw off, so
        // the table is painted once, in its final order.
        struct Restore {
            CTableCtl *table;
            BOOL redraw;
            ~Restore()
            {
                table->SetRedraw(redraw, TRUE);
                table->viewport()->update();
                QApplication::restoreOverrideCursor();
            }
        } restore{m_table, redraw};
        for (const QString &source : sources) {
            const QString copy = Doc()->AddItem(Doc()->GetItemHomeFolder(source), QString(), Doc()->ItemValues(source));
            copies.push_back(copy);
            if (!withImages)
                continue;
            const CTheDocument::ITEM_IMAGE_STATS stats = Doc()->GetItemImageStats(source);
            // Noted before the loop so that the duplicate of the primary image can be marked as
            // the copy's own primary.
            const QString primary = stats.hasPrimary ? Doc()->GetItemPrimaryImage(source) : QString();
            for (const QString &image : std::vector<QString>(Doc()->GetItemImageIds(source).Items())) {
                const QString duplicate = JobImageOperations::Of(*Doc()).DuplicateImage(image, false);
                // An image that could not be duplicated is skipped; the copy of the subject stays,
                // with the images that worked.
                if (duplicate.isEmpty())
                    continue;
                const QString row = Doc()->GetMatchIdForImage(duplicate);
                if (!row.isEmpty()) {
                    Doc()->MatchWithSubject(row, copy);
                    if (image == primary)
                        Doc()->SetMatchPrimary(row, true);
                }
                for (const QString &pose : JobImageLinks::Of(*Doc()).GetImagePoses(image))
                    JobImageLinks::Of(*Doc()).AddImagePose(duplicate, pose);
            }
            const int sourceRow = FindItemRow(source);
            if (sourceRow >= 0)
                UpdateImageCell(sourceRow);
        }
        SelectItemRows(copies);
        SortRows();
    }
}

void CDetailsDataItemsPage::SetHomeFolder()
{
    if (m_choice != ListFolder || !Doc())
        return;
    for (const QString &id : GetSelectedItemIds()) {
        // A subject may hang on the folder by a relationship instead of membership. That link is
        // replaced by plain membership first, so the folder about to become the home really
        // contains the subject.
        if (Doc()->HasItemRelationship(id, m_folder)) {
            Doc()->RemoveItemRelationship(id, m_folder);
            Doc()->AddItemToFolder(id, m_folder);
        }
        Doc()->SetItemHomeFolder(id, m_folder);
    }
}

// Each subject flips its own flag, so a mixed selection would stay mixed. The command is enabled
// only for a single selected subject.
void CDetailsDataItemsPage::ToggleRetouch()
{
    for (const QString &id : GetSelectedItemIds())
        Doc()->SetItemRetouch(id, !Doc()->GetItemRetouch(id));
}

void CDetailsDataItemsPage::Populate()
{
    CDetailsPopulateDlg dialog(*Doc(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The settings are read after the dialog has been accepted, not taken from the dialog object.
    // The table's current sort order is passed along, so the run can follow the order the user
    // sees.
    RunDetailsPopulate(*Doc(), GetSortOrder(), GetDetailsPopulateSettings(), MakeDetailsRandomSource());
}

void CDetailsDataItemsPage::ChangeCase()
{
    CDetailsChangeCaseDlg dialog(*Doc(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    RunDetailsChangeCase(*Doc(), GetChangeCaseSettings());
}

// Asks for settings, then adds a subject to m_folder for each image that has none yet and matches
// the two. The image's number, tag and file name can be written into fields chosen in the
// settings.
void CDetailsDataItemsPage::CreateForUnmatchedImages()
{
    const std::shared_ptr<IDetailsExchange> exchange = m_view->Services().exchange;
    if (!exchange || !Doc())
        return;
    DETAILS_FROM_IMAGES settings;
    QWidget *mainWindow = window();
    if (!exchange->SetupFromImages(*Doc(), mainWindow, settings))
        return;
    mainWindow->repaint();
    const CDetailsFields fields = Doc()->GetItemFields();
    // An option that is off, or that names a field the job does not have, gives an empty id, and
    // the loop below then leaves that value out.
    auto fieldId = [&fields](bool use, const QString &name) {
        return use && fields.HasName(name) ? fields.GetByName(name).id : QString();
    };
    const QString numberField = fieldId(settings.useImageNo, settings.imageNoField);
    const QString tagField = fieldId(settings.useImageTag, settings.imageTagField);
    const QString fileField = fieldId(settings.useImageFilename, settings.imageFilenameField);
    {
        CDetailsRunGuard guard(*Doc(), {true, mainWindow, nullptr});
        const std::int32_t count = JobImageOperations::Of(*Doc()).GetImageCount();
        // Width for zero-padded image numbers: log2 times log10(2) is log10, and its whole part
        // plus one is the digit count. For 250 images, 7.97 * 0.301 = 2.4 gives 3 digits, so image
        // 7 is written 007. A count of zero is kept away from the logarithm and gives 1.
        const int digits = count > 0 ? int(std::log2(double(count)) * 0.30102999566398119523) + 1 : 1;
        for (const QString &row : std::vector<QString>(Doc()->GetMatchIds().Items())) {
            DetailsPumpMessages();
            // Skips rows without an image and rows that already have a subject, so a second run
            // adds nothing for images matched by the first. Images switched off are passed over as
            // well.
            if (!Doc()->MatchHasImage(row) || Doc()->IsMatched(row))
                continue;
            const QString image = Doc()->GetMatchImageId(row);
            if (image.isEmpty() || JobImageAdjustments::Of(*Doc()).IsImageOff(image))
                continue;
            CDetailsValues values;
            if (!numberField.isEmpty())
                values.SetValue(numberField,
                                Variant(QStringLiteral("%1").arg(JobImageAdjustments::Of(*Doc()).GetImageNumber(image),
                                                                 digits, 10, QLatin1Char('0'))));
            if (!tagField.isEmpty())
                values.SetValue(tagField, Variant(JobImageAdjustments::Of(*Doc()).GetImageDisplayName(image, false)));
            if (!fileField.isEmpty())
                values.SetValue(fileField, Variant(DetailsLastPathPart(
                                               JobImageAdjustments::Of(*Doc()).GetImageDisplayName(image, true))));
            const QString item = Doc()->AddItem(m_folder, QString(), values);
            Doc()->MatchWithSubject(row, item);
        }
    }
    // The table is refilled once, after the run guard's block has ended, and not for each new
    // subject.
    Rebuild();
}

void CDetailsDataItemsPage::AddOrder()
{
    const DetailsOrderEntry enterOrder = m_view->Services().enterOrder;
    if (!enterOrder || !Doc())
        return;
    JobOrders &orders = JobOrders::Of(*Doc());
    QString text;
    // The text is asked for once and then applied to each selected subject. The first argument
    // tells the entry whether the job has any packages, and a false result leaves the orders as
    // they are.
    if (!enterOrder(orders.GetPackages().BeginPackages().IsValid(), this, text))
        return;
    for (const QString &id : GetSelectedItemIds()) {
        orders.AppendOrderText(id, text);
        const int row = FindItemRow(id);
        UpdateOrderCell(row);
        UpdateCostPaidCell(row);
    }
}

void CDetailsDataItemsPage::RemoveOrder()
{
    if (!Doc())
        return;
    JobOrders &orders = JobOrders::Of(*Doc());
    for (const QString &id : GetSelectedItemIds()) {
        orders.RemoveOrder(id);
        const int row = FindItemRow(id);
        UpdateOrderCell(row);
        UpdateCostPaidCell(row);
    }
}

void CDetailsDataItemsPage::AssumePaid(bool paid)
{
    if (!Doc())
        return;
    JobOrders &orders = JobOrders::Of(*Doc());
    // Choosing the option that is already in force writes nothing to the job.
    if (orders.IsPaymentAssumed() != paid)
        orders.SetPaymentAssumed(paid);
}

void CDetailsDataItemsPage::MarkPaid(bool paid)
{
    const std::vector<QString> ids = GetSelectedItemIds();
    if (!Doc() || ids.empty())
        return;
    JobOrders &orders = JobOrders::Of(*Doc());
    // All subjects are stored before the first cell is refreshed, so the cells are updated from a
    // finished state.
    for (const QString &id : ids)
        orders.SetPaid(id, paid);
    for (const QString &id : ids)
        UpdateCostPaidCell(FindItemRow(id));
}

// Only moves to the comment column of the focused row and opens its editor. The text is stored by
// OnEditEnd when that editor closes.
void CDetailsDataItemsPage::EnterComment()
{
    const GRID_CELLID focus = m_table->GetFocusCell();
    if (m_colComment < 0 || focus.row < 0 || RowItem(focus.row).isEmpty())
        return;
    m_table->SetCurrentRow(focus.row, true);
    m_table->SetFocusCell(focus.row, m_colComment);
    m_table->EditFocusCell();
}

// ---- editing -----------------------------------------------------------------------------------------

void CDetailsDataItemsPage::OnEditEnd(int row, int col)
{
    // An unchanged cell ends here, before EnsureRowItem, so opening and leaving an editor on the
    // new-subject line does not create a subject.
    if (!Doc() || !m_table->GetModified(row, col))
        return;
    const QString item = EnsureRowItem(row);
    if (col == m_colLabel) {
        const QString text = m_table->GetItemText(row, col);
        // With relation 3 the label column stands for the subject's relationship to the shown
        // folder, so the text is stored there and the subject's own label stays as it is.
        if (GetFolderRelation(item) == 3)
            Doc()->SetItemRelationship(item, m_folder, text);
        else
            Doc()->SetItemLabel(item, text);
        UpdateLabelCell(row);
    } else if (col == m_colCost) {
        const Variant value = m_table->GetItemValue(row, col);
        // A boolean cell is taken as it is. For other types any text at all means paid, so typing
        // x marks the subject paid and emptying the cell marks it unpaid.
        JobOrders::Of(*Doc()).SetPaid(item, value.Type() == VT_BOOL ? value.boolVal() != 0
                                                                    : !VariantToText(value).isEmpty());
    } else if (col == m_colComment) {
        JobOrders::Of(*Doc()).SetPaymentComment(item, m_table->GetItemText(row, col));
    } else {
        StoreCellValue(row, col);
    }
    // Cleared only after the value is stored, because StoreCellValue ignores a cell that is not
    // marked as modified. If storing throws, the mark stays.
    m_table->SetModified(FALSE, row, col);
}

// Returns the row's subject, creating it when the row is still the empty line. Callers must have
// checked Doc() first. The m_selfChange flag stays raised to the end of the method, so it also
// covers the cell updates that follow AddItem.
QString CDetailsDataItemsPage::EnsureRowItem(int row)
{
    QString item = RowItem(row);
    if (!item.isEmpty())
        return item;
    struct SelfChange {
        bool &flag;
        explicit SelfChange(bool &f) : flag(f) { flag = true; }
        ~SelfChange() { flag = false; }
    } self(m_selfChange);
    item = Doc()->AddItem(m_choice == ListFolder ? m_folder : QString(), QString(), CDetailsValues());
    m_table->SetRowValue(row, Variant(item));
    UpdateFolderCell(row);
    UpdateImageCell(row);
    m_table->SetItemValue(row, 0, Variant(std::int32_t(row)));
    // The table's own sizing of column 0, without filling every row to measure it.
    WidenNumberColumn();
    // A valid index must learn about the new subject at once, or a lookup would miss it. An index
    // already marked invalid is left alone.
    if (m_rowIndexValid)
        m_rowIndex[item] = row;
    return item;
}

void CDetailsDataItemsPage::StoreCellValue(int row, int col)
{
    // Field columns run from m_colFirstField up to, but not including, m_colLabel: with 3 and 8
    // these are columns 3 to 7. Each holds its field's id as the column value.
    if (!m_table->GetModified(row, col) || col < m_colFirstField || col >= m_colLabel)
        return;
    const QString item = RowItem(row);
    const QString field = VariantToText(m_table->GetColumnValue(col));
    Variant value = m_table->GetItemValue(row, col);
    // An emptied cell is stored as an empty variant and not as a text of length zero.
    if (value.Type() == VT_BSTR && VariantToText(value).isEmpty())
        value = Variant();
    Doc()->SetItemValue(item, field, value);
}

// Takes over editing for graphic fields only: a chooser opens in place of typing. The cell's value
// holds the name under which the graphic is kept, while its text shows something derived from the
// chosen path.
void CDetailsDataItemsPage::OnEditBegin(int row, int col)
{
    if (col < m_colFirstField || col >= m_colLabel)
        return;
    const QString fieldId = VariantToText(m_table->GetColumnValue(col));
    if (!m_fields.HasId(fieldId) || m_fields.GetById(fieldId).type != DetailFieldGraphic)
        return;
    const std::shared_ptr<IDetailsGraphics> graphics = m_view->Services().graphics;
    if (!graphics || !Doc())
        return;
    CTheDocument &doc = *Doc();
    const QString name = VariantToText(m_table->GetItemValue(row, col));
    const GRAPHIC_IMAGES current = graphics->LoadGraphic(doc, name);
    QWidget *focus = QApplication::focusWidget();
    IDetailsGraphics::Choice choice;
    const bool ok = graphics->ChooseGraphic(doc, current, this, choice);
    // Focus returns to where it was before the chooser, on cancel as well, which is why this
    // stands before the test of ok.
    if (focus)
        focus->setFocus();
    if (!ok)
        return;
    repaint();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct CursorBack {
        ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    if (choice.empty) {
        if (!name.isEmpty()) {
            graphics->RemoveGraphic(doc, name);
            m_table->SetItemValue(row, col, Variant());
            m_table->SetItemText(row, col, QString());
            // Marked as modified by hand, since no typing took place and StoreCellValue would
            // otherwise skip the cell.
            m_table->SetModified(TRUE, row, col);
            StoreCellValue(row, col);
        }
    } else {
        if (!name.isEmpty()) {
            // An existing graphic is replaced under its old name. The field's value therefore does
            // not change and needs no storing.
            graphics->UpdateGraphic(doc, name, choice.images, choice.path);
        } else {
            // On the new-subject line the graphic needs its subject first, as typing does;
            // the table then opens a new line below it as after a typed value.
            const bool newLine = RowItem(row).isEmpty();
            EnsureRowItem(row);
            if (newLine && m_table->GetNewRowMode() && row == m_table->GetRowCount(TRUE) - 1)
                m_table->SetRowCount(m_table->GetRowCount(TRUE));
            const QString fresh = NewObjectIDText();
            // The graphic is saved under its new name before the cell and the job refer to that
            // name.
            graphics->UpdateGraphic(doc, fresh, choice.images, choice.path);
            m_table->SetItemValue(row, col, Variant(fresh));
            m_table->SetModified(TRUE, row, col);
            StoreCellValue(row, col);
        }
        m_table->SetItemText(row, col, GraphicDisplayText(choice.path));
    }
    m_table->SetModified(FALSE, row, col);
    m_table->viewport()->update();
}
