/*
 * Keeps one process-wide list of window factories: registering adds or replaces an entry by name,
 * and building looks the name up and runs its factory at that moment.
 */
#include "platform/ui/WindowRegistry.h"

#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

std::vector<RegisteredWindow> &Registry()
{
    // Built on first use, so a registration finds the list ready however early it comes.
    static std::vector<RegisteredWindow> windows;
    return windows;
}

} // namespace

const char *WindowKindName(WindowKind kind)
{
    switch (kind) {
    case WindowKind::Dialog:
        return "dialog";
    case WindowKind::PropertyPage:
        return "property page";
    case WindowKind::Bar:
        return "bar";
    case WindowKind::ModeFrame:
        return "mode frame";
    case WindowKind::MainWindow: return "main window";
    }
    return "window";
}

void RegisterWindow(const QString &name, WindowKind kind, WindowFactory make)
{
    auto &windows = Registry();
    const auto same = std::find_if(windows.begin(), windows.end(),
                                   [&name](const RegisteredWindow &w) { return w.name == name; });
    // Replacing in place keeps the window's position in the list.
    if (same != windows.end()) {
        same->kind = kind;
        same->make = std::move(make);
        return;
    }
    windows.push_back(RegisteredWindow{name, kind, std::move(make)});
}

const std::vector<RegisteredWindow> &RegisteredWindows() { return Registry(); }

BuiltWindow BuildRegisteredWindow(const QString &name)
{
    // An entry with an empty factory is passed over, since calling an empty std::function throws.
    for (const auto &w : Registry())
        if (w.name == name && w.make)
            return w.make();
    return {};
}

} // namespace ui
