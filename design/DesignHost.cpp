/*
 * Keeps one process-wide set of callbacks and looks it up on each question, so a new install takes
 * effect at the next call. An empty callback falls through to a built-in answer.
 */
#include "design/DesignHost.h"

#include "common/AppEvents.h"

namespace {

DesignHost &DesignHostInstance()
{
    static DesignHost host;
    return host;
}

} // namespace

void InstallDesignHost(const DesignHost &host)
{
    // The whole struct is replaced, so a callback from an earlier install does not survive.
    DesignHostInstance() = host;
}

const DesignHost &GetDesignHost()
{
    return DesignHostInstance();
}

bool DesignUsesMetricUnits()
{
    const auto &f = GetDesignHost().useMetricUnits;
    return f ? f() : false;
}

bool DesignMonitorsTemplatePaths()
{
    const auto &f = GetDesignHost().monitorTemplatePaths;
    return f ? f() : true;
}

QStringList DesignDefaultTemplateFolders()
{
    const auto &f = GetDesignHost().defaultTemplateFolders;
    return f ? f() : QStringList();
}

void FireDesignApplicationEvent(Event &event)
{
    const auto &f = GetDesignHost().fireEvent;
    if (f)
        f(event);
    else
        AppEventSource().Fire(&event);
}

int DesignUserUnits()
{
    return DesignUsesMetricUnits() ? 4 : 3;
}
