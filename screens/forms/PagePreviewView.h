#pragma once
// The preview pane of the Form pages mode: the pages of the selected composites, one at a
// time in a one-cell list, each built when first needed and filled in portrait by portrait
// during idle time. Only one image is loaded per application idle event, the visible
// composite first, so the screen never waits for a page; an image loaded into the visible
// page is drawn at once over what is already there.
//
// The operator steps through the selected composites and through the pages of a composite
// with a page set (and its static version), and can have the identifying text of the
// subject under the mouse shown in a pop-up. The Form pages frame creates the view, hands it
// the selected composites and routes the View commands to it (RouteCommand).
//
// Pages come from a factory: the program's composite pages by default, anything that
// answers CPreviewPage in tests. The view owns every page it built. UI thread only; the
// pages' arrangement workers are polled, never waited for.

#include "common/Events.h"
#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "common/geometry/JvqFrame.h"
#include "controls/OwnerCellCtl.h"
#include "screens/forms/FormsOptions.h"
#include "shell/CommandTarget.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CPage;
class CTheDocument;
class CGridTitleTip;
class QToolBar;
class QAction;

/// What the preview asks of a page beyond CPage.
class CPreviewPage
{
public:
    virtual ~CPreviewPage() = default;
    virtual CPage &Page() = 0;
    virtual bool IsMultiPage() = 0;
    /// The subject whose block lies under the point of the page; empty when none. `frame`
    /// receives the block's frame in the page.
    virtual QString HitTestItem(const jvqImage::TJvqPoint &point, jvqImage::Frame *frame) = 0;
    /// The page's last build failed (the page swallows the failure; the view keeps no such
    /// page). False by default.
    virtual bool HasFailed() { return false; }
};

/// Makes the page of a composite; may throw.
using PreviewPageFactory = std::function<std::unique_ptr<CPreviewPage>(CTheDocument *, const QString &)>;

/// The program's factory: a composite page of the document.
std::unique_ptr<CPreviewPage> MakeCompositePreviewPage(CTheDocument *document, const QString &key);

class CCompositeFormImagesView : public QWidget, public COwnerCellCtlOwner, public EventSink, public CCmdTarget
{
public:
    enum Command : int {
        ID_NEXT_COMPOSITE = 34106,
        ID_PREV_COMPOSITE = 34107,
        ID_PREV_PAGE = 33401,
        ID_NEXT_PAGE = 33402,
        ID_FIRST_PAGE = 33403,
        ID_LAST_PAGE = 33404,
        ID_STATIC_PAGE = 33405,
        ID_DESCRIPTION_POPUP = 33406,
    };

    /// A composite's cached page: none when building it failed; the rectangle (cell list
    /// coordinates) it was last drawn in, empty until drawn.
    struct PAGE_ENTRY
    {
        std::unique_ptr<CPreviewPage> page;
        QRect drawn;
    };

    /// The cell list: one cell across and down, with a vertical scroll bar.
    class CCompositesCtl : public COwnerCellCtl
    {
    public:
        CCompositesCtl(CCompositeFormImagesView &view, QWidget *parent);
    };

    /// Where the "PagePopup" option lives (the program's options, handed in by the frame).
    using OptionAccess = FormsOption;

    CCompositeFormImagesView(CTheDocument *document, OptionAccess popup, QWidget *parent = nullptr,
                             PreviewPageFactory factory = {});
    ~CCompositeFormImagesView() override;

    /// Dialog base units for the page inset and the pop-up font; measured from the
    /// application font while unset (0).
    static void SetBaseUnits(int dbuX, int dbuY);

    /// Drops every cached page and shows the composites in the order given.
    void SetComposites(const ID_LIST &keys);
    /// Drops every cached page and shows nothing.
    void ClearAll();
    /// The cached entry of the composite, its page built first when missing.
    PAGE_ENTRY &GetPageEntry(const QString &key);
    /// One idle step: true while work is left.
    bool IdleStep();

    const ID_LIST &Shown() const { return m_shown; }
    bool IsWorkPending() const { return m_workPending; }
    int Progress() const { return m_progress; }
    bool HasCachedEntry(const QString &key) const { return m_cache.count(key) != 0; }
    std::size_t CachedCount() const { return m_cache.size(); }
    CCompositesCtl *Cells() const { return m_cells; }
    QToolBar *ToolBar() const { return m_toolBar; }
    CGridTitleTip *TitleTip() const { return m_tip; }
    /// The toolbar's action of a command; null for one it lacks.
    QAction *ToolAction(int id) const;
    /// Refreshes the toolbar's enabled and checked states from the commands' updates.
    void UpdateToolBar();
    /// The page area of a cell: the cell shrunk by 5 dialog units on every side.
    static QRect PageArea(const QRect &cell);

    // COwnerCellCtlOwner.
    bool DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip,
                  int state) override;
    void CellLButtonDown(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellLButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellMouseMove(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;

    // EventSink.
    int32_t OnEvent(EventSource *source, Event *event) override;

private:
    void RegisterCommands();
    /// The page of the visible composite, from the cache (built when missing); null when none.
    CPreviewPage *VisiblePage();
    void ChangePageIndex(int index);
    bool StepComposite(const QString &key, int *progress);
    /// A page that cannot be built or drawn: its entry keeps no page (a grey, framed cell, its
    /// page commands disabled, no idle work) until the cache is dropped.
    void DropFailedPage(const QString &key);
    void DropPages();
    /// Repaints the shown cells after their pages were dropped, so they are built again now.
    void RedrawShownPages();
    void DrawPage(QPainter *dc, int index, const QRect &rcCell);
    bool PopupOn() const;
    void SetPopupOn(bool on);

    CTheDocument *m_document;
    OptionAccess m_popup;
    bool m_ownPopup = false;
    PreviewPageFactory m_factory;
    QToolBar *m_toolBar = nullptr;
    CCompositesCtl *m_cells = nullptr;
    CGridTitleTip *m_tip = nullptr;
    std::map<int, QAction *> m_actions;
    ID_LIST m_shown;
    std::map<QString, PAGE_ENTRY, ObjectIDLess> m_cache;
    bool m_workPending = false;
    int m_progress = 0;
};
