#pragma once
// The program's windows by name: every dialog, property page, bar and mode frame registers
// a factory that builds it as the program opens it (with whatever it works on), so a test
// can open each one at any font and check that it shows its controls and their texts whole.
//
// Libraries register their windows from one function each (RegisterOrdersWindows() and the
// like, in <folder>/<Folder>Windows.cpp); RegisterAllWindows() in app/ calls them all.
// A static library drops an object file nothing refers to, so registration is explicit
// rather than by static objects.
//
// UI thread only.

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace ui {

/// MainWindow: the program's main window with one mode showing, filling the least screen the
/// program runs on.
enum class WindowKind { Dialog, PropertyPage, Bar, ModeFrame, MainWindow };

const char *WindowKindName(WindowKind kind);

/// A window as a factory builds it: not shown yet, at the size it opens with. `context`
/// holds what the window works on (a document, the members a dialog edits...) and is
/// released after the window.
struct BuiltWindow {
    std::shared_ptr<void> context;
    std::unique_ptr<QWidget> window;
};

using WindowFactory = std::function<BuiltWindow()>;

struct RegisteredWindow {
    QString name; // "Packages", "Options > Paths", "Designer tools bar"
    WindowKind kind = WindowKind::Dialog;
    WindowFactory make;
};

/// Adds a window; a second registration under the same name replaces the first.
void RegisterWindow(const QString &name, WindowKind kind, WindowFactory make);

/// Every registered window, in the order registered.
const std::vector<RegisteredWindow> &RegisteredWindows();

/// Builds the named window; an empty BuiltWindow when no window has that name.
BuiltWindow BuildRegisteredWindow(const QString &name);

} // namespace ui
