/*
 * Builds the controls of the find bar and turns what is typed, picked or scanned into an event
 * that shows the image. Text in the subject or folder field lists candidates, and Enter or a click
 * in the list finds from the choice; the number or tag field goes straight from an image to its
 * match row. The fields, pop-up lists and stepping are worked through the CFindBar base, while
 * this code supplies the layout, the ids and the choice of event. The constructor registers the
 * find commands, but their fields appear in Create, so the handlers look the fields up when they
 * run.
 */
#include "screens/images/ImageFindDlg.h"

#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/MatchEvents.h"
#include "images/ImageLinkEvents.h"
#include "platform/ui/DialogLayout.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// In milliseconds and one value for the whole process; it is read at each scan, so a change counts
// from the next scan on.
int g_scanBeepDelay = 200;

} // namespace

void CImageFindDlg::SetScanBeepDelay(int milliseconds)
{
    g_scanBeepDelay = milliseconds;
}

// ---------------------------------------------------------------------------------------------
// Life.

CImageFindDlg::CImageFindDlg(CTheDocument &doc) : CFindBar(doc, IDC_OF)
{
    RegisterFoundStepping();
    // The first pass registers the subject command, the second the folder command. The lambdas
    // copy field and folders because the loop's variables are gone by the time a command runs.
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
    LookupMenu(false) = layout(new CMenuListCtl(this), IDC_SUBJECT_FIELD, 11, 25, 56, 12);
    layout.Label(QStringLiteral("folders via"), 11, 42, 56);
    LookupMenu(true) = layout(new CMenuListCtl(this), IDC_FOLDER_FIELD, 11, 52, 56, 12);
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
    AddField(IDC_OF, layout.Edit(IDC_OF, 26, 102, 41));
    line(120);
    layout.Label(QStringLiteral("subject"), 11, 127, 56);
    AddField(IDC_SUBJECT, layout.Edit(IDC_SUBJECT, 11, 137, 56));
    layout.Label(QStringLiteral("folder"), 11, 154, 56);
    AddField(IDC_FOLDER, layout.Edit(IDC_FOLDER, 11, 164, 56));
    SetUpStepButtons(layout(new QPushButton(QStringLiteral("<"), this), IDC_PREVIOUS, 38, 184, 13, 12),
                     layout(new QPushButton(QStringLiteral(">"), this), IDC_NEXT, 54, 184, 13, 12));
    layout.FixedSize(78, 207);

    // The lists carry their fields' ids; a click picks only while its field has the focus.
    CreatePickLists(IDC_FOLDER, IDC_SUBJECT);
    // The watchers need the fields and lists made above, and StartFollowing comes last so that the
    // first event finds the bar complete.
    WatchLookupField(IDC_SUBJECT, false, &QLineEdit::textChanged);
    WatchLookupField(IDC_FOLDER, true, &QLineEdit::textChanged);
    WatchLookupMenus();
    StartFollowing();
    return true;
}

bool CImageFindDlg::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (!IsActive())
        return false;
    return IImagesBar::RouteCommand(id, execute, ui);
}

// ---------------------------------------------------------------------------------------------
// Finding.

void CImageFindDlg::TypeAhead(bool folders)
{
    ListCandidates(folders, LookupEdit(folders));
}

void CImageFindDlg::OnPickListChosen(bool folders)
{
    if (QApplication::focusWidget() == LookupEdit(folders))
        Pick(folders);
}

void CImageFindDlg::Pick(bool folders)
{
    FindFromList(folders, LookupEdit(folders));
}

// Without an image the method stops and leaves the focus alone. Otherwise the focus returns to the
// field whichever event was fired, ready for the next number or tag.
void CImageFindDlg::FindByNumberOrTag()
{
    const QString image = ImageOfKeyField();
    if (image.isEmpty())
        return;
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
    findbar::FocusAll(Field(IDC_OF));
}

void CImageFindDlg::OnSubjectScan(const QString &text)
{
    // Tested before ScannedSubject is given the beep delay, so a scan that is not for this bar is
    // neither looked up nor answered with a beep.
    if (!IsActive() || !m_jobOpen)
        return;
    const QString subject = ScannedSubject(text, g_scanBeepDelay);
    if (!subject.isEmpty())
        FindRowsMatchedWith(subject);
}

// ---------------------------------------------------------------------------------------------
// Keys and geometry.

bool CImageFindDlg::OnFieldEnter(int id, QKeyEvent *)
{
    // Any field other than the number or tag field is a lookup field, and one that is not the
    // folder field counts as the subject field.
    if (id == IDC_OF)
        FindByNumberOrTag();
    else
        Pick(id == IDC_FOLDER);
    return true;
}

void CImageFindDlg::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // An open list was placed under its field for the old size, so it is closed rather than left
    // in the wrong place.
    HidePickLists();
}
