#include "screens/images/ImageFindDlg.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/MatchEvents.h"
#include "document/details/DetailsEvents.h"
#include "images/ImageLinkEvents.h"
#include "platform/text/CodePage.h"
#include "platform/ui/DialogLayout.h"
#include "shell/ShellEvents.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

int g_scanBeepDelay = 200;

} // namespace

void CImageFindDlg::SetScanBeepDelay(int milliseconds)
{
    g_scanBeepDelay = milliseconds;
}

// ---------------------------------------------------------------------------------------------
// Life.

CImageFindDlg::CImageFindDlg(CTheDocument &doc) : m_doc(doc)
{
    OnCommand(
        ID_FIND_NEXT, [this] { SelectFound(m_found.index + 1); },
        [this](CmdUI &ui) { ui.enabled = m_found.CanNext(); });
    OnCommand(
        ID_FIND_PREVIOUS, [this] { SelectFound(m_found.index - 1); },
        [this](CmdUI &ui) { ui.enabled = m_found.CanPrevious(); });
    for (const bool folders : {false, true}) {
        const int field = folders ? IDC_FOLDER : IDC_SUBJECT;
        OnCommand(
            folders ? ID_FIND_FOLDER : ID_FIND_SUBJECT,
            [this, field, folders] {
                if (QLineEdit *edit = Field(field); edit && edit->isEnabled()) {
                    edit->setFocus();
                    TypeAhead(folders);
                }
            },
            [this, field](CmdUI &ui) { ui.enabled = Field(field) && Field(field)->isEnabled(); });
    }
}

CImageFindDlg::~CImageFindDlg()
{
    qApp->removeEventFilter(this);
    if (m_attached) {
        m_doc.Detach(this);
        AppEventSource().Detach(this);
    }
}

QLineEdit *CImageFindDlg::Field(int id) const
{
    const auto it = m_fields.find(id);
    return it == m_fields.end() ? nullptr : it->second;
}

