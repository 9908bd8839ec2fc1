// Menu 511 and key table 511: the Images mode's menu bar and keys.
#include "screens/images/IndividualImagesFrame.h"

#include "screens/images/ChromaKeyBar.h"
#include "shell/MenuResources.h"
#include "document/Document.h"
#include "export/ExportImagesCommand.h"
#include "screens/images/ChromaKeyFullTool.h"
#include "screens/images/ImageCorrectDlg.h"
#include "screens/images/ImageFindDlg.h"
#include "screens/images/ImagesView.h"
#include "shell/CommandIds.h"

namespace {

// Builds the menu tree by value; the order of the push_back calls is the order of the popups on
// the bar. In a caption, a single ampersand marks the letter that opens the item and a doubled one
// shows as an ampersand, so "Select crop && &scale image tool" reads "crop & scale" with s as its
// letter. The text after the tab names the key but does not bind it. The binding is a row in
// ImagesModeKeys, so moving Ctrl+W away from Size means changing both places.
MenuDef ImagesModeMenu()
{
    using M = MenuItemDef;
    // The rotate captions contain the degree sign, which takes more than one byte in UTF-8.
    // Decoding the literals byte by byte as Latin-1 would show a stray character before it.
    auto S = [](const char *text) { return QString::fromUtf8(text); };
    MenuDef menu;
    // Pushed first so that File is the leftmost popup. Its items are made by ApplicationFileMenu,
    // so they are not edited here.
    menu.popups.push_back(ApplicationFileMenu());
    menu.popups.push_back(M::Popup(S("&Edit"), {
                                                   M::Command(ID_EDIT_COPY, S("&Copy\tCtrl+Ins")),
                                                   M::Command(ID_EDIT_PASTE, S("&Paste\tShift+Ins")),
                                                   M::Command(ID_EDIT_DELETE, S("&Delete\tDel")),
                                                   M::Command(CImagesView::ID_DELETE_WITH_SUBJECT, S("Delete along with subject\tAlt+Del")),
                                                   M::Command(ID_EDIT_SELECT_ALL, S("&Select all\tCtrl+A")),
                                                   M::Separator(),
                                                   M::Command(CTheDocument::ID_ASPECT_RATIOS, S("&Aspect &ratio && head guides ...")),
                                               }));
    // Ids written with a class name come from that class: the frame for hot import, check and
    // purge, the correction bar for the Adjust items, the view for rotation, background and mask.
    // The unqualified ones, such as ID_EXPORT_IMAGES and the three tool ids, are shared. A nested
    // Popup is an item like the others, so submenus take their place in the list by position.
    menu.popups.push_back(M::Popup(
        S("&Images"),
        {
            M::Command(ID_IMPORT_FROM_DISK, S("&Import from disk ...\tF3")),
            M::Command(CIndividualImagesFrame::ID_IMPORT_FROM_HOT, S("Import from hot source ...")),
            M::Command(CIndividualImagesFrame::ID_IMPORT_PANEL, S("Import options panel ...")),
            M::Separator(),
            M::Command(CIndividualImagesFrame::ID_CHECK_IMAGES, S("&Check ...")),
            M::Command(ID_EXPORT_IMAGES, S("E&xport ...")),
            M::Command(CIndividualImagesFrame::ID_PURGE_IMAGES, S("&Purge ...")),
            M::Separator(),
            M::Popup(S("Ad&just"), {M::Command(CImageCorrectDlg::ID_FOCUS_SIZE, S("&Size\tCtrl+W")), M::Command(CImageCorrectDlg::ID_FOCUS_X, S("&X Offset\tCtrl+X")),
                                    M::Command(CImageCorrectDlg::ID_FOCUS_Y, S("&Y Offset\tCtrl+Y")), M::Separator(),
                                    M::Command(CImageCorrectDlg::ID_FOCUS_INTENSITY, S("&Intensity\tCtrl+I")), M::Command(CImageCorrectDlg::ID_FOCUS_CONTRAST, S("&Contrast\tCtrl+C")),
                                    M::Command(CImageCorrectDlg::ID_FOCUS_SATURATION, S("Sat&uration\tCtrl+U")), M::Command(CImageCorrectDlg::ID_FOCUS_RED, S("&Red/Cyan\tCtrl+R")),
                                    M::Command(CImageCorrectDlg::ID_FOCUS_GREEN, S("&Green/Magenta\tCtrl+G")),
                                    M::Command(CImageCorrectDlg::ID_FOCUS_BLUE, S("&Blue/Yellow\tCtrl+B"))}),
            M::Popup(S("R&otate"), {M::Command(CImagesView::ID_ROTATE_RIGHT, S("90° &right (CW)\tShift+Ctrl+R")),
                                    M::Command(CImagesView::ID_ROTATE_LEFT, S("90° &left (CCW)\tShift+Ctrl+L")),
                                    M::Command(CImagesView::ID_ROTATE_180, S("&180°\tShift+Ctrl+U")), M::Separator(),
                                    M::Command(CImagesView::ID_ROTATE_SLIGHTLY_RIGHT, S("Slightly right (CW)\tShift+Ctrl+Right")),
                                    M::Command(CImagesView::ID_ROTATE_SLIGHTLY_LEFT, S("Slightly left (CCW)\tShift+Ctrl+Left"))}),
            M::Popup(S("Bac&kground"), {M::Command(CImagesView::ID_BACKGROUND_SET, S("&Set ...\tCtrl+K")),
                                        M::Command(CImagesView::ID_BACKGROUND_FROM_FIELD, S("S&et from field ...\tCtrl+Alt+K")), M::Separator(),
                                        M::Command(CImagesView::ID_BACKGROUND_ON, S("&On\tShift+Ctrl+K")), M::Command(CImagesView::ID_BACKGROUND_OFF, S("O&ff\tShift+Alt+K"))}),
            M::Popup(S("&Mask"), {M::Command(CImagesView::ID_MASK_SET, S("&Set ...\tCtrl+M")), M::Command(CImagesView::ID_MASK_FROM_FIELD, S("S&et from field ...\tCtrl+Alt+M")),
                                  M::Separator(), M::Command(CImagesView::ID_MASK_ON, S("&On\tShift+Ctrl+M")),
                                  M::Command(CImagesView::ID_MASK_OFF, S("O&ff\tShift+Alt+M"))}),
            M::Command(CImagesView::ID_REFRESH, S("&Refresh\tCtrl+F3")),
            M::Command(ID_EDIT_IMAGE, S("&Edit image ...\tCtrl+E")),
            M::Command(CImagesView::ID_DUPLICATE, S("&Duplicate\tCtrl+D")),
            M::Separator(),
            M::Command(ID_TOOL_NONE, S("&No image tool")),
            M::Command(ID_TOOL_CROP, S("Select crop && &scale image tool")),
            M::Command(ID_TOOL_CHROMA_KEY, S("Select c&hroma key tool")),
            M::Separator(),
            M::Command(CImagesView::ID_SHOW_FILE_NAMES, S("Show &filenames\tAlt+Shift+F")),
        }));
    // The key is the one table 511 binds: Ctrl+Shift+S.
    menu.popups.push_back(M::Popup(S("Fi&nd"), {
                                                   M::Command(ID_FIND_SUBJECT, S("&Subject\tCtrl+Shift+S")),
                                                   M::Command(ID_FIND_FOLDER, S("&Folder\tCtrl+Shift+F")),
                                                   M::Separator(),
                                                   M::Command(ID_FIND_NEXT, S("&Next\tCtrl+]")),
                                                   M::Command(ID_FIND_PREVIOUS, S("&Previous\tCtrl+[")),
                                               }));
    return menu;
}

// The key table, with one row of key, modifiers and command for each binding. Two rows may run the
// same command: file names answer to Alt+Shift+F and Ctrl+Shift+T, and undo to Ctrl+Z and
// Alt+Backspace. The same key with the same modifiers must not appear twice, or it would be
// unclear which command it means. Letters that are usual editing keys elsewhere adjust the image
// here: Ctrl+C is contrast, Ctrl+X and Ctrl+Y are the offsets. Copy, paste and cut are therefore
// on Ctrl+Insert, Shift+Insert and Shift+Delete, and redo is on Ctrl+Shift+Z.
std::vector<AccelDef> ImagesModeKeys()
{
    // Short names keep the rows readable; they combine with a bar, so C | S is Ctrl+Shift.
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, A = Qt::AltModifier;
    const Qt::KeyboardModifiers N = Qt::NoModifier;
    // Some rows have no item in the popups built above. Alt with an arrow pans the chroma-key
    // tool, Alt+Page Down zooms in, Alt+Page Up zooms out and Alt+Home resets the zoom. F4 to F8
    // change the mode, where Shift+F5 leads to matching and plain F5 to images.
    return {
        {Qt::Key_BracketLeft, C, ID_FIND_PREVIOUS}, {Qt::Key_BracketRight, C, ID_FIND_NEXT}, {Qt::Key_A, C, ID_EDIT_SELECT_ALL},
        {Qt::Key_B, C, CImageCorrectDlg::ID_FOCUS_BLUE},           {Qt::Key_C, C, CImageCorrectDlg::ID_FOCUS_CONTRAST},            {Qt::Key_D, C, CImagesView::ID_DUPLICATE},
        {Qt::Key_E, C, ID_EDIT_IMAGE},           {Qt::Key_F, C | S, ID_FIND_FOLDER},        {Qt::Key_F, A | S, CImagesView::ID_SHOW_FILE_NAMES},
        {Qt::Key_G, C, CImageCorrectDlg::ID_FOCUS_GREEN},           {Qt::Key_I, C, CImageCorrectDlg::ID_FOCUS_INTENSITY},            {Qt::Key_K, C, CImagesView::ID_BACKGROUND_SET},
        {Qt::Key_K, C | A, CImagesView::ID_BACKGROUND_FROM_FIELD},       {Qt::Key_K, C | S, CImagesView::ID_BACKGROUND_ON},        {Qt::Key_K, A | S, CImagesView::ID_BACKGROUND_OFF},
        {Qt::Key_L, C | S, CImagesView::ID_ROTATE_LEFT},       {Qt::Key_M, C, CImagesView::ID_MASK_SET},            {Qt::Key_M, C | A, CImagesView::ID_MASK_FROM_FIELD},
        {Qt::Key_M, C | S, CImagesView::ID_MASK_ON},       {Qt::Key_M, A | S, CImagesView::ID_MASK_OFF},        {Qt::Key_N, C, CTheDocument::ID_FILE_NEW},
        {Qt::Key_N, C | S, CTheDocument::ID_FILE_NEW_FROM_FILE},       {Qt::Key_O, C, CTheDocument::ID_FILE_OPEN},            {Qt::Key_P, C, ID_FILE_PRINT},
        {Qt::Key_R, C, CImageCorrectDlg::ID_FOCUS_RED},           {Qt::Key_R, C | S, CImagesView::ID_ROTATE_RIGHT},        {Qt::Key_S, C, CTheDocument::ID_FILE_SAVE},
        {Qt::Key_S, C | S, ID_FIND_SUBJECT},       {Qt::Key_T, C | S, CImagesView::ID_SHOW_FILE_NAMES},        {Qt::Key_U, C, CImageCorrectDlg::ID_FOCUS_SATURATION},
        {Qt::Key_U, C | S, CImagesView::ID_ROTATE_180},       {Qt::Key_Backspace, A, ID_EDIT_UNDO},    {Qt::Key_Delete, A, CImagesView::ID_DELETE_WITH_SUBJECT},
        {Qt::Key_Delete, S, ID_EDIT_CUT},      {Qt::Key_Down, A, CChromaKeyTool::ID_PAN_DOWN},         {Qt::Key_F3, N, ID_IMPORT_FROM_DISK},
        {Qt::Key_F3, C, CImagesView::ID_REFRESH},          {Qt::Key_F4, N, ID_MODE_DETAILS},           {Qt::Key_F5, N, ID_MODE_IMAGES},
        {Qt::Key_F5, S, ID_MODE_MATCH},          {Qt::Key_F6, N, ID_MODE_POSES},           {Qt::Key_F7, N, ID_MODE_FORMS},
        {Qt::Key_F8, N, ID_MODE_DESIGNER},          {Qt::Key_Home, A, CChromaKeyTool::ID_ZOOM_RESET},         {Qt::Key_Insert, C, ID_EDIT_COPY},
        {Qt::Key_Insert, S, ID_EDIT_PASTE},      {Qt::Key_Left, A, CChromaKeyTool::ID_PAN_LEFT},         {Qt::Key_Left, C | S, CImagesView::ID_ROTATE_SLIGHTLY_LEFT},
        {Qt::Key_PageDown, A, CChromaKeyTool::ID_ZOOM_IN},    {Qt::Key_PageUp, A, CChromaKeyTool::ID_ZOOM_OUT},       {Qt::Key_Right, A, CChromaKeyTool::ID_PAN_RIGHT},
        {Qt::Key_Right, C | S, CImagesView::ID_ROTATE_SLIGHTLY_RIGHT},   {Qt::Key_Up, A, CChromaKeyTool::ID_PAN_UP},           {Qt::Key_W, C, CImageCorrectDlg::ID_FOCUS_SIZE},
        {Qt::Key_X, C, CImageCorrectDlg::ID_FOCUS_X},           {Qt::Key_Y, C, CImageCorrectDlg::ID_FOCUS_Y},            {Qt::Key_Z, C, ID_EDIT_UNDO},
        {Qt::Key_Z, C | S, ID_EDIT_REDO},
    };
}

} // namespace

// Menu and keys are registered under the same id, so a lookup by IDR_IMAGES_MENU finds the pair.
// Both are built during this call, which therefore has to come before anything asks for them. The
// chroma-key menus are registered along with them, so that one call prepares the whole mode.
void RegisterImagesModeResources()
{
    RegisterMenuResource(IDR_IMAGES_MENU, ImagesModeMenu());
    RegisterAcceleratorResource(IDR_IMAGES_MENU, ImagesModeKeys());
    RegisterChromaKeyMenus();
}
