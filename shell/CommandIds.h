#pragma once
// Command ids that several screens share: the standard edit commands, the mode switches and
// the main frame's own commands. Each id has this one name; menus, key tables, tool bars,
// handlers and tests use it. A screen's own commands are declared in a header of that screen,
// the File menu's job commands by the job document (CTheDocument::Command). The numbers are
// kept: stored bar states and settings name commands by them.

/// Command ids of the shell and of the main frame.
enum ShellCommand : int {
    ID_MODE_DETAILS = 33202,
    ID_MODE_IMAGES = 33203,
    ID_MODE_POSES = 35211,
    ID_MODE_MATCH = 33204,
    ID_MODE_FORMS = 33209,
    ID_MODE_DESIGNER = 33201,
    ID_OPTIONS = 32824,
    ID_COLOR_MANAGEMENT = 32826,
    ID_WORKSPACES = 35255,
    ID_PACKAGES = 34401,
    ID_HELP_QUICK_START = 34702,
    ID_HELP_MANUAL = 34703,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_FILE_MRU_FIRST = 57616,
    ID_FILE_MRU_LAST = 57619,
    ID_SEND_TO_LAB = 32830,
    ID_FILE_PRINT_SETUP = 32823,
    ID_FILE_PRINT = 32822,
    ID_FILE_NOTES = 32832,
};

/// Each mode's menu and key table, one resource id for both.
enum ModeMenu : int {
    IDR_DETAILS_MENU = 510,
    IDR_IMAGES_MENU = 511,
    IDR_POSES_MENU = 720,
    IDR_MATCH_MENU = 537,
    IDR_FORMS_MENU = 599,
    IDR_DESIGN_MENU = 512,
};

/// The standard edit commands, shared by every screen that has them.
enum EditCommand : int {
    ID_EDIT_CLEAR = 57632,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_DELETE = 32811,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
};

/// The cell-list views' commands (the Images and Poses screens).
enum CellListCommand : int {
    ID_ACTIVATE = 32951,
    ID_IMAGES_OFF = 33008,
    ID_IMAGES_ON = 33009,
    ID_REMOVE_IMAGES = 33010,
    ID_ARRANGE_OFF = 33012,
    ID_ARRANGE_ON = 33013,
    ID_CELL_SIZE = 33014,
    ID_LOCK_CELL_SIZE = 33015,
};

/// The find bars' commands (the Images and Match screens).
enum FindCommand : int {
    ID_FIND_FOLDER = 33723,
    ID_FIND_SUBJECT = 33724,
    ID_FIND_NEXT = 33725,
    ID_FIND_PREVIOUS = 33726,
};

/// Retouch, in the Details and Poses screens.
enum RetouchCommand : int {
    ID_RETOUCH = 35249,
};

/// Commands of the Details and Images screens' tool bars whose pictures the shell draws.
enum ToolBarCommand : int {
    ID_FOLDER_NEW = 33501,
    ID_SET_HOME_FOLDER = 34003,
    ID_IMPORT_TEXT = 34002,
    ID_EXPORT_TEXT = 34004,
    ID_IMPORT_FROM_DISK = 33001,
    ID_EDIT_IMAGE = 33003,
};

/// The Images screen's tools, each chosen by its command.
enum ImagesTool : int {
    ID_TOOL_NONE = 33004,
    ID_TOOL_CROP = 33005,
    ID_TOOL_CHROMA_KEY = 33025,
};
