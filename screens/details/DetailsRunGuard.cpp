/*
 * Sets up a run's surroundings in the constructor and undoes them in reverse in the destructor, so
 * listeners get the end event while the flag is still set and the window still disabled.
 */
#include "screens/details/DetailsRunGuard.h"

#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"

#include <QApplication>
#include <QWidget>

CDetailsRunGuard::CDetailsRunGuard(CTheDocument &doc, const Options &options) : m_doc(doc), m_options(options)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_options.disable) {
        // Noted first, so that the destructor won't enable a widget that was already disabled
        // before the run.
        m_wasDisabled = !m_options.disable->isEnabled();
        m_options.disable->setEnabled(false);
    }
    if (m_options.selfChange)
        *m_options.selfChange = true;
    if (m_options.bracket) {
        ItemMultipleBeginEvent begin;
        m_doc.FireEvent(begin);
    }
}

CDetailsRunGuard::~CDetailsRunGuard()
{
    if (m_options.bracket) {
        ItemMultipleEndEvent end;
        m_doc.FireEvent(end);
    }
    if (m_options.selfChange)
        *m_options.selfChange = false;
    if (m_options.disable && !m_wasDisabled)
        m_options.disable->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void DetailsPumpMessages()
{
    // User input stays queued for later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
