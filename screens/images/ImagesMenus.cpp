// Menu 511 and key table 511: the Images mode's menu bar and keys.
#include "screens/images/IndividualImagesFrame.h"

#include "screens/images/ChromaKeyBar.h"
#include "shell/MenuResources.h"

namespace {

MenuDef ImagesModeMenu()
{
    using M = MenuItemDef;
    auto S = [](const char *text) { return QString::fromUtf8(text); };
    MenuDef menu;
    menu.popups.push_back(ApplicationFileMenu());
    menu.popups.push_back(M::Popup(S("&Edit"), {
                                                   M::Command(57634, S("&Copy\tCtrl+Ins")),
                                                   M::Command(57637, S("&Paste\tShift+Ins")),
                                                   M::Command(32811, S("&Delete\tDel")),
                                                   M::Command(33026, S("Delete along with subject\tAlt+Del")),
                                                   M::Command(57642, S("&Select all\tCtrl+A")),
                                                   M::Separator(),
                                                   M::Command(32808, S("&Aspect &ratio && head guides ...")),
                                               }));
    menu.popups.push_back(M::Popup(
        S("&Images"),
        {
            M::Command(33001, S("&Import from disk ...\tF3")),
            M::Command(33020, S("Import from hot source ...")),
            M::Command(33019, S("Import options panel ...")),
            M::Separator(),
            M::Command(35246, S("&Check ...")),
            M::Command(33002, S("E&xport ...")),
            M::Command(35292, S("&Purge ...")),
            M::Separator(),
            M::Popup(S("Ad&just"), {M::Command(32800, S("&Size\tCtrl+W")), M::Command(32801, S("&X Offset\tCtrl+X")),
                                    M::Command(32802, S("&Y Offset\tCtrl+Y")), M::Separator(),
                                    M::Command(32803, S("&Intensity\tCtrl+I")), M::Command(32804, S("&Contrast\tCtrl+C")),
                                    M::Command(32816, S("Sat&uration\tCtrl+U")), M::Command(32805, S("&Red/Cyan\tCtrl+R")),
                                    M::Command(32807, S("&Green/Magenta\tCtrl+G")),
                                    M::Command(32806, S("&Blue/Yellow\tCtrl+B"))}),
            M::Popup(S("R&otate"), {M::Command(35253, S("90° &right (CW)\tShift+Ctrl+R")),
                                    M::Command(35252, S("90° &left (CCW)\tShift+Ctrl+L")),
                                    M::Command(35254, S("&180°\tShift+Ctrl+U")), M::Separator(),
                                    M::Command(35305, S("Slightly right (CW)\tShift+Ctrl+Right")),
                                    M::Command(35306, S("Slightly left (CCW)\tShift+Ctrl+Left"))}),
            M::Popup(S("Bac&kground"), {M::Command(35317, S("&Set ...\tCtrl+K")),
                                        M::Command(35320, S("S&et from field ...\tCtrl+Alt+K")), M::Separator(),
                                        M::Command(35318, S("&On\tShift+Ctrl+K")), M::Command(35319, S("O&ff\tShift+Alt+K"))}),
            M::Popup(S("&Mask"), {M::Command(35315, S("&Set ...\tCtrl+M")), M::Command(35321, S("S&et from field ...\tCtrl+Alt+M")),
                                  M::Separator(), M::Command(35313, S("&On\tShift+Ctrl+M")),
                                  M::Command(35314, S("O&ff\tShift+Alt+M"))}),
            M::Command(35251, S("&Refresh\tCtrl+F3")),
            M::Command(33003, S("&Edit image ...\tCtrl+E")),
            M::Command(35310, S("&Duplicate\tCtrl+D")),
            M::Separator(),
            M::Command(33004, S("&No image tool")),
            M::Command(33005, S("Select crop && &scale image tool")),
            M::Command(33025, S("Select c&hroma key tool")),
            M::Separator(),
            M::Command(33011, S("Show &filenames\tAlt+Shift+F")),
        }));
    // The key is the one table 511 binds: Ctrl+Shift+S.
    menu.popups.push_back(M::Popup(S("Fi&nd"), {
                                                   M::Command(33724, S("&Subject\tCtrl+Shift+S")),
                                                   M::Command(33723, S("&Folder\tCtrl+Shift+F")),
                                                   M::Separator(),
                                                   M::Command(33725, S("&Next\tCtrl+]")),
                                                   M::Command(33726, S("&Previous\tCtrl+[")),
                                               }));
    return menu;
}

std::vector<AccelDef> ImagesModeKeys()
{
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    const Qt::KeyboardModifiers N = Qt::NoModifier;
    return {
        {Qt::Key_BracketLeft, C, 33726}, {Qt::Key_BracketRight, C, 33725}, {Qt::Key_A, C, 57642},
        {Qt::Key_B, C, 32806},           {Qt::Key_C, C, 32804},            {Qt::Key_D, C, 35310},
        {Qt::Key_E, C, 33003},           {Qt::Key_F, C | S, 33723},        {Qt::Key_F, A | S, 33011},
        {Qt::Key_G, C, 32807},           {Qt::Key_I, C, 32803},            {Qt::Key_K, C, 35317},
        {Qt::Key_K, C | A, 35320},       {Qt::Key_K, C | S, 35318},        {Qt::Key_K, A | S, 35319},
        {Qt::Key_L, C | S, 35252},       {Qt::Key_M, C, 35315},            {Qt::Key_M, C | A, 35321},
        {Qt::Key_M, C | S, 35313},       {Qt::Key_M, A | S, 35314},        {Qt::Key_N, C, 57600},
        {Qt::Key_N, C | S, 32820},       {Qt::Key_O, C, 57601},            {Qt::Key_P, C, 32822},
        {Qt::Key_R, C, 32805},           {Qt::Key_R, C | S, 35253},        {Qt::Key_S, C, 57603},
        {Qt::Key_S, C | S, 33724},       {Qt::Key_T, C | S, 33011},        {Qt::Key_U, C, 32816},
        {Qt::Key_U, C | S, 35254},       {Qt::Key_Backspace, A, 57643},    {Qt::Key_Delete, A, 33026},
        {Qt::Key_Delete, S, 57635},      {Qt::Key_Down, A, 35361},         {Qt::Key_F3, N, 33001},
        {Qt::Key_F3, C, 35251},          {Qt::Key_F4, N, 33202},           {Qt::Key_F5, N, 33203},
        {Qt::Key_F5, S, 33204},          {Qt::Key_F6, N, 35211},           {Qt::Key_F7, N, 33209},
        {Qt::Key_F8, N, 33201},          {Qt::Key_Home, A, 35357},         {Qt::Key_Insert, C, 57634},
        {Qt::Key_Insert, S, 57637},      {Qt::Key_Left, A, 35358},         {Qt::Key_Left, C | S, 35306},
        {Qt::Key_PageDown, A, 35355},    {Qt::Key_PageUp, A, 35356},       {Qt::Key_Right, A, 35359},
        {Qt::Key_Right, C | S, 35305},   {Qt::Key_Up, A, 35360},           {Qt::Key_W, C, 32800},
        {Qt::Key_X, C, 32801},           {Qt::Key_Y, C, 32802},            {Qt::Key_Z, C, 57643},
        {Qt::Key_Z, C | S, 57644},
    };
}

} // namespace

void RegisterImagesModeResources()
{
    RegisterMenuResource(CIndividualImagesFrame::IDR_IMAGES_MENU, ImagesModeMenu());
    RegisterAcceleratorResource(CIndividualImagesFrame::IDR_IMAGES_MENU, ImagesModeKeys());
    RegisterChromaKeyMenus();
}
