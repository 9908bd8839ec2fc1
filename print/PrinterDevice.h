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

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

/// The device-mode fields printing reads. Lengths are in tenths of a millimetre.
struct DEVMODE
{
    // Which fields hold a value (the usual bits).
    static constexpr std::uint32_t DM_ORIENTATION = 0x00000001u;
    static constexpr std::uint32_t DM_PAPERSIZE = 0x00000002u;
    static constexpr std::uint32_t DM_PAPERLENGTH = 0x00000004u;
    static constexpr std::uint32_t DM_PAPERWIDTH = 0x00000008u;
    static constexpr std::uint32_t DM_SCALE = 0x00000010u;
    static constexpr std::uint32_t DM_COPIES = 0x00000100u;
    static constexpr std::uint32_t DM_DEFAULTSOURCE = 0x00000200u;
    static constexpr std::uint32_t DM_PRINTQUALITY = 0x00000400u;
    static constexpr std::uint32_t DM_COLOR = 0x00000800u;
    static constexpr std::uint32_t DM_DUPLEX = 0x00001000u;
    static constexpr std::uint32_t DM_YRESOLUTION = 0x00002000u;
    static constexpr std::uint32_t DM_COLLATE = 0x00008000u;
    static constexpr std::uint32_t DM_MEDIATYPE = 0x02000000u;

    static constexpr std::int16_t DMORIENT_PORTRAIT = 1;
    static constexpr std::int16_t DMORIENT_LANDSCAPE = 2;

    /// The block version this build writes and reads.
    static constexpr std::uint16_t kVersion = 1;
    /// Length of the fixed part (the header and the fields below), in bytes.
    static constexpr std::uint16_t kFixedSize = 40;

    std::uint16_t dmDriverExtra = 0;
    std::uint32_t dmFields = 0;
    std::int16_t dmOrientation = 0;
    std::int16_t dmPaperSize = 0;
    std::int16_t dmPaperLength = 0;
    std::int16_t dmPaperWidth = 0;
    std::int16_t dmScale = 0;
    std::int16_t dmCopies = 0;
    std::int16_t dmDefaultSource = 0;
    std::int16_t dmPrintQuality = 0;
    std::int16_t dmColor = 0;
    std::int16_t dmDuplex = 0;
    std::int16_t dmYResolution = 0;
    std::int16_t dmCollate = 0;
    std::uint32_t dmMediaType = 0;
    /// The driver's private part, dmDriverExtra bytes.
    QByteArray driverExtra;

    /// The block: the fixed part, then the driver's bytes.
    QByteArray ToBlock() const;
    /// Nothing for a block shorter than it declares, of another version or fixed length.
    static std::optional<DEVMODE> FromBlock(const QByteArray &block);

    bool operator==(const DEVMODE &) const = default;
};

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

private:
    bool DriverExchange(QWidget *owner, bool prompt);

    QString m_strName;
    std::optional<DEVMODE> m_pDevMode;
    QString m_strIcmProfile;
};
