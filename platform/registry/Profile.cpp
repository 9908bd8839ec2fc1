/*
 * Maps the profile calls onto the program's store, which is looked up through AppSettings() on
 * each call, so a newly installed store serves the very next one.
 */
#include "platform/registry/Profile.h"

int GetProfileInt(const QString &section, const QString &entry, int defaultValue)
{
    const auto v = AppSettings().DWord(section, entry);
    // A DWORD above INT_MAX comes out negative: 0xFFFFFFFF reads as -1, the same bits
    // WriteProfileInt stores for -1.
    return v ? int(*v) : defaultValue;
}

QString GetProfileString(const QString &section, const QString &entry, const QString &defaultValue)
{
    return AppSettings().String(section, entry).value_or(defaultValue);
}

std::optional<QByteArray> GetProfileBinary(const QString &section, const QString &entry)
{
    return AppSettings().Binary(section, entry);
}

bool WriteProfileInt(const QString &section, const QString &entry, int value)
{
    return AppSettings().SetDWord(section, entry, std::uint32_t(value));
}

bool WriteProfileString(const QString &section, const QString &entry, const std::optional<QString> &value)
{
    if (!value) {
        // The result is dropped because false also stands for an entry that was not there.
        AppSettings().DeleteValue(section, entry);
        return true;
    }
    return AppSettings().SetString(section, entry, *value);
}

bool WriteProfileBinary(const QString &section, const QString &entry, const QByteArray &value)
{
    return AppSettings().SetBinary(section, entry, value);
}
