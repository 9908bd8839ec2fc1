#pragma once
// What every mode frame builds on: the frame base the main window shows one of at a time,
// the numbering of the modes, and the factory through which the application installs the
// screens' frames, so that a screen never needs the application itself.
//
// UI thread only.

#include "shell/CommandTarget.h"

#include <QString>
#include <QWidget>

#include <functional>

class IShellDocument;
class QAction;
class QIcon;
class QToolBar;

/// Base of the six mode frames.
class CChildFrame : public QWidget, public CCmdTarget
{
public:
    explicit CChildFrame(QWidget *parent = nullptr);

    /// Shows the frame and calls OnActivateMode, when it is not active.
    void ActivateMode();
    /// Hides the frame and calls OnDeactivateMode, when it is active.
    void DeactivateMode();
    bool IsActiveMode() const { return m_active; }

    virtual void OnDeactivateMode() {}
    virtual void OnActivateMode() {}
    /// The user chose the mode that is already active.
    virtual void OnReactivate() {}
    /// The id of the mode's menu and key table.
    virtual int GetMenuId() const { return 0; }

protected:
    /// Titles the main window the frame sits in "Quorvantelle", followed by " - " and the
    /// job's path when a job is open.
    void ShowJobInTitle(const QString &path);
    /// Adds a button for a command to the mode's tool bar: its text is the tooltip when an
    /// icon is given. The command runs through the main window's routing when the frame
    /// sits in one (New, Open and Save are the main window's), else through the frame's; the
    /// buttons' states are refreshed after it.
    QAction *AddToolBarCommand(QToolBar *bar, int id, const QString &text, const QIcon &icon);
    /// Sets each command button's enabled and checked state from the same routing; a button
    /// whose command nothing handles yet is disabled.
    void UpdateToolBarCommands(QToolBar *bar);

private:
    CCmdTarget &ToolBarTarget();

    bool m_active = false;
};

/// The modes, numbered 1 to 6.
enum Mode : int { ModeDetails = 1, ModeImages, ModePoses, ModeMatch, ModeForms, ModeDesigner };

/// Makes the frame of a mode; the shell's own frames are used for modes without one.
using ModeFrameFactory = std::function<CChildFrame *(int mode, IShellDocument &doc, QWidget *parent)>;

/// A window that wants the capture programs' notifications; every descendant of the main
/// window that implements it receives them.
class ICaptureReceiver
{
public:
    virtual ~ICaptureReceiver() = default;
    virtual void OnCaptureMessage(const QString &name, quintptr wParam, qintptr lParam) = 0;
};
