#include "shell/ChildFrame.h"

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
