#pragma once
// The Images mode: its frame and its view. The frame is a mode frame holding a nested main
// window with the mode's tool bar, the correction and find bars docked on the left, the
// floating import options panel, and the view; it owns the two import dialogs, routes
// commands to the view, then the bars, then the panel, then itself, and tells the view and
// the find bar when the mode is shown and hidden. The view shows the images that pass the
// image filter.
//
// UI thread only.

#include "shell/CommandIds.h"
#include "common/Events.h"
#include "images/import/ImportMatching.h"
#include "screens/images/ImagesView.h"
#include "shell/ChildFrame.h"

#include <QRect>

#include <functional>
#include <memory>

class CImagesFromDiskDlg;
class CImagesFromHotDlg;
class CImagesImportPanelDlg;
class QDockWidget;
class QMainWindow;
class QToolBar;

/// The Images mode's view: the images view over the image filter.
class CIndividualImagesView : public CImagesView
{
public:
    using CImagesView::CImagesView;
    ID_LIST GetShownImageIds() override;
    bool IsImageShown(const QString &id) override;
    int32_t OnEvent(EventSource *source, Event *event) override;
};

/// A bar docked in the Images mode (the correction bar, the find bar): a widget with its own
/// commands, told when the mode is shown.
class IImagesBar : public CCmdTarget
{
public:
    virtual QWidget *Widget() = 0;
    virtual void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }

private:
    bool m_active = false;
};

class CIndividualImagesFrame : public CChildFrame, public EventSink
{
public:
    static constexpr int IDR_IMAGES_TOOLBAR = 532;
    enum Command : int {
        ID_IMPORT_FROM_HOT = 33020,
        ID_IMPORT_PANEL = 33019,
        ID_CHECK_IMAGES = 35246,
        ID_PURGE_IMAGES = 35292,
    };
    /// The docked bars' ids (their stored states are kept under them).
    enum Bar : int {
        IDD_CORRECTION_BAR = 162,
        IDD_FIND_BAR = 193,
        IDD_IMPORT_PANEL_BAR = 504,
    };

    /// What the frame takes from the application and the other features.
    struct Setup {
        /// The correction and find bars; stand-ins showing their names when null.
        std::unique_ptr<IImagesBar> correctionBar;
        std::unique_ptr<IImagesBar> findBar;
        /// Makes the chroma-key tool of the view; the stand-in when empty.
        std::function<std::unique_ptr<ChromaKeyTool>(CImagesView &)> chromaKeyTool;
        /// The main window's stored normal rectangle (empty when none was stored).
        QRect mainWindowRect;
        /// Where the capture programs' sockets are made (the user's runtime folder when empty).
        QString socketFolder;
        /// The import dialog's "Setu&p ..." of forming subjects from unmatched images; the
        /// button stays disabled without it.
        std::function<void(QWidget *parent)> subjectsSetupDialog;
        /// The choices of that dialog, for the subjects the import from disk makes for its
        /// images; without them those subjects get no fields filled.
        DetailsFromImagesSource detailsFromImages;
    };

    /// services go to the view and the bars (the options store must not be null).
    CIndividualImagesFrame(CTheDocument &doc, ImagesScreenServices services, QWidget *parent, Setup setup = Setup());
    ~CIndividualImagesFrame() override;

    CIndividualImagesView *View() const { return m_view; }
    QMainWindow *Inner() const { return m_inner; }
    QToolBar *ToolBar() const { return m_toolBar; }
    IImagesBar *CorrectionBar() const { return m_correction.get(); }
    IImagesBar *FindBar() const { return m_find.get(); }
    QDockWidget *PanelDock() const { return m_panelDock; }
    CImagesImportPanelDlg *ImportPanel() const { return m_panel; }
    CImagesFromDiskDlg *DiskDialog() const { return m_diskDlg; }
    CImagesFromHotDlg *HotDialog() const { return m_hotDlg; }

    void OnActivateMode() override;
    void OnDeactivateMode() override;
    void OnReactivate() override;
    int GetMenuId() const override { return IDR_IMAGES_MENU; }
    /// The view, the correction bar, the find bar, then the frame (the import panel has no
    /// commands of its own).
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;
    /// At idle the tool bar's buttons follow their commands, as the menus do when opened.
    int32_t OnEvent(EventSource *source, Event *event) override;

    /// Where the floating import panel goes: (R − 140, B − 50) dialog units from the main
    /// window's stored bottom-right corner, moved inside the available screen area.
    static QPoint ImportPanelPosition(const QRect &mainWindowRect, QSize dbu, QSize panelSize, const QRect &available);

private:
    void Build();
    void ToggleDialog(QWidget *dialog);
    /// Floats the import options panel with its top-left at R - 140, B - 50 dialog units of
    /// the main window's normal rectangle: the stored one, else the window as it is now.
    void PlaceImportPanel();
    void UpdateToolBar();

    CTheDocument &m_doc;
    ImagesScreenServices m_services;
    Setup m_setup;
    QMainWindow *m_inner = nullptr;
    QToolBar *m_toolBar = nullptr;
    CIndividualImagesView *m_view = nullptr;
    std::unique_ptr<IImagesBar> m_correction;
    std::unique_ptr<IImagesBar> m_find;
    QDockWidget *m_correctionDock = nullptr;
    QDockWidget *m_findDock = nullptr;
    QDockWidget *m_panelDock = nullptr;
    CImagesImportPanelDlg *m_panel = nullptr;
    bool m_panelShown = false;
    CImagesFromDiskDlg *m_diskDlg = nullptr;
    CImagesFromHotDlg *m_hotDlg = nullptr;
};

/// Enters menu 511 and key table 511 into the shell's tables.
void RegisterImagesModeResources();
