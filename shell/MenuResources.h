#pragma once
// Menus and accelerator tables, kept in code and keyed by the program's resource ids. A
// mode frame names one id for both; the main frame builds its menu bar and key table from
// them when the mode changes. Menu texts carry their key after "\t" as a label only: the
// keys themselves act through the accelerator table.

#include "shell/CommandIds.h"

#include <QString>

#include <Qt>
#include <span>
#include <vector>

struct MenuItemDef {
    /// 0 with no text is a separator.
    int id = 0;
    QString text;
    /// A popup holds items (possibly none).
    bool isPopup = false;
    bool grayed = false;
    std::vector<MenuItemDef> items;

    bool IsSeparator() const { return !isPopup && id == 0 && text.isEmpty(); }
    static MenuItemDef Command(int id, const QString &text, bool grayed = false);
    static MenuItemDef Separator();
    static MenuItemDef Popup(const QString &text, std::vector<MenuItemDef> items);
};

struct MenuDef {
    std::vector<MenuItemDef> popups;
};

struct AccelDef {
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    int command = 0;
};

/// Adds or replaces a menu or an accelerator table.
void RegisterMenuResource(int id, MenuDef menu);
void RegisterAcceleratorResource(int id, std::vector<AccelDef> table);
/// Null when none has the id.
const MenuDef *FindMenuResource(int id);
const std::vector<AccelDef> *FindAcceleratorResource(int id);

/// Removes "Color management ..." without colour-management support and "Send to &lab ...",
/// then, when the lab item was there, the first of every two adjacent separators.
void PruneFileMenu(std::vector<MenuItemDef> &items, bool hasIcm);

/// Resource ids of the shell's menus.
enum ShellMenu : int {
    IDR_MODE_MENU = 501,
    IDR_HELP_MENU = 502,
    IDR_CHROMA_KEY_MENU = 776,
};

/// The application's File popup as the mode menus share it.
MenuItemDef ApplicationFileMenu();
/// The report commands (order statistics, comments, checked and delivered, group count,
/// unphotographed subjects), in that order.
std::span<const int> ReportCommandIds();
/// The report commands as menu items, in that order, with their own menu texts.
std::vector<MenuItemDef> ReportCommandMenuItems();
/// The mode keys and the file keys every mode's key table starts with.
std::vector<AccelDef> ShellModeAndFileKeys();
/// Registers the mode and help menus, the chroma-key popup and, for every mode id that has
/// no menu yet, a menu of the File popup with the mode keys and the file keys.
void RegisterShellResources();
