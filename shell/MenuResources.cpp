/*
 * Keeps menus and key tables in two maps by resource id and builds the shell's default contents
 * for them. RegisterShellResources stores the defaults through the two Register functions, and the
 * Find functions give them back. A menu is a plain tree of MenuItemDef values, so a caller can
 * copy it and change the copy, for instance with PruneFileMenu, while the stored one stays whole.
 * The order of registration matters, because some defaults give way to an entry already there and
 * others replace it.
 */
#include "shell/MenuResources.h"

#include "document/Document.h"
#include "export/wizard/ExportWizardCommand.h"
#include "orders/OrderReports.h"

#include <map>

namespace {

// A function-local static is built on first use, so registering from another file's static
// initializer works whatever the order of initialization.
std::map<int, MenuDef> &Menus()
{
    static std::map<int, MenuDef> menus;
    return menus;
}

std::map<int, std::vector<AccelDef>> &Accelerators()
{
    static std::map<int, std::vector<AccelDef>> tables;
    return tables;
}

} // namespace

MenuItemDef MenuItemDef::Command(int id, const QString &text, bool grayed)
{
    MenuItemDef item;
    item.id = id;
    item.text = text;
    item.grayed = grayed;
    return item;
}

// A default item has id 0, no text and isPopup false, which is what IsSeparator tests. A command
// made with id 0 and no text would count as a separator too.
MenuItemDef MenuItemDef::Separator()
{
    return MenuItemDef();
}

MenuItemDef MenuItemDef::Popup(const QString &text, std::vector<MenuItemDef> items)
{
    MenuItemDef item;
    item.text = text;
    item.isPopup = true;
    item.items = std::move(items);
    return item;
}

// Replaces the content in place: a pointer got earlier from FindMenuResource stays valid and shows
// the new menu, but pointers to the old items do not survive.
void RegisterMenuResource(int id, MenuDef menu)
{
    Menus()[id] = std::move(menu);
}

void RegisterAcceleratorResource(int id, std::vector<AccelDef> table)
{
    Accelerators()[id] = std::move(table);
}

// The result points into the map. Adding other ids does not move it, because std::map nodes stay
// where they are.
const MenuDef *FindMenuResource(int id)
{
    const auto it = Menus().find(id);
    return it == Menus().end() ? nullptr : &it->second;
}

const std::vector<AccelDef> *FindAcceleratorResource(int id)
{
    const auto it = Accelerators().find(id);
    return it == Accelerators().end() ? nullptr : &it->second;
}