bool CImageFindDlg::Create(QWidget *parent)
{
    setParent(parent);
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Image Find"));
    QFont font(DefaultControlFaceName());
    font.setPointSize(8);
    setFont(font);
    ui::DialogLayout layout(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    layout.Group(QStringLiteral("Find"), -1, 5, 4, 68, 198);
    layout.Label(QStringLiteral("subjects via"), 11, 15, 56);
    m_subjects.menu = layout(new CMenuListCtl(this), IDC_SUBJECT_FIELD, 11, 25, 56, 12);
    layout.Label(QStringLiteral("folders via"), 11, 42, 56);
    m_folders.menu = layout(new CMenuListCtl(this), IDC_FOLDER_FIELD, 11, 52, 56, 12);
    auto line = [&](int y) {
        auto *f = layout(new QFrame(this), -1, 11, y, 56, 1);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
    };
    line(70);
    m_findBy = new QButtonGroup(this);
    layout.Radio(m_findBy, QStringLiteral("with number"), IDC_WITH_NUMBER, 0, 11, 76, 56)->setChecked(true);
    layout.Radio(m_findBy, QStringLiteral("with tag"), IDC_WITH_TAG, 1, 11, 88, 56);
    layout.Label(QStringLiteral("of"), 11, 104, 12);
    m_fields[IDC_OF] = layout.Edit(IDC_OF, 26, 102, 41);
    line(120);
    layout.Label(QStringLiteral("subject"), 11, 127, 56);
    m_fields[IDC_SUBJECT] = layout.Edit(IDC_SUBJECT, 11, 137, 56);
    layout.Label(QStringLiteral("folder"), 11, 154, 56);
    m_fields[IDC_FOLDER] = layout.Edit(IDC_FOLDER, 11, 164, 56);
    m_previous = layout(new QPushButton(QStringLiteral("<"), this), IDC_PREVIOUS, 38, 184, 13, 12);
    m_next = layout(new QPushButton(QStringLiteral(">"), this), IDC_NEXT, 54, 184, 13, 12);
    for (QPushButton *b : {m_previous, m_next}) {
        b->setFlat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    layout.FixedSize(78, 207);
    QObject::connect(m_next, &QPushButton::clicked, this, [this] { ExecuteCommand(*this, ID_FIND_NEXT); });
    QObject::connect(m_previous, &QPushButton::clicked, this, [this] { ExecuteCommand(*this, ID_FIND_PREVIOUS); });

    for (const bool folders : {false, true}) {
        const int id = folders ? IDC_FOLDER : IDC_SUBJECT;
        // A click picks only while its field has the focus.
        (folders ? m_folderList : m_subjectList) = new CObjectPickList(*this, id, [this, id, folders] {
            if (QApplication::focusWidget() == Field(id))
                Pick(folders);
        });
    }
    for (const bool folders : {false, true}) {
        QLineEdit *edit = Field(folders ? IDC_FOLDER : IDC_SUBJECT);
        QObject::connect(edit, &QLineEdit::textChanged, this, [this, folders] { TypeAhead(folders); });
        edit->installEventFilter(this);
        Side(folders).menu->SetNotifyHandler([this, folders](QWidget *, int code, void *) -> LRESULT {
            if (code == CMenuListCtl::NM_CHOSEN)
                ApplyLookupField(folders);
            return 0;
        });
    }

    AppEventSource().Attach(this);
    m_doc.Attach(this);
    m_attached = true;
    OnJobClosed();
    if (m_doc.IsOpen())
        OnJobOpened();
    // A press anywhere but the field with the focus or a pick list hides the lists.
    qApp->installEventFilter(this);
    return true;
}

bool CImageFindDlg::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (!IsActive())
        return false;
    return IImagesBar::RouteCommand(id, execute, ui);
}

// ---------------------------------------------------------------------------------------------
// Job, lookup lists and indexes.

void CImageFindDlg::OnJobOpened()
{
    RefillLookupList(true);
    RefillLookupList(false);
    for (QWidget *w : std::initializer_list<QWidget *>{m_folders.menu, m_subjects.menu, m_findBy->button(0),
                                                       m_findBy->button(1), Field(IDC_OF)})
        w->setEnabled(true);
    for (const bool folders : {true, false}) {
        Side(folders).menu->SelectKey(0);
        ApplyLookupField(folders);
    }
    m_jobOpen = true;
    UpdateButtons();
}

void CImageFindDlg::OnJobClosed()
{
    m_jobOpen = false;
    m_found.Clear();
    for (const bool folders : {true, false}) {
        SIDE &side = Side(folders);
        side.menu->RemoveAllItems();
        side.menu->setEnabled(false);
        side.index.clear();
        side.stale = true;
    }
    for (QWidget *w : std::initializer_list<QWidget *>{m_findBy->button(0), m_findBy->button(1)})
        w->setEnabled(false);
    for (auto &[id, edit] : m_fields)
        edit->setEnabled(false);
    HidePickLists();
    UpdateButtons();
}

void CImageFindDlg::RefillLookupList(bool folders)
{
    if (Side(folders).Refill(m_doc, folders))
        ApplyLookupField(folders);
}

void CImageFindDlg::ApplyLookupField(bool folders)
{
    SIDE &side = Side(folders);
    QLineEdit *edit = Field(folders ? IDC_FOLDER : IDC_SUBJECT);
    if (side.menu->GetCurrentKey() < 0) {
        side.field.clear();
        side.index.clear();
        edit->setEnabled(false);
        return;
    }
    side.stale = true;
    RebuildIndex(folders);
    edit->setEnabled(true);
}

void CImageFindDlg::RebuildIndex(bool folders)
{
    Side(folders).Rebuild(m_doc, folders, [](const QString &text) { return ::text::CharUpper1252(text); });
}

void CImageFindDlg::TypeAhead(bool folders)
{
    findbar::TypeAhead(m_doc, Side(folders), folders, *PickList(folders), *Field(folders ? IDC_FOLDER : IDC_SUBJECT),
                       [](const QString &text) { return ::text::CharUpper1252(text); });
}

// ---------------------------------------------------------------------------------------------
// Finding.

void CImageFindDlg::Pick(bool folders)
{
    CObjectPickList *list = PickList(folders);
    const QString object = list->GetSelectedKey();
    if (object.isEmpty()) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    list->HideList();
    FindImagesOf(object);
    findbar::FocusAll(Field(folders ? IDC_FOLDER : IDC_SUBJECT));
    list->HideList();
}

void CImageFindDlg::FindImagesOf(const QString &object)
{
    if (!m_found.Find(m_doc, object))
        ControlBeep(MB_OK_BEEP);
    UpdateButtons();
}

void CImageFindDlg::SelectFound(int index)
{
    if (m_found.Select(m_doc, index))
        UpdateButtons();
}

void CImageFindDlg::FindByNumberOrTag()
{
    QLineEdit *edit = Field(IDC_OF);
    const QString text = edit->text();
    if (text.isEmpty()) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    const QString image = findbar::ImageByNumberOrTag(m_doc, text, m_findBy->checkedId() == 1);
    if (image.isEmpty()) {
        ControlBeep(MB_OK_BEEP);
        return;
    }
    const QString row = m_doc.GetMatchIdForImage(image);
    if (row.isEmpty()) {
        // No row to show: an empty row id would select the match view's append cell instead,
        // so the image itself is announced.
        ImageSelectEvent select(ImageSelectEvent::Single, image, ID_LIST());
        m_doc.FireEvent(select);
    } else {
        MatchSelectEvent select(row);
        m_doc.FireEvent(select);
    }
    findbar::FocusAll(edit);
}

void CImageFindDlg::OnSubjectScan(const QString &text)
{
    if (!IsActive() || !m_jobOpen)
        return;
    ID_LIST subjects;
    ReportExceptions([&] { subjects = m_doc.FindItemsByUniqueId(text); });
    if (subjects.size() != 1) {
        QTimer::singleShot(g_scanBeepDelay, [] { ControlBeep(MB_OK_BEEP); });
        return;
    }
    FindImagesOf(subjects.At(0));
}

void CImageFindDlg::UpdateButtons()
{
    if (!m_next)
        return;
    CmdUI next, previous;
    HandleOwnCommand(ID_FIND_NEXT, false, &next);
    HandleOwnCommand(ID_FIND_PREVIOUS, false, &previous);
    m_next->setEnabled(next.enabled);
    m_previous->setEnabled(previous.enabled);
}

void CImageFindDlg::HidePickLists()
{
    if (m_folderList) {
        m_folderList->HideList();
        m_subjectList->HideList();
    }
}

// ---------------------------------------------------------------------------------------------
// Events and keys.

int32_t CImageFindDlg::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        OnJobOpened();
    } else if (IsEventOf<FileCloseEvent>(event)) {
        OnJobClosed();
    } else if (IsEventOf<DetailFoldersFieldsChangedEvent>(event)) {
        RefillLookupList(true);
    } else if (IsEventOf<DetailItemsFieldsChangedEvent>(event)) {
        RefillLookupList(false);
    } else if (IsEventOf<AddFolderEvent>(event) || IsEventOf<RemoveFolderEvent>(event) || IsEventOf<RenameFolderEvent>(event)) {
        m_folders.stale = true;
    } else if (IsEventOf<AddItemEvent>(event) || IsEventOf<RemoveItemEvent>(event) || IsEventOf<ChangeItemEvent>(event)) {
        m_subjects.stale = true;
    } else if (auto *scan = EventAs<BCSubjectEvent>(event)) {
        OnSubjectScan(scan->text);
    }
    return 0;
}

bool CImageFindDlg::PreTranslateKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    QWidget *focus = QApplication::focusWidget();
    int id = 0;
    for (const auto &[fieldId, edit] : m_fields)
        if (edit == focus)
            id = fieldId;
    if (!id)
        return false;
    const bool folders = id == IDC_FOLDER;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (id == IDC_OF)
            FindByNumberOrTag();
        else
            Pick(folders);
        return true;
    case Qt::Key_Escape:
        if (id == IDC_OF)
            return false;
        PickList(folders)->HideList();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (id == IDC_OF)
            return false;
        PickList(folders)->Step(event->key() == Qt::Key_Up ? -1 : 1);
        return true;
    default: return false;
    }
}

bool CImageFindDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes here: only focus losses and presses matter.
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::MouseButtonPress)
        findbar::HideListsOn(watched, event,
                             {{m_folderList, {Field(IDC_FOLDER)}}, {m_subjectList, {Field(IDC_SUBJECT)}}});
    return QWidget::eventFilter(watched, event);
}

void CImageFindDlg::moveEvent(QMoveEvent *e)
{
    QWidget::moveEvent(e);
    HidePickLists();
}

void CImageFindDlg::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    HidePickLists();
}
