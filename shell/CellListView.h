#pragma once
// The frame of the screens' cell-list views: a grid of owner-drawn cells above the cell layout
// bar, with the focus marker in the bottom right corner. It keeps the windows, the fonts of the
// cells' labels, numbers and tags and the layout, and draws the parts the cells share; a view
// adds its cells, its events and its commands.
//
// UI thread only.

#include "common/BlendTable.h"
#include "common/Events.h"
#include "common/Utilities.h"
#include "controls/OwnerCellCtl.h"
#include "shell/CellLayoutBar.h"
#include "shell/CommandTarget.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>

class CTheDocument;
class QPainter;
class QToolBar;
namespace jvqImage {
class IBitmap;
}

/// The fonts of a cell's texts, sized from a vertical dialog base unit: the label (what the
/// cell stands for), the image number and the file-name tag.
struct CELL_FONTS {
    explicit CELL_FONTS(int dbuY);
    QFont label;
    QFont number;
    QFont tag;
};

class CCellListView : public QWidget, public COwnerCellCtlOwner, public EventSink, public CCmdTarget
{
public:
    QToolBar *ToolBar() const { return m_toolBar; }
    QWidget *FocusMarker() const { return m_focusMarker; }
    VIEW_ARRANGE &Arrangement() { return m_arrange; }
    bool IsActive() const { return m_active; }

    /// Gives the cell list the grid the layout asks for and refreshes the layout bar.
    void RelayoutCells();
    void RefreshToolBar();

    /// The picture of an image for a cell; null when there is nothing to draw. ready turns false
    /// when the picture must still be loaded (a quick draw takes cached pictures only), so the
    /// cell is drawn again later; a picture without pixels is ready with nothing to draw.
    static std::shared_ptr<jvqImage::IBitmap> CellPicture(CTheDocument &doc, const QString &image, bool quick,
                                                          bool &ready);
    /// A sunken edge just outside r: dark top and left, white bottom and right.
    static void DrawSunkenFrame(QPainter *dc, const QRect &r);
    /// A one-pixel outline just inside r.
    static void OutlineRect(QPainter *dc, const QRect &r, const QColor &colour);
    /// The part src of a picture (the whole picture when src is empty) into dest, colour-managed
    /// for the display (plainly drawn when the display profile fails).
    static void DrawCellPicture(QPainter &painter, const std::shared_ptr<jvqImage::IBitmap> &bitmap, const QRect &dest,
                                const QRectF &src = QRectF());

protected:
    /// The cells' shadow grey and the light grey of a turned-off image's number box.
    static inline const QColor kShadow{64, 64, 64};
    static inline const QColor kLightGrey{196, 196, 196};

    /// An image's number box: a shadow shadowOffset pixels down and right, the box white (light
    /// grey for an image turned off) with an outline, the text centred in the number font.
    void DrawNumberBox(QPainter *dc, const QRect &box, const QString &text, bool imageOff, int shadowOffset,
                       const QColor &outline) const;
    /// A file-name tag: frosted, outlined in light grey, the text centred in the tag font and
    /// elided to the tag's width.
    void DrawFileNameTag(QPainter *dc, const QRect &tag, const QString &text) const;

    /// dbuY is the view's vertical dialog base unit, which sizes the cells' fonts.
    CCellListView(int dbuY, QWidget *parent);

    /// Makes the layout bar (the button commands go to RunCommand), the cell list under its
    /// name and the list's focus marker; false when the list cannot be made.
    bool CreateCellWindows(const QString &barName, const CELL_LAYOUT_COMMANDS &ids, COwnerCellCtl *list,
                           const QString &listName);
    /// Empties and deletes the cell list (a view's destructor calls it while the view still
    /// answers for the cells).
    void DestroyCellList();
    /// Places the windows in a client of cx × cy: the cells from top down to the layout bar
    /// along the bottom; false until they are made.
    bool PlaceCellWindows(int cx, int cy, int top);
    /// Lays the children out after a resize; the default places the cell windows from the top
    /// and relays the cells out.
    virtual void LayoutChildren(int cx, int cy);
    virtual void RunCommand(int id) = 0;

    void resizeEvent(QResizeEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;

    QToolBar *m_toolBar = nullptr;
    COwnerCellCtl *m_list = nullptr;
    QWidget *m_focusMarker = nullptr;
    const CELL_FONTS m_fonts;
    BLENDTABLE m_blend;
    bool m_active = false;
    VIEW_ARRANGE m_arrange;
};