void PruneFileMenu(std::vector<MenuItemDef> &items, bool hasIcm)
{
    // Looks at this level and not inside popups, so items has to be the File popup's own list. It
    // returns right after erasing, because the iterator is no longer valid, and so takes out just
    // the first match.
    auto remove = [&items](int id) {
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (!it->isPopup && it->id == id) {
                items.erase(it);
                return true;
            }
        }
        return false;
    };
    if (!hasIcm)
        remove(ID_COLOR_MANAGEMENT);
    if (!remove(ID_SEND_TO_LAB))
        return;
    std::size_t i = 0;
    // The index stays put after an erase, so a longer run shrinks to one: three separators and
    // Exit lose the first entry twice and end as separator, Exit. Writing i + 1 < size instead of
    // i < size - 1 keeps an empty list from wrapping the unsigned size.
    while (i + 1 < items.size()) {
        if (items[i].IsSeparator() && items[i + 1].IsSeparator())
            items.erase(items.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

std::span<const int> ReportCommandIds()
{
    // Static, because the returned span merely refers to the array and would dangle with a local
    // one.
    static constexpr int kIds[] = {ID_REPORT_ORDER_STATISTICS, ID_REPORT_COMMENTS_UNPAID, ID_REPORT_CHECKED_DELIVERED,
                                   ID_REPORT_GROUP_COUNT, ID_REPORT_UNPHOTOGRAPHED};
    return kIds;
}

std::vector<MenuItemDef> ReportCommandMenuItems()
{
    std::vector<MenuItemDef> items;
    for (int id : ReportCommandIds())
        items.push_back(MenuItemDef::Command(id, GetReportCommandTexts(id).menuText));
    return items;
}

MenuItemDef ApplicationFileMenu()
{
    using M = MenuItemDef;
    // In these texts & marks the access key and && shows one ampersand. The colour management and
    // lab items must stay direct children of this popup for PruneFileMenu to find them.
    return M::Popup(QStringLiteral("&File"),
                    {
                        M::Command(CTheDocument::ID_FILE_NEW, QStringLiteral("&New\tCtrl+N")),
                        M::Popup(QStringLiteral("New &from"), {M::Command(CTheDocument::ID_FILE_NEW_FROM_FILE, QStringLiteral("&File ...\tShift+Ctrl+N")),
                                                               M::Command(CTheDocument::ID_FILE_NEW_PSPA, QStringLiteral("&PSPA CD ..."))}),
                        M::Command(CTheDocument::ID_FILE_OPEN, QStringLiteral("&Open ...\tCtrl+O")),
                        M::Command(CTheDocument::ID_FILE_CLOSE, QStringLiteral("Close")),
                        M::Command(CTheDocument::ID_FILE_CLOSE_COMPACT, QStringLiteral("Close && Compact")),
                        M::Command(CTheDocument::ID_FILE_MERGE, QStringLiteral("&Merge ...")),
                        M::Separator(),
                        M::Command(CTheDocument::ID_FILE_SAVE, QStringLiteral("&Save\tCtrl+S")),
                        M::Command(CTheDocument::ID_FILE_SAVE_AS, QStringLiteral("Save &as ...")),
                        M::Separator(),
                        M::Command(ID_FILE_PRINT_SETUP, QStringLiteral("Print set&up")),
                        M::Command(ID_FILE_PRINT, QStringLiteral("&Print\tCtrl+P")),
                        M::Separator(),
                        M::Command(ID_EXPORT, QStringLiteral("&Export ...")),
                        M::Command(ID_SEND_TO_LAB, QStringLiteral("Send to &lab ...")),
                        M::Separator(),
                        M::Command(ID_FILE_NOTES, QStringLiteral("No&tes ...")),
                        M::Command(CTheDocument::ID_FILE_PROPERTIES, QStringLiteral("P&roperties ...")),
                        M::Command(ID_OPTIONS, QStringLiteral("Opt&ions ...")),
                        M::Command(ID_PACKAGES, QStringLiteral("P&ackages ...")),
                        M::Command(ID_COLOR_MANAGEMENT, QStringLiteral("Color management ...")),
                        M::Command(ID_WORKSPACES, QStringLiteral("&Workspaces ...")),
                        M::Separator(),
                        M::Command(ID_FILE_MRU_FIRST, QStringLiteral("Recent File"), true),
                        M::Separator(),
                        M::Command(ID_APP_EXIT, QStringLiteral("E&xit")),
                    });
}

std::vector<AccelDef> ShellModeAndFileKeys()
{
    // These keys appear again as labels in ApplicationFileMenu or the mode menu, so change both
    // together. F5 is listed twice and told apart by its modifiers: alone it gives ID_MODE_IMAGES,
    // with Shift ID_MODE_MATCH.
    return {
        {Qt::Key_F4, Qt::NoModifier, ID_MODE_DETAILS},
        {Qt::Key_F5, Qt::NoModifier, ID_MODE_IMAGES},
        {Qt::Key_F6, Qt::NoModifier, ID_MODE_POSES},
        {Qt::Key_F5, Qt::ShiftModifier, ID_MODE_MATCH},
        {Qt::Key_F7, Qt::NoModifier, ID_MODE_FORMS},
        {Qt::Key_F8, Qt::NoModifier, ID_MODE_DESIGNER},
        {Qt::Key_N, Qt::ControlModifier, CTheDocument::ID_FILE_NEW},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, CTheDocument::ID_FILE_NEW_FROM_FILE},
        {Qt::Key_O, Qt::ControlModifier, CTheDocument::ID_FILE_OPEN},
        {Qt::Key_S, Qt::ControlModifier, CTheDocument::ID_FILE_SAVE},
        {Qt::Key_P, Qt::ControlModifier, ID_FILE_PRINT},
    };
}

void RegisterShellResources()
{
    using M = MenuItemDef;
    RegisterMenuResource(IDR_MODE_MENU, MenuDef{{M::Popup(QStringLiteral("&Mode"),
                                                          {
                                                              M::Command(ID_MODE_DETAILS, QStringLiteral("&Details\tF4")),
                                                              M::Command(ID_MODE_IMAGES, QStringLiteral("&Images\tF5")),
                                                              M::Command(ID_MODE_MATCH, QStringLiteral("&Match\tShift+F5")),
                                                              M::Command(ID_MODE_POSES, QStringLiteral("&Poses\tF6")),
                                                              M::Command(ID_MODE_FORMS, QStringLiteral("&Form pages\tF7")),
                                                              M::Command(ID_MODE_DESIGNER, QStringLiteral("&Template designer\tF8")),
                                                          })}});
    RegisterMenuResource(IDR_HELP_MENU, MenuDef{{M::Popup(QStringLiteral("&Help"),
                                                          {
                                                              M::Command(ID_HELP_QUICK_START, QStringLiteral("&Quick start ...")),
                                                              M::Command(ID_HELP_MANUAL, QStringLiteral("User &manual ...")),
                                                              M::Separator(),
                                                              M::Command(ID_APP_ABOUT, QStringLiteral("&About Quorvantelle ...")),
                                                          })}});
    // A menu already registered under this id is kept, unlike the mode and help menus above, which
    // are replaced on every call.
    if (!FindMenuResource(IDR_CHROMA_KEY_MENU))
        RegisterMenuResource(IDR_CHROMA_KEY_MENU, MenuDef{{M::Popup(QStringLiteral("Chroma &key"), {})}});

    const std::vector<AccelDef> keys = ShellModeAndFileKeys();
    for (int id : {IDR_DETAILS_MENU, IDR_IMAGES_MENU, IDR_POSES_MENU, IDR_MATCH_MENU, IDR_FORMS_MENU, IDR_DESIGN_MENU}) {
        // Menu and key table are tested separately, so a mode that registered just its own menu
        // still gets the shared keys. A registration made after this call replaces the default.
        if (!FindMenuResource(id))
            RegisterMenuResource(id, MenuDef{{ApplicationFileMenu()}});
        if (!FindAcceleratorResource(id))
            RegisterAcceleratorResource(id, keys);
    }
}
