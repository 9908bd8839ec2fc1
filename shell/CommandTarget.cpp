/*
 * Keeps a table from command id to handler and updater, and answers both queries and runs through
 * RouteCommand, so that both go through the same updater.
 */
#include "shell/CommandTarget.h"

void CCmdTarget::OnCommand(int id, Handler handler, Updater update)
{
    m_commands[id] = Entry{std::move(handler), std::move(update)};
}

void CCmdTarget::RemoveCommand(int id)
{
    m_commands.erase(id);
}

bool CCmdTarget::RouteCommand(int id, bool execute, CmdUI *ui)
{
    return HandleOwnCommand(id, execute, ui);
}

bool CCmdTarget::HandleOwnCommand(int id, bool execute, CmdUI *ui)
{
    const auto it = m_commands.find(id);
    if (it == m_commands.end())
        return false;
    // Copies: a handler may replace its own entry (a mode switch rebuilds tables).
    const Entry entry = it->second;
    CmdUI state;
    // Without an updater the defaults stand: enabled and unchecked.
    if (entry.update)
        entry.update(state);
    if (ui)
        *ui = state;
    if (execute && state.enabled && entry.handler)
        entry.handler();
    return true;
}

bool ExecuteCommand(CCmdTarget &target, int id)
{
    CmdUI state;
    // Asked first because RouteCommand also returns true for a known but disabled command, which
    // must not count as run.
    if (!target.RouteCommand(id, false, &state) || !state.enabled)
        return false;
    return target.RouteCommand(id, true, nullptr);
}

CmdUI QueryCommand(CCmdTarget &target, int id)
{
    CmdUI state;
    if (!target.RouteCommand(id, false, &state))
        state.enabled = false;
    return state;
}
