#pragma once
// PRINTERDEVICE: a chosen printer as the program keeps it: the spooler's name for it, the
// device settings the operator made in the driver's dialog, and an optional colour profile.
// The print settings keep one, the reports another, and every page context works on a copy.
//
// The device settings are one block in the program's own form (docs/print-devmode.md): a
// versioned header with the device-mode fields printing reads, then the driver's private
// bytes untouched. A stored block that is shorter than it declares, or of a version this
// build does not know, is never used as device settings: it loads as none.
//
// What only the driver can answer (its dialog, a merged complete block, its colour profile,
// its family) goes through the driver hooks that the printer-device layer installs; with
// none installed the record answers as for a printer the spooler does not know.

#include "platform/printing/DevMode.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace printing {
class PrinterDevice;
}

class PRINTERDEVICE
{
public:
    /// What the driver answers; the printer-device layer installs them. Each hook may be empty.
    struct DriverHooks
    {
        /// The driver's document settings for the printer, starting from `current` (empty:
        /// the driver's defaults); prompt shows the driver's dialog. Nothing when the printer
        /// is unknown or the operator cancelled.
        std::function<std::optional<QByteArray>(const QString &printer, const QByteArray &current, bool prompt,
                                                 QWidget *owner)>
            documentProperties;
        /// The colour profile the device uses with these settings, relative to the system's
        /// colour folder; empty when none or when the printer is unknown.
        std::function<QString(const QString &printer, const QByteArray &devMode)> deviceIcmProfile;
        /// The driver's name; nothing when the printer is unknown.
        std::function<std::optional<QString>(const QString &printer)> driverName;
        /// The names of the local and connected printers.
        std::function<std::vector<QString>()> printers;
    };
    /// Installs the hooks and returns the ones replaced.
    static DriverHooks SetDriverHooks(DriverHooks hooks);
    /// The printers the driver layer knows; none without it.
    static std::vector<QString> EnumPrinters();

    PRINTERDEVICE() = default;
    explicit PRINTERDEVICE(const QString &name);
    PRINTERDEVICE(const PRINTERDEVICE &) = default;
    PRINTERDEVICE &operator=(const PRINTERDEVICE &) = default;

    /// Reads prefix + "Name", "DevMode" and "ICMProfile" of the section; missing values give
    /// an empty name or profile and no device settings.
    void Load(const QString &section, const QString &prefix);
    /// Writes the three values; no device settings write an empty "DevMode", an empty profile
    /// deletes "ICMProfile".
    void Save(const QString &section, const QString &prefix) const;

    /// The driver's dialog on the current settings; true, with the settings replaced, only
    /// when the operator confirmed.
    bool EditProperties(QWidget *owner);
    /// The driver completes the current settings (or gives its defaults) without a dialog;
    /// true when the settings were replaced.
    bool ValidateDevMode(QWidget *owner);

    QString GetName() const { return m_strName; }
    const DEVMODE *GetDevMode() const { return m_pDevMode ? &*m_pDevMode : nullptr; }
    /// The block's length: fixed part and driver bytes; 0 when there are no settings.
    int GetDevModeSize() const;
    /// The stored form of the settings; empty when there are none.
    QByteArray GetDevModeBlock() const;
    /// Takes a block in the stored form; one that is not valid leaves no settings.
    void SetDevModeBlock(const QByteArray &block);

    /// The chosen profile, else the device's own.
    QString GetIcmProfile() const;
    QString GetDeviceIcmProfile() const;
    void SetIcmProfile(const QString &profile) { m_strIcmProfile = profile; }
    void ClearIcmProfile() { m_strIcmProfile.clear(); }
    /// The chosen profile alone (empty: the device's own is used).
    QString GetChosenIcmProfile() const { return m_strIcmProfile; }

    /// True when the driver's name holds "(Z)" (that case exactly).
    bool IsDriverZ() const;
    /// True when the device context's driver is the maker's own (it answers the private
    /// escape's command 0 with the agreed answer).
    static bool IsOwnDriver(printing::PrinterDevice &dc);

private:
    bool DriverExchange(QWidget *owner, bool prompt);

    QString m_strName;
    std::optional<DEVMODE> m_pDevMode;
    QString m_strIcmProfile;
};
