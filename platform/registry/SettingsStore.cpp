/*
 * Builds the typed reads and writes on the virtual Value and SetValue, and holds the one store the
 * program works with. That store sits in g_app, guarded by g_appMutex: AppSettingsPtr makes the
 * INI store when none is there, and SetAppSettings swaps in another, which ScopedAppSettings uses
 * to do so for a limited time. At exit, whichever store is then installed gets flushed.
 */
#include "platform/registry/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <mutex>

SettingsStore::~SettingsStore() = default;

std::optional<std::uint32_t> SettingsStore::DWord(const QString &section, const QString &name) const
{
    const auto v = Value(section, name);
    // The type is checked here because dword() gives 0 for another type, which would pass for a
    // stored 0.
    if (!v || v->type() != SettingValue::Type::DWord)
        return std::nullopt;
    return v->dword();
}

std::optional<QString> SettingsStore::String(const QString &section, const QString &name) const
{
    const auto v = Value(section, name);
    if (!v || v->type() != SettingValue::Type::String)
        return std::nullopt;
    return v->text();
}

std::optional<QByteArray> SettingsStore::Binary(const QString &section, const QString &name) const
{
    const auto v = Value(section, name);
    if (!v || v->type() != SettingValue::Type::Binary)
        return std::nullopt;
    return v->bytes();
}

bool SettingsStore::SetDWord(const QString &section, const QString &name, std::uint32_t value)
{
    return SetValue(section, name, SettingValue::DWord(value));
}

bool SettingsStore::SetString(const QString &section, const QString &name, const QString &value)
{
    return SetValue(section, name, SettingValue::String(value));
}

bool SettingsStore::SetBinary(const QString &section, const QString &name, const QByteArray &value)
{
    return SetValue(section, name, SettingValue::Binary(value));
}

QStringList SplitSectionPath(const QString &section)
{
    QStringList parts;
    QString current;
    for (QChar c : section) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('/')) {
            if (!current.isEmpty())
                parts.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part may have no separator to close it: for "A\B" the loop adds just A.
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

QString SettingsFolder()
{
    const QByteArray overridden = qgetenv("QUORVANTELLE_CONFIG_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(overridden));
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Harrowind");
}

QString SettingsFilePath()
{
    return SettingsFolder() + QStringLiteral("/Quorvantelle.ini");
}

namespace {

std::mutex g_appMutex;
std::shared_ptr<SettingsStore> g_app;
bool g_exitFlushRegistered = false;

// Runs while the application object is being destroyed, when Qt is still whole; the
// store's own destructor may come later, during static destruction.
void FlushAppSettingsAtExit()
{
    std::shared_ptr<SettingsStore> store;
    {
        // The lock covers the copy alone. The flush runs without it, and the copy keeps the store
        // alive if another is installed meanwhile.
        std::lock_guard lock(g_appMutex);
        store = g_app;
    }
    if (store)
        store->Flush();
}

} // namespace

std::shared_ptr<SettingsStore> AppSettingsPtr()
{
    std::lock_guard lock(g_appMutex);
    if (!g_app) {
        g_app = MakeIniSettingsStore(SettingsFilePath());
        // The flag keeps the routine from being added again when the default store is remade after
        // a reset to null. Without an application object it stays false, so the next making of the
        // store tries again.
        if (!g_exitFlushRegistered && QCoreApplication::instance()) {
            qAddPostRoutine(FlushAppSettingsAtExit);
            g_exitFlushRegistered = true;
        }
    }
    return g_app;
}

SettingsStore &AppSettings()
{
    // The installed store stays alive while it is installed; callers that may race with a
    // replacement hold AppSettingsPtr() instead.
    return *AppSettingsPtr();
}

std::shared_ptr<SettingsStore> SetAppSettings(std::shared_ptr<SettingsStore> store)
{
    std::lock_guard lock(g_appMutex);
    // The old store leaves through the return value, so if the caller drops its last reference,
    // its destructor runs after the lock is released.
    std::swap(g_app, store);
    return store;
}

ScopedAppSettings::ScopedAppSettings(std::shared_ptr<SettingsStore> store)
    : m_store(std::move(store))
{
    m_previous = SetAppSettings(m_store);
}

ScopedAppSettings::~ScopedAppSettings()
{
    // m_previous is null if no store was in place before, and the next use then makes the INI
    // store. Nested scopes must end in reverse order for each to put back the right one.
    SetAppSettings(m_previous);
}
