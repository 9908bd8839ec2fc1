#pragma once
// Dialogs built from templates fit their texts at the font they are shown with. Template
// rectangles were sized for one system font; with another font a label, button, check box or
// group title may need more room than its rectangle gives. When a dialog is first shown,
// every control placed at a template rectangle (DialogLayout, PlaceControl) that cannot show
// its whole text grows, and so does everything the dialog holds beside and around it:
// controls to the right of (or below) the grown edge move over by as much, controls that
// span the edge (group boxes, tab sheets, lists) widen with it, and the dialog grows by the
// same amount. Pages of a tab sheet are fitted first and the sheet sized to hold them. A
// drop-down list takes the height of its closed box (a template gives the height of the open
// list). Lists, grids and text boxes keep their template size as their minimum, and a dialog
// that holds one can be enlarged: the list takes the added room.
//
// UI thread only.

#include <QRect>
#include <QSize>

class QAbstractButton;
class QGroupBox;
class QString;
class QWidget;

namespace ui {

/// Where a button's text goes: the style's contents rectangle for the button's kind (push
/// button, check box or radio button), the width a push button's icon takes from it, and the
/// room the text needs there: its width with the icon's and, on a push button, a hair of room
/// beside the text; the height of its lines.
struct ButtonTextRoom {
    QRect contents;
    int iconRoom = 0;
    bool pushButton = true;
    QSize textNeed;
    /// The width left for the text.
    int TextWidth() const { return contents.width() - iconRoom; }
};
ButtonTextRoom TextRoomOf(const QAbstractButton *button);

/// The width a window needs to show `title` in its caption beside the title bar's icon and
/// buttons.
int CaptionWidth(const QString &title);

/// The width a group box needs to show its whole title, with the style's room before it and
/// as much (at least 4 pixels) after it; 0 for a box without a title.
int GroupTitleWidth(const QGroupBox *box);
/// How far below a group box's top edge the controls inside it may begin: under its title and
/// frame line.
int GroupContentsTop(const QGroupBox *box);
/// Frames drawn around other controls, as templates place group boxes, etched rectangles and
/// empty static texts: the other controls of their parent may lie inside them.
bool EnclosesSiblings(const QWidget *control);
/// Whether `control`, a child of the titled group box's parent and no frame itself, lies inside
/// the box but begins above where its contents may (a template's first row under a taller
/// title). Fitting moves such rows down and grows the box.
bool LiesUnderGroupTitle(const QGroupBox *box, const QWidget *control);

/// Marks a control as placed at a template rectangle (DialogLayout and PlaceControl do).
void MarkTemplatePlaced(QWidget *control);
bool IsTemplatePlaced(const QWidget *control);

/// Fits the window's template-placed controls to their texts, as described above; a second
/// call does nothing. A widget inside a window may be fitted the same way before it is shown
/// (a bar that keeps the places of its controls): the window's fitting then leaves it alone.
void FitDialogToTexts(QWidget *window);

/// Marks a window that lays itself out at whatever size it is given (a text box taking the
/// room): on a screen too small for it, it is made smaller instead of scrolled.
void SetShrinksToScreen(QWidget *window);

/// Installs an application-wide filter that fits every dialog when it is first shown, and
/// keeps every dialog and floating panel on the screen: none opens larger than the screen's
/// free area; a body that does not fit there shrinks to its least size or scrolls, with the
/// buttons that close the window (and a panel of its own buttons at its right) kept in view,
/// and its frame, title bar included, is placed on the screen once the window manager has
/// framed it. Call once, after the application object exists.
void InstallDialogFit();

} // namespace ui
