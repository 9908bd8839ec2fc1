#include "shell/ChildFrame.h"

CChildFrame::CChildFrame(QWidget *parent) : QWidget(parent)
{
    // The mode's own views cover the frame; nothing is erased behind them.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
