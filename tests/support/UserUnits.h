#pragma once
// The user's units as the Options sheet leaves them: "UseMetricUnits" of "Settings" in the
// settings store, where the design templates read it. The value before (or its absence) is
// back when the guard goes.
#include "platform/registry/SettingsStore.h"

#include <optional>

class ScopedUserUnits
{
public:
    explicit ScopedUserUnits(bool metric) : m_before(AppSettings().DWord(Section(), Name()))
    {
        AppSettings().SetDWord(Section(), Name(), metric ? 1 : 0);
    }
    ~ScopedUserUnits()
    {
        if (m_before)
            AppSettings().SetDWord(Section(), Name(), *m_before);
        else
            AppSettings().DeleteValue(Section(), Name());
    }
    ScopedUserUnits(const ScopedUserUnits &) = delete;
    ScopedUserUnits &operator=(const ScopedUserUnits &) = delete;

private:
    static QString Section() { return QStringLiteral("Settings"); }
    static QString Name() { return QStringLiteral("UseMetricUnits"); }
    std::optional<std::uint32_t> m_before;
};
