#pragma once
// Tweaking one laid-out composite page by hand. The page is wrapped in a design instance of
// its own (a composite page design whose images are clones of the page as laid out), shown in
// a "Tweak Page" window that reuses the designer's view and tools bar, and run modally: the
// main window is disabled until the window closes, and owns the window, which stays above it. Save hands each changed
// clone with the page it was cloned from to the job document, which keeps the differences as
// the composite's page tweaks.
//
// UI thread only.

#include "design/Design.h"
#include "screens/designer/DesignUser.h"
#include "shell/CommandTarget.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CCompositePage;
class CDesignImageView;
class CDesignToolsDlg;
class CPage;
class CTheDocument;
class IDesignerDialogs;
class QToolBar;

/// One laid-out page as a composite page design. Version 2 (non-rotated) is the page as first
/// built; version 1 (rotated) exists for a multi-page composite with pages, and is its page 0.
class CThisDesignInstance : public CDesignInstance
{
public:
    /// Loads the page's images and clones the page of each version. A failing imaging call
    /// passes on as ComError; nothing is kept then.
    CThisDesignInstance(CTheDocument *document, const QString &key, CPage *page, bool multiPage);
    CThisDesignInstance(CTheDocument *document, const QString &key, CCompositePage *page);
    ~CThisDesignInstance() override;

    int GetKind() const override { return 5; }
    bool UsesAbstractUnits() const override { return false; }
    bool KindFlag() const override { return false; }
    bool IsEmbeddedKind() const override { return false; }
    bool SupportsCutMarks() const override { return true; }
    bool HasMainImage() const override { return true; }
    bool SupportsOrientationVersions() const override { return HasOrientationVersions(); }
    bool ReservedFlag() const override { return false; }
    bool HasOrientationVersions() const override { return m_versions[0].clone != nullptr; }
    DesignImagePtr GetCurrentImage(bool forEdit) override;
    DesignImagePtr GetVersion1Image(bool forEdit) override;
    DesignImagePtr GetVersion2Image(bool forEdit) override;
    const CUTMARKS &GetCutMarks() const override { return m_cutMarks; }

    bool IsResizable() const override { return false; }
    bool IsEditable() const override { return false; }
    bool KeepsDefaultSize() const override { return false; }
    /// Stores the tweaks of every version changed since the last save; true.
    bool SaveToOwner() override;
    bool IsVersion1Open() const override { return m_open == 1; }
    bool IsVersion2Open() const override { return m_open == 2; }
    void OpenVersion1() override { Open(1); }
    void OpenVersion2() override { Open(2); }
    DesignImagePtr GetDefaultImage(bool forEdit) override;

    QString GetKey() const { return m_key; }
    /// Whether the version's clone changed since it was made or last stored.
    bool IsVersionChanged(int version) const;

private:
    class ChangeSink;
    struct Version {
        DesignImagePtr laidOut;
        DesignImagePtr clone;
        std::shared_ptr<ChangeSink> sink;
        std::uint32_t cookie = 0;
        bool changed = false;
    };

    void TakeVersion(Version &version, CPage &page);
    void Release();
    void Open(int version);

    CTheDocument *m_document;
    QString m_key;
    CPage *m_page;
    CUTMARKS m_cutMarks;
    int m_open = 2;
    Version m_versions[2]; // [0] version 1 (rotated), [1] version 2 (non-rotated)
};

/// The top-level window of a tweak: menu and keys 513, the tool bars "Main" (Save), "Tools"
/// (the layout buttons) and "Rotation" (the two versions), the designer's tools bar and view.
class CTweakPageFrame : public QMainWindow, public CDesignUser, public CCmdTarget
{
public:
    static constexpr int IDR_TWEAK_MENU = 513;
    static constexpr const char *kSection = "Tweak Page Frame\\";
    static constexpr const char *kBarsSection = "Tweak Page Frame\\Bars\\";

    /// `close` is what the frame calls to end the tweak (the owner's close message); `dialogs`
    /// runs the designer's dialogs for the frame and its view, and must outlive the frame.
    CTweakPageFrame(QWidget *owner, CTheDocument *document, IDesignerDialogs &dialogs, std::function<void()> close);
    ~CTweakPageFrame() override;

    /// Binds the frame, its tools bar and its view to the design, in that order.
    void SetDesign(CDesignInstance *design);

    bool RouteCommand(int id, bool execute, CmdUI *ui) override;
    /// Runs a command as the menu and the keys do; true when it ran.
    bool Execute(int id);
    /// Refreshes the enabled and checked states of the bars and the menu.
    void UpdateCommands();

    CDesignImageView *View() const { return m_view; }
    CDesignToolsDlg *ToolsBar() const { return m_tools; }
    QToolBar *Bar(int index) const { return m_bars[index]; }

    /// The normal-position rectangle stored in "WindowPos": four integers with a size above
    /// zero; anything else is no value.
    static bool ParseWindowPos(const QString &text, QRect &rect);
    /// Where a stored rectangle opens: moved inside the screen's available area when it lies
    /// (partly) outside it; 640 x 480 centred when there is none.
    static QRect PlaceWindow(const std::optional<QRect> &stored, const QRect &screen);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void Build();
    void RegisterCommands();
    void RestorePlacement();
    void SavePlacement();
    void Save();

    QWidget *m_owner;
    CTheDocument *m_document;
    IDesignerDialogs &m_dialogs;
    std::function<void()> m_close;
    QToolBar *m_bars[3] = {};
    QToolBar *m_toolsBand = nullptr;
    CDesignToolsDlg *m_tools = nullptr;
    CDesignImageView *m_view = nullptr;
    bool m_saved = false;
};

/// The tweak of one page: refuses a page laid out over several pages ("Cannot tweak this
/// page"), else runs the tweak frame over the page until it closes, with the main window
/// (the owner's window, else the application's) disabled; the main window, the focus and
/// the frame are restored on every way out. Failures, a page that cannot be drawn among
/// them, pass on before the frame exists. While a tweak runs, a second one only brings the
/// first forward. The frame opens the designer's dialogs through `dialogs`.
void RunTweakPageOn(CTheDocument *document, const QString &key, CPage &page, bool singlePage, bool multiPage,
                    IDesignerDialogs &dialogs, QWidget *owner);
/// Whether a tweak runs now (its frame is open).
bool IsTweakPageRunning();
/// The Tweak page command's body for the composite with the key: lays the page out and runs
/// the tweak over it; errors are reported.
void RunTweakPage(CTheDocument *document, const QString &key, IDesignerDialogs &dialogs, QWidget *owner);

/// Enters menu 513 and key table 513 into the shell's tables.
void RegisterTweakPageResources();
