#pragma once
// What the design templates ask of the application: the user's measurement units, whether
// template folders are watched, the default template folders, and where DesignsChange goes.
// The application installs its answers at start-up; without them the templates run with the
// option defaults (inches, watching on, no default folders) and raise DesignsChange on the
// application's event source, so tests and tools need no shell.
//
// UI thread only.

#include <QStringList>

#include <functional>

class Event;

struct DesignHost {
    /// "UseMetricUnits": millimetres when true, inches when false.
    std::function<bool()> useMetricUnits;
    /// "MonitorTemplatePaths": the template folders are watched.
    std::function<bool()> monitorTemplatePaths;
    /// The template folders of the path settings, in the user's order.
    std::function<QStringList()> defaultTemplateFolders;
    /// Raises an application-wide event (DesignsChange); default: the application's source.
    std::function<void(Event &)> fireEvent;
};

/// Replaces the installed answers; unset members keep their defaults.
void InstallDesignHost(const DesignHost &host);
const DesignHost &GetDesignHost();

bool DesignUsesMetricUnits();
bool DesignMonitorsTemplatePaths();
QStringList DesignDefaultTemplateFolders();
void FireDesignApplicationEvent(Event &event);
/// 4 (millimetre) with metric units, else 3 (inch).
int DesignUserUnits();
