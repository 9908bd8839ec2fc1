/*
 * Hands out one process-wide print settings object through an atomic pointer: the installed one,
 * not owned here, or a record built on first use.
 */
#include "color/IcmPrintSettings.h"

#include <atomic>

namespace {

IcmPrintSettingsRecord &BuiltinRecord()
{
    static IcmPrintSettingsRecord record;
    return record;
}

std::atomic<IIcmPrintSettings *> g_settings{nullptr};

} // namespace

IIcmPrintSettings &GetIcmPrintSettings()
{
    IIcmPrintSettings *settings = g_settings.load();
    return settings ? *settings : BuiltinRecord();
}

void SetIcmPrintSettings(IIcmPrintSettings *settings)
{
    g_settings.store(settings);
}
