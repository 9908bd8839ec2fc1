/*
 * Keeps an event sink attached to at most one design, detaching from the old one before the new
 * pointer is stored.
 */
#include "screens/designer/DesignUser.h"

#include "design/Design.h"

CDesignUser::CDesignUser(CDesignInstance *design) : m_design(design)
{
    if (m_design)
        m_design->Attach(this);
}

CDesignUser::~CDesignUser()
{
    if (m_design)
        m_design->Detach(this);
}

void CDesignUser::SetDesign(CDesignInstance *design)
{
    if (m_design)
        m_design->Detach(this);
    m_design = design;
    if (m_design)
        m_design->Attach(this);
}
