/*
 * Fills a three-column grid with the detail fields of the job or of one folder, and writes edited
 * cells back to the document. m_mode and m_folder record whose values are on show; Refresh,
 * StoreRowValue and OnEvent work from them. Create builds the grid and attaches to the document,
 * so it has to run before the methods that show or clear rows, which use m_grid unchecked. Data
 * then flows from the document through ShowDetails into rows, and back through the grid's
 * notifications to StoreRowValue or, for graphics, OnEditBegin.
 */
#include "screens/details/OtherDetailsView.h"

#include "screens/details/DetailsMetrics.h"
#include "screens/details/DetailsServices.h"
#include "common/MyException.h"
#include "common/ObjectID.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/details/DetailsEvents.h"

#include <QApplication>
#include <QResizeEvent>

#include <cmath>

COtherDetailsView::COtherDetailsView(CTheDocument *doc, std::shared_ptr<IDetailsGraphics> graphics, QWidget *parent)
    : QWidget(parent), m_doc(doc), m_graphics(std::move(graphics))
{
    setObjectName(QStringLiteral("COtherDetailsView"));
}

COtherDetailsView::~COtherDetailsView()
{
    // Both callbacks into this object are cut before its members go. The grid is a child widget
    // that QWidget's destructor deletes later, so a handler still holding this could otherwise run
    // on a half-destroyed view.
    if (m_doc)
        m_doc->Detach(this);
    if (m_grid)
        m_grid->SetNotifyHandler({});
}

bool COtherDetailsView::Create()
{
    const ui::DialogBaseUnits units = DetailsBaseUnits();
    m_grid = new CGridCtrl(this);
    m_grid->Create(QRect(), this, IDC_GRID);
    m_grid->setObjectName(QString::number(IDC_GRID));
    m_grid->SetGridFont(DetailsGridFont(7.2));
    m_grid->SetEditable(TRUE);
    m_grid->SetListMode(TRUE);
    m_grid->SetSingleSelection(TRUE);
    m_grid->SetHeadingClicks(FALSE);
    m_grid->SetColumnResize(TRUE);
    m_grid->SetColumnCount(3);
    m_grid->SetFixedRowCount(1);
    m_grid->SetFixedColumnCount(1);
    // Sizes scale with the dialog units in integer steps: cy 16 gives a heading row of 16 * 9 / 8
    // = 18, and cx 7 gives a first column of trunc(13.125) = 13.
    m_grid->SetRowHeight(0, units.cy * 9 / 8);
    m_grid->SetColumnWidth(0, int(std::trunc(units.cx * 7.5 / 4)));
    m_grid->SetColumnWidth(1, units.cx * 32 / 4);
    for (int col = 1; col <= 2; ++col) {
        GRIDITEM item;
        item.row = 0;
        item.col = col;
        item.mask = GRID_MASK_TEXT | GRID_MASK_FORMAT;
        item.text = col == 1 ? QStringLiteral("Field") : QStringLiteral("Value");
        item.textIsNull = 0;
        item.format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
        m_grid->SetItem(&item);
    }
    m_grid->AutoSizeColumn(2);
    m_grid->SetFillColumn(2);
    m_grid->SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
        auto *notify = static_cast<GRIDNOTIFY *>(record);
        // An edit that left the cell unmodified writes nothing. Clearing the mark after the store
        // keeps the next edit of this cell from being taken as changed on the strength of this
        // one.
        if (code == GRIDN_ENDEDIT && m_grid->GetModified(notify->row, notify->col)) {
            ReportExceptions([&] { StoreRowValue(notify->row); });
            m_grid->SetModified(FALSE, notify->row, notify->col);
        } else if (code == GRIDN_BEGINEDIT) {
            ReportExceptions([&] { OnEditBegin(notify->row, notify->col); });
        }
        return 0;
    });
    if (m_doc)
        m_doc->Attach(this);
    // The mode is still ModeNothing on a first call, so this adds no rows, and the grid stays
    // disabled until ShowDetails enables it.
    Refresh();
    m_grid->setEnabled(false);
    return true;
}

void COtherDetailsView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_grid)
        m_grid->setGeometry(rect());
}

void COtherDetailsView::ShowFileDetails()
{
    m_mode = ModeFile;
    m_folder.clear();
    ShowDetails(m_doc->GetFileFields(), m_doc->GetFileValues());
}

void COtherDetailsView::ShowFolderDetails(const QString &folder)
{
    m_mode = ModeFolder;
    m_folder = folder;
    // When Refresh calls this, folder is a reference to m_folder itself; the assignment above is
    // then a harmless self-assignment and the id stays valid here.
    ShowDetails(m_doc->GetFolderFields(), m_doc->GetFolderValues(folder));
}

void COtherDetailsView::Clear()
{
    m_mode = ModeNothing;
    m_folder.clear();
    m_grid->DeleteNonFixedRows();
    m_grid->setEnabled(false);
    m_grid->viewport()->update();
}

void COtherDetailsView::Refresh()
{
    if (m_mode == ModeFile)
        ShowFileDetails();
    else if (m_mode == ModeFolder)
        ShowFolderDetails(m_folder);
}

