#pragma once
// The command layer: a command target maps the program's command ids to a handler and an
// update handler (enable, check). Menus, accelerator keys and buttons all send the same
// ids, and each goes through the update handler first, so a command that its update
// disables is never run, however it was sent.
//
// UI thread only.

#include <functional>
#include <map>

/// What an update handler says about a command.
struct CmdUI {
    bool enabled = true;
    bool checked = false;
};

class CCmdTarget
{
public:
    using Handler = std::function<void()>;
    using Updater = std::function<void(CmdUI &)>;

    virtual ~CCmdTarget() = default;

    /// Adds or replaces the entry of a command.
    void OnCommand(int id, Handler handler, Updater update = {});
    void RemoveCommand(int id);

    /// Asks this target and the targets it chains to for the command. With ui, the update
    /// handler of the first target that knows the id fills it; with execute, the handler
    /// runs unless the update disabled it. True when some target knows the id.
    virtual bool RouteCommand(int id, bool execute, CmdUI *ui);

protected:
    /// Only this target's own table.
    bool HandleOwnCommand(int id, bool execute, CmdUI *ui);

private:
    struct Entry {
        Handler handler;
        Updater update;
    };
    std::map<int, Entry> m_commands;
};

/// Runs the command through the target's chain if its update leaves it enabled; true when
/// it ran.
bool ExecuteCommand(CCmdTarget &target, int id);
/// The update state of the command; disabled when no target in the chain knows it.
CmdUI QueryCommand(CCmdTarget &target, int id);
