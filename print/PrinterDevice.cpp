/*
 * Keeps a chosen printer as a name, optional device settings and an optional colour profile, and
 * moves them to and from the profile store. Questions for the driver go through one process-wide
 * set of hooks, each tested before it is called. Device settings cross both borders as byte blocks
 * and are parsed again on the way in.
 */
#include "print/PrinterDevice.h"

#include "platform/registry/Profile.h"
#include "print/PrintEscape.h"

#include <utility>

namespace {

PRINTERDEVICE::DriverHooks &Hooks()
{
    // A function-local static is built at first use, so hooks can be installed from any
    // initialiser without depending on the order of static construction.
    static PRINTERDEVICE::DriverHooks hooks;
    return hooks;
}

} // namespace

PRINTERDEVICE::DriverHooks PRINTERDEVICE::SetDriverHooks(DriverHooks hooks)
{
    return std::exchange(Hooks(), std::move(hooks));
}

std::vector<QString> PRINTERDEVICE::EnumPrinters()
{
    const DriverHooks &hooks = Hooks();
    return hooks.printers ? hooks.printers() : std::vector<QString>();
}

PRINTERDEVICE::PRINTERDEVICE(const QString &name) : m_strName(name) {}

void PRINTERDEVICE::Load(const QString &section, const QString &prefix)
{
    // SetDevModeBlock() runs only when a stored block exists, so without this reset a second
    // Load() would keep the previous printer's settings.
    m_pDevMode.reset();
    m_strName = GetProfileString(section, prefix + QStringLiteral("Name"));
    if (const auto block = GetProfileBinary(section, prefix + QStringLiteral("DevMode")))
        SetDevModeBlock(*block);
    m_strIcmProfile = GetProfileString(section, prefix + QStringLiteral("ICMProfile"));
}

void PRINTERDEVICE::Save(const QString &section, const QString &prefix) const
{
    WriteProfileString(section, prefix + QStringLiteral("Name"), m_strName);
    WriteProfileBinary(section, prefix + QStringLiteral("DevMode"), GetDevModeBlock());
    WriteProfileString(section, prefix + QStringLiteral("ICMProfile"),
                       m_strIcmProfile.isEmpty() ? std::nullopt : std::optional<QString>(m_strIcmProfile));
}

int PRINTERDEVICE::GetDevModeSize() const
{
    // Settings without driver bytes still count kFixedSize; with 20 such bytes the result is
    // kFixedSize + 20.
    return m_pDevMode ? DEVMODE::kFixedSize + int(m_pDevMode->driverExtra.size()) : 0;
}

QByteArray PRINTERDEVICE::GetDevModeBlock() const
{
    return m_pDevMode ? m_pDevMode->ToBlock() : QByteArray();
}

void PRINTERDEVICE::SetDevModeBlock(const QByteArray &block)
{
    m_pDevMode = DEVMODE::FromBlock(block);
}

// Sends the current block, empty when there are no settings, and replaces m_pDevMode only after
// the answer has been parsed. A missing hook or a missing answer returns false and leaves the old
// settings in place.
bool PRINTERDEVICE::DriverExchange(QWidget *owner, bool prompt)
{
    const DriverHooks &hooks = Hooks();
    if (!hooks.documentProperties)
        return false;
    const auto result = hooks.documentProperties(m_strName, GetDevModeBlock(), prompt, owner);
    if (!result)
        return false;
    auto devMode = DEVMODE::FromBlock(*result);
    // A driver answer that is not a valid block must not replace good settings.
    if (!devMode)
        return false;
    m_pDevMode = std::move(devMode);
    return true;
}

bool PRINTERDEVICE::EditProperties(QWidget *owner)
{
    return DriverExchange(owner, true);
}

bool PRINTERDEVICE::ValidateDevMode(QWidget *owner)
{
    return DriverExchange(owner, false);
}

QString PRINTERDEVICE::GetIcmProfile() const
{
    // The device's profile is asked for on each call and not stored, so it follows later changes
    // of the settings.
    return m_strIcmProfile.isEmpty() ? GetDeviceIcmProfile() : m_strIcmProfile;
}

QString PRINTERDEVICE::GetDeviceIcmProfile() const
{
    const DriverHooks &hooks = Hooks();
    return hooks.deviceIcmProfile ? hooks.deviceIcmProfile(m_strName, GetDevModeBlock()) : QString();
}

bool PRINTERDEVICE::IsDriverZ() const
{
    const DriverHooks &hooks = Hooks();
    if (!hooks.driverName)
        return false;
    const auto name = hooks.driverName(m_strName);
    return name && name->contains(QStringLiteral("(Z)"), Qt::CaseSensitive);
}

bool PRINTERDEVICE::IsOwnDriver(printing::PrinterDevice &dc)
{
    return print_escape::IsOwnDriver(dc);
}