// Rebuilds the rows in field order, so that grid row i + 1 stands for field i below the one fixed
// row. StoreRowValue and OnEditBegin count on that match when they look up row - 1.
void COtherDetailsView::ShowDetails(const CDetailsFields &fields, const CDetailsValues &values)
{
    // Redrawing is held back while rows are replaced, and the earlier setting is put back at the
    // end instead of being forced on.
    const BOOL redraw = m_grid->SetRedraw(FALSE);
    m_grid->DeleteNonFixedRows();
    m_fields = fields;
    for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
        const CDetailsFields::FIELD &field = fields.GetAt(i);
        const int row = m_grid->InsertRow(field.name);
        m_grid->SetItemText(row, 1, field.name);
        m_grid->SetItemReadOnly(row, 1, true);
        m_grid->SetItemNoHighlight(row, 1, true);
        m_grid->SetItemBkColour(row, 1, RGB(224, 224, 224));
        int type = 2;
        switch (field.type) {
        case DetailFieldInteger: type = 3; break;
        case DetailFieldReal: type = 4; break;
        case DetailFieldDate: type = 5; break;
        case DetailFieldCurrency: type = 6; break;
        case DetailFieldYesNo: type = 7; break;
        case DetailFieldGraphic: type = 8; break;
        default: break;
        }
        m_grid->SetItemType(row, 2, type);
        m_grid->SetItemValue(row, 2, values.GetValue(field.id));
        if (field.type == DetailFieldGraphic) {
            m_grid->SetItemBkColour(row, 2, RGB(128, 128, 128));
            m_grid->SetItemFgColour(row, 2, RGB(255, 255, 255));
            // A graphic cell carries two things: its value is the graphic's name, which
            // OnEditBegin reads back, and its text is the file to display. The text is therefore
            // set after the value.
            const QString name = VariantToText(values.GetValue(field.id));
            QString text;
            if (!name.isEmpty()) {
                text = GraphicDisplayText(m_graphics ? m_graphics->GetGraphicFileName(*m_doc, name) : QString());
            }
            m_grid->SetItemText(row, 2, text);
        }
    }
    m_grid->setEnabled(true);
    m_grid->SetRedraw(redraw, TRUE);
    m_grid->viewport()->update();
}

// Writes one row to the job or folder on show. Row 3 maps to field index 2; the heading row, rows
// past the last field and a cleared view are ignored.
void COtherDetailsView::StoreRowValue(int row)
{
    if (row <= 0 || row - 1 >= m_fields.GetCount() || m_mode == ModeNothing)
        return;
    const CDetailsFields::FIELD &field = m_fields.GetAt(row - 1);
    // The whole set is fetched, changed in one field and handed back, so the other fields keep
    // their values.
    CDetailsValues values = m_mode == ModeFile ? m_doc->GetFileValues() : m_doc->GetFolderValues(m_folder);
    const Variant value = m_grid->GetItemValue(row, 2);
    // An empty variant or an empty string removes the field's entry instead of storing a blank.
    if (!value.IsEmpty() && !(value.Type() == VT_BSTR && VariantToText(value).isEmpty()))
        values.SetValue(field.id, value);
    else
        values.RemoveValue(field.id);
    if (m_mode == ModeFile)
        m_doc->SetFileValues(values);
    else
        m_doc->SetFolderValues(m_folder, values);
}

void COtherDetailsView::OnEditBegin(int row, int col)
{
    if (row <= 0 || row - 1 >= m_fields.GetCount() || m_fields.GetAt(row - 1).type != DetailFieldGraphic)
        return;
    // This local share keeps the graphics object alive while the dialog runs, whatever happens to
    // the view's own pointer.
    const std::shared_ptr<IDetailsGraphics> graphics = m_graphics;
    if (!graphics || !m_doc)
        return;
    const QString name = VariantToText(m_grid->GetItemValue(row, 2));
    QWidget *focus = QApplication::focusWidget();
    IDetailsGraphics::Choice choice;
    const bool ok = graphics->ChooseGraphic(*m_doc, graphics->LoadGraphic(*m_doc, name), this, choice);
    if (focus)
        focus->setFocus();
    if (!ok)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every way out below, including the early returns and
    // exceptions.
    struct CursorBack {
        ~CursorBack() { QApplication::restoreOverrideCursor(); }
    } cursorBack;
    if (choice.empty) {
        // Choosing nothing where nothing was set leaves the document untouched.
        if (name.isEmpty())
            return;
        graphics->RemoveGraphic(*m_doc, name);
        m_grid->SetItemValue(row, 2, Variant());
        m_grid->SetItemText(row, 2, QString());
        StoreRowValue(row);
        return;
    }
    if (!name.isEmpty()) {
        // A replaced picture keeps its name, so the stored field value still fits and no
        // StoreRowValue is needed.
        graphics->UpdateGraphic(*m_doc, name, choice.images, choice.path);
    } else {
        // A first picture gets a new id. It is filed under that id before the field value refers
        // to it.
        const QString fresh = NewObjectIDText();
        graphics->UpdateGraphic(*m_doc, fresh, choice.images, choice.path);
        m_grid->SetItemValue(row, 2, Variant(fresh));
        StoreRowValue(row);
    }
    m_grid->SetItemText(row, 2, GraphicDisplayText(choice.path));
}

int32_t COtherDetailsView::OnEvent(EventSource *, Event *event)
{
    if (!m_grid)
        return 0;
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        ShowFileDetails();
    } else if (IsEventOf<FileClosingEvent>(event)) {
        Clear();
    } else if (IsEventOf<FileFreezeEvent>(event) || IsEventOf<PrePrintEvent>(event)) {
        if (m_grid->IsEditing())
            m_grid->EndEditing();
    } else if (IsEventOf<DetailFieldsChangedEvent>(event) || IsEventOf<FolderMultipleEndEvent>(event)) {
        Refresh();
    } else if (auto *removed = EventAs<RemoveFolderEvent>(event)) {
        // Removing some other folder leaves the grid as it is.
        if (m_mode == ModeFolder && removed->id == m_folder)
            Clear();
    }
    return 0;
}
