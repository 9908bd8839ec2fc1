#include "print/PrinterDevice.h"

#include "platform/registry/Profile.h"

#include <QtEndian>

#include <utility>

namespace {

PRINTERDEVICE::DriverHooks &Hooks()
{
    static PRINTERDEVICE::DriverHooks hooks;
    return hooks;
}

template <class T>
void Put(QByteArray &block, int offset, T value)
{
    qToLittleEndian(value, block.data() + offset);
}

template <class T>
T Get(const QByteArray &block, int offset)
{
    return qFromLittleEndian<T>(block.constData() + offset);
}

} // namespace

QByteArray DEVMODE::ToBlock() const
{
    QByteArray block(kFixedSize, '\0');
    Put<std::uint16_t>(block, 0, kVersion);
    Put<std::uint16_t>(block, 2, kFixedSize);
    // The declared length always matches the bytes that follow, whatever dmDriverExtra says.
    Put<std::uint16_t>(block, 4, static_cast<std::uint16_t>(driverExtra.size()));
    Put<std::uint32_t>(block, 8, dmFields);
    const std::int16_t fields[] = {dmOrientation, dmPaperSize, dmPaperLength, dmPaperWidth,
                                   dmScale,       dmCopies,    dmDefaultSource, dmPrintQuality,
                                   dmColor,       dmDuplex,    dmYResolution, dmCollate};
    int offset = 12;
    for (std::int16_t f : fields) {
        Put<std::int16_t>(block, offset, f);
        offset += 2;
    }
    Put<std::uint32_t>(block, 36, dmMediaType);
    return block + driverExtra;
}

std::optional<DEVMODE> DEVMODE::FromBlock(const QByteArray &block)
{
    if (block.size() < kFixedSize)
        return std::nullopt;
    if (Get<std::uint16_t>(block, 0) != kVersion || Get<std::uint16_t>(block, 2) != kFixedSize)
        return std::nullopt;
    const std::uint16_t extra = Get<std::uint16_t>(block, 4);
    if (block.size() < kFixedSize + int(extra))
        return std::nullopt;
    DEVMODE dm;
    dm.dmDriverExtra = extra;
    dm.dmFields = Get<std::uint32_t>(block, 8);
    std::int16_t *fields[] = {&dm.dmOrientation, &dm.dmPaperSize, &dm.dmPaperLength, &dm.dmPaperWidth,
                              &dm.dmScale,       &dm.dmCopies,    &dm.dmDefaultSource, &dm.dmPrintQuality,
                              &dm.dmColor,       &dm.dmDuplex,    &dm.dmYResolution, &dm.dmCollate};
    int offset = 12;
    for (std::int16_t *f : fields) {
        *f = Get<std::int16_t>(block, offset);
        offset += 2;
    }
    dm.dmMediaType = Get<std::uint32_t>(block, 36);
    dm.driverExtra = block.mid(kFixedSize, extra);
    return dm;
}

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
