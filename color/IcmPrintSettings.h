#pragma once
// What colour management needs of the print settings: the colour profile of the current
// print target and what the settings sheet's Printer page shows about that target. Printing
// supplies the real object; until then, and in tests, a plain record answers.

#include <QByteArray>
#include <QString>

class IIcmPrintSettings
{
public:
    enum TargetType { Printer = 0, PrintJobFile = 1, BitmapFile = 2, BitmapDump = 3 };

    virtual ~IIcmPrintSettings() = default;
    /// The profile file of the current target type; empty when none. May be relative to a
    /// colour folder.
    virtual QString GetIcmProfile() = 0;
    virtual void SetIcmProfile(const QString &path) = 0;
    virtual int CurrentTargetType() = 0;
    /// The printer's name for a printer, the component's display name for a bitmap-dump
    /// component; empty otherwise.
    virtual QString CurrentTargetName() = 0;
    /// The printer's device settings as printing keeps them (empty when none).
    virtual QByteArray CurrentDevMode() = 0;
};

/// A record of the values, one profile per target type.
class IcmPrintSettingsRecord : public IIcmPrintSettings
{
public:
    QString GetIcmProfile() override { return profiles[Clamp(targetType)]; }
    void SetIcmProfile(const QString &path) override { profiles[Clamp(targetType)] = path; }
    int CurrentTargetType() override { return targetType; }
    QString CurrentTargetName() override { return targetName; }
    QByteArray CurrentDevMode() override { return devMode; }

    int targetType = Printer;
    QString targetName;
    QByteArray devMode;
    QString profiles[4];

private:
    static int Clamp(int type) { return type >= 0 && type < 4 ? type : 0; }
};

/// The print settings colour management asks; a process-wide record until printing
/// installs its own.
IIcmPrintSettings &GetIcmPrintSettings();
/// Null restores the built-in record.
void SetIcmPrintSettings(IIcmPrintSettings *settings);
