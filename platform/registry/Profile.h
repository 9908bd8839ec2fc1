#pragma once
// The application-profile calls through which features load and save their settings, on
// the program's store (AppSettings). They behave as the registry-backed profile calls did:
// a value of another type than asked reads as the default.

#include "platform/registry/SettingsStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

/// The DWORD value as a signed integer, or the default when missing or not a DWORD.
int GetProfileInt(const QString &section, const QString &entry, int defaultValue);
/// The text value, or the default when missing or not a text.
QString GetProfileString(const QString &section, const QString &entry, const QString &defaultValue = QString());
/// The bytes of a binary value, or nothing when missing or not binary.
std::optional<QByteArray> GetProfileBinary(const QString &section, const QString &entry);

bool WriteProfileInt(const QString &section, const QString &entry, int value);
/// No value (std::nullopt) deletes the entry; deleting a missing entry succeeds.
bool WriteProfileString(const QString &section, const QString &entry, const std::optional<QString> &value);
bool WriteProfileBinary(const QString &section, const QString &entry, const QByteArray &value);
