#include "shell/ChildFrame.h"

#include "platform/ui/LabelMnemonics.h"

#include <QAction>
#include <QIcon>
#include <QPointer>
#include <QToolBar>

CChildFrame::CChildFrame(QWidget *parent) : QWidget(parent)
{
    // Not opaque: a mode's panes need not cover the frame (a narrow bar, a closed pane), and
    // what they leave must show the window's background, not the previous mode's pixels.
    hide();
}

void CChildFrame::ActivateMode()
{
    if (m_active)
        return;
    m_active = true;
    show();
    OnActivateMode();
}

void CChildFrame::DeactivateMode()
{
    if (!m_active)
        return;
    m_active = false;
    hide();
    OnDeactivateMode();
}

void CChildFrame::ShowJobInTitle(const QString &path)
{
    if (window() == this)
        return;
    QString title = QStringLiteral("Quorvantelle");
    if (!path.isEmpty())
        title += QStringLiteral(" - ") + path;
    window()->setWindowTitle(title);
}

CCmdTarget &CChildFrame::ToolBarTarget()
{
    if (auto *main = dynamic_cast<CCmdTarget *>(window()); main && main != this)
        return *main;
    return *this;
}

QAction *CChildFrame::AddToolBarCommand(QToolBar *bar, int id, const QString &text, const QIcon &icon)
{
    QAction *action = icon.isNull() ? bar->addAction(text) : bar->addAction(icon, text);
    action->setData(id);
    // The button shows the text as a menu does ("&&" as one "&"); the tip shows it plainly.
    action->setIconText(text);
    action->setToolTip(ui::MnemonicFreeText(text));
    QPointer<QToolBar> guard(bar);
    QObject::connect(action, &QAction::triggered, this, [this, id, guard] {
        ExecuteCommand(ToolBarTarget(), id);
        // The command may have closed the job or switched the mode; the bar may be gone.
        if (guard)
            UpdateToolBarCommands(guard);
    });
    return action;
}

void CChildFrame::UpdateToolBarCommands(QToolBar *bar)
{
    if (!bar)
        return;
    CCmdTarget &target = ToolBarTarget();
    for (QAction *action : bar->actions()) {
        if (!action->data().isValid())
            continue;
        const CmdUI ui = QueryCommand(target, action->data().toInt());
        action->setEnabled(ui.enabled);
        action->setCheckable(ui.checked || action->isCheckable());
        action->setChecked(ui.checked);
    }
}
