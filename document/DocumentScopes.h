#pragma once
// Scopes of the document's long operations: the wait cursor and the busy indicator's text,
// both given back when the operation ends, also by an exception.

#include "document/JobApplication.h"

#include <QStringList>

namespace DocumentScopes {

class WaitCursor
{
public:
    explicit WaitCursor(IJobApplication &app) : m_app(app) { m_app.BeginWaitCursor(); }
    ~WaitCursor() { m_app.EndWaitCursor(); }

private:
    IJobApplication &m_app;
};

// Busy texts nest (the merge command's text stays while each file shows its own); leaving a
// scope shows the text of the scope around it again.
class BusyText
{
public:
    BusyText(IJobApplication &app, QStringList &stack, const QString &text) : m_app(app), m_stack(stack)
    {
        m_stack.push_back(text);
        m_app.SetBusyText(text);
    }
    ~BusyText()
    {
        m_stack.pop_back();
        if (m_stack.isEmpty())
            m_app.ClearBusyText();
        else
            m_app.SetBusyText(m_stack.back());
    }

private:
    IJobApplication &m_app;
    QStringList &m_stack;
};

} // namespace DocumentScopes
