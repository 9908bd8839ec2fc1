/*
 * Runs a modal wizard over a stack of pages, of which one is current. A button or the Enter key
 * asks the current page for the template id to go to; GoTo turns that into an index, lets the page
 * refuse to be left, and Activate then shows the target. The page list, the initialised flags and
 * the widget stack share one index, so they must grow together. The button bits set by the current
 * page decide both what is shown and which presses are obeyed.
 */
#include "export/wizard/ExportWizard.h"

#include "platform/ui/DialogLayout.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// The page area and the button strip below it, in dialog units.
constexpr int kWizardPageW = 282;
constexpr int kWizardPageH = 150;

} // namespace

CExportWizard::CExportWizard(CTheDocument &doc, CExport &exportRun, QWidget *parent)
    : QDialog(parent), m_doc(doc), m_export(exportRun)
{
    setObjectName(QStringLiteral("ExportWizard"));
    setModal(true);
    const ui::DialogLayout place(this);
    m_stack = place(new QStackedWidget(this), QStringLiteral("pages"), 0, 0, kWizardPageW, kWizardPageH);
    auto *line = place(new QFrame(this), QStringLiteral("line"), 0, kWizardPageH + 2, kWizardPageW, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    const int y = kWizardPageH + 8;
    // Back spans 110 to 160 units across and Next starts at 160. Finish takes the same rectangle
    // as Next, so SetWizardButtons must keep exactly one of the two visible.
    m_back = place.Button(QStringLiteral("< &Back"), IdBack, kWizardPageW - 172, y, 50, 14);
    m_next = place.Button(QStringLiteral("&Next >"), IdNext, kWizardPageW - 122, y, 50, 14);
    m_finish = place.Button(QStringLiteral("Finish"), IdFinish, kWizardPageW - 122, y, 50, 14);
    m_cancel = place.Button(QStringLiteral("Cancel"), IdCancel, kWizardPageW - 57, y, 50, 14);
    m_finish->hide();
    place.FixedSize(kWizardPageW, kWizardPageH + 29);
    connect(m_back, &QPushButton::clicked, this, [this] { PressBack(); });
    connect(m_next, &QPushButton::clicked, this, [this] { PressNext(); });
    connect(m_finish, &QPushButton::clicked, this, [this] { PressFinish(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Everything but Cancel starts disabled; pages switch buttons on once they are activated.
    SetWizardButtons(0);
}

CExportWizard::~CExportWizard() = default;

void CExportWizard::AddPage(PAGE *page)
{
    page->m_sheet = this;
    // The stack becomes the page's Qt parent and deletes it with the dialog, so pages are created
    // with new and must not be deleted elsewhere.
    page->setParent(m_stack);
    const ui::DialogLayout place(m_stack);
    place(page, QString::number(page->GetTemplateId()), 0, 0, kWizardPageW, kWizardPageH);
    m_stack->addWidget(page);
    m_pages.push_back(page);
    m_initialised.push_back(false);
}

CExportWizard::PAGE *CExportWizard::GetPage(int index) const
{
    return index >= 0 && index < int(m_pages.size()) ? m_pages[std::size_t(index)] : nullptr;
}

bool CExportWizard::IsPageActive(int) const
{
    // Here every page takes part; a derived sheet overrides this to drop pages from the Next and
    // Back path.
    return true;
}

int CExportWizard::GetNextPageId() const
{
    // Activity is asked afresh on each call, so a choice changed on the current page already
    // affects where Next leads. With pages 0 to 3, page 1 current and page 2 inactive, the result
    // is the id of page 3.
    for (int i = m_active + 1; i < int(m_pages.size()); ++i) {
        if (IsPageActive(i))
            return m_pages[std::size_t(i)]->GetTemplateId();
    }
    return -1;
}

int CExportWizard::GetPreviousPageId() const
{
    for (int i = m_active - 1; i >= 0; --i) {
        if (IsPageActive(i))
            return m_pages[std::size_t(i)]->GetTemplateId();
    }
    return -1;
}

void CExportWizard::SetWizardButtons(int buttons)
{
    m_buttons = buttons;
    m_back->setEnabled((buttons & ButtonBack) != 0);
    // Either finish bit swaps Next for Finish. For example, 1 + 4 = 5 gives Back and a usable
    // Finish, while 1 + 8 = 9 gives Back and a greyed Finish.
    const bool finish = (buttons & (ButtonFinish | ButtonDisabledFinish)) != 0;
    m_finish->setVisible(finish);
    m_next->setVisible(!finish);
    m_next->setEnabled((buttons & ButtonNext) != 0);
    m_finish->setEnabled((buttons & ButtonFinish) != 0);
    // Enter presses whichever of Next and Finish is shown.
    m_next->setDefault(!finish);
    m_finish->setDefault(finish);
}

int CExportWizard::IndexOfTemplate(int templateId) const
{
    for (int i = 0; i < int(m_pages.size()); ++i) {
        if (m_pages[std::size_t(i)]->GetTemplateId() == templateId)
            return i;
    }
    return -1;
}

void CExportWizard::Activate(int index)
{
    PAGE *page = GetPage(index);
    if (!page)
        return;
    // The index is set before the page's handlers run, because they may call GetNextPageId or
    // GetActivePage, which depend on it.
    m_active = index;
    m_stack->setCurrentIndex(index);
    setWindowTitle(page->GetCaption());
    if (!m_initialised[std::size_t(index)]) {
        // Marked before the call, so activating the page again from inside OnInitDialog doesn't
        // initialise it twice.
        m_initialised[std::size_t(index)] = true;
        page->OnInitDialog();
    }
    page->OnSetActive();
}

void CExportWizard::GoTo(int templateId)
{
    if (templateId == -1)
        return;
    // Id 0 means the page directly after the current one, without asking IsPageActive. An unknown
    // id gives -1 and is dropped by the range test.
    int target = templateId == 0 ? m_active + 1 : IndexOfTemplate(templateId);
    if (target < 0 || target >= int(m_pages.size()))
        return;
    // Asked only once a target is known, so a page isn't told it is being left when there is
    // nowhere to go. OnWizardNext or OnWizardBack has already run by then, even if the page
    // refuses here.
    if (PAGE *page = GetActivePage(); page && !page->OnKillActive())
        return;
    Activate(target);
}

void CExportWizard::PressBack()
{
    if (PAGE *page = GetActivePage(); page && (m_buttons & ButtonBack))
        GoTo(page->OnWizardBack());
}

void CExportWizard::PressNext()
{
    if (PAGE *page = GetActivePage();
        page && (m_buttons & ButtonNext) && !(m_buttons & (ButtonFinish | ButtonDisabledFinish)))
        GoTo(page->OnWizardNext());
}

void CExportWizard::PressFinish()
{
    PAGE *page = GetActivePage();
    if (!page || !(m_buttons & ButtonFinish))
        return;
    // Finish doesn't go through OnKillActive, so whatever the last page must check or store
    // belongs in OnWizardFinish.
    if (page->OnWizardFinish())
        accept();
}

void CExportWizard::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show activates a page; showing the dialog again keeps the user's place.
    // Waiting until now also lets AddPage calls in a derived constructor finish first.
    if (m_active < 0 && !m_pages.empty())
        Activate(0);
}

void CExportWizard::keyPressEvent(QKeyEvent *event)
{
    // Enter goes to the shown one of Next and Finish, and only while it is enabled.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (m_buttons & (ButtonFinish | ButtonDisabledFinish))
            PressFinish();
        else
            PressNext();
        // Enter is consumed even when the press was ignored, so QDialog doesn't go on to click a
        // default button itself.
        return;
    }
    QDialog::keyPressEvent(event);
}

CExportWizard::PAGE::PAGE(int templateId, const QString &caption) : m_templateId(templateId), m_caption(caption) {}
