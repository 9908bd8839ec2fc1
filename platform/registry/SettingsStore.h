#pragma once
// The program's settings, kept as the registry kept them: sections named by paths
// ("General\Details", '\' or '/' between levels), each holding named values of three
// types (a 32-bit DWORD, a text, or bytes) and subsections. Section and value names
// compare ignoring case; the spelling first used is the one kept.
//
// Two backends: an INI file (QSettings) under the user's config folder that keeps each
// value's type across restarts, and an in-memory store for tests and temporary use.
// The program's store is reached through AppSettings(); tests install an in-memory one
// with ScopedAppSettings.
//
// Threads: every store is safe to use from several threads; each call is atomic.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

/// One stored value: a DWORD, a text or bytes.
class SettingValue
{
public:
    enum class Type { DWord, String, Binary };

    SettingValue() : m_value(std::uint32_t(0)) {}
    static SettingValue DWord(std::uint32_t v) { return SettingValue(v); }
    static SettingValue String(const QString &v) { return SettingValue(v); }
    static SettingValue Binary(const QByteArray &v) { return SettingValue(v); }

    Type type() const { return Type(m_value.index()); }
    /// The payload of the stated type; another type reads as 0, "" or no bytes.
    std::uint32_t dword() const { return type() == Type::DWord ? std::get<0>(m_value) : 0; }
    QString text() const { return type() == Type::String ? std::get<1>(m_value) : QString(); }
    QByteArray bytes() const { return type() == Type::Binary ? std::get<2>(m_value) : QByteArray(); }

    friend bool operator==(const SettingValue &a, const SettingValue &b) { return a.m_value == b.m_value; }

private:
    template <class T>
    explicit SettingValue(T v) : m_value(std::move(v)) {}
    std::variant<std::uint32_t, QString, QByteArray> m_value;
};

class SettingsStore
{
public:
    virtual ~SettingsStore();

    /// The value, or nothing when the section or the value does not exist.
    virtual std::optional<SettingValue> Value(const QString &section, const QString &name) const = 0;
    /// Creates the section path as needed and stores the value (replacing one of any type).
    virtual bool SetValue(const QString &section, const QString &name, const SettingValue &value) = 0;
    /// True when the value existed and was removed.
    virtual bool DeleteValue(const QString &section, const QString &name) = 0;
    /// Names of the section's values, in the spelling stored; empty for a missing section.
    virtual QStringList ValueNames(const QString &section) const = 0;
    /// Names of the section's direct subsections.
    virtual QStringList SubSections(const QString &section) const = 0;
    /// The empty path is the root and always exists. A section made by CreateSection exists,
    /// empty or not, in every backend (the INI backend keeps an empty one with a hidden marker
    /// entry, so it is there again in the next run).
    virtual bool SectionExists(const QString &section) const = 0;
    /// Makes the section path exist.
    virtual bool CreateSection(const QString &section) = 0;
    /// Removes the section with all its values and subsections; true when it existed.
    virtual bool DeleteSection(const QString &section) = 0;
    /// Writes pending changes to disk now (a no-op in memory); false when the file could
    /// not be written. The INI store also writes them by itself on the UI thread's next
    /// turn of the event loop and when it is destroyed.
    virtual bool Flush() { return true; }

    // Typed access: nothing when the value is missing or of another type.
    std::optional<std::uint32_t> DWord(const QString &section, const QString &name) const;
    std::optional<QString> String(const QString &section, const QString &name) const;
    std::optional<QByteArray> Binary(const QString &section, const QString &name) const;
    bool SetDWord(const QString &section, const QString &name, std::uint32_t value);
    bool SetString(const QString &section, const QString &name, const QString &value);
    bool SetBinary(const QString &section, const QString &name, const QByteArray &value);
};

/// An empty store kept in memory.
std::shared_ptr<SettingsStore> MakeMemorySettingsStore();
/// A store over the INI file at filePath (created on first write).
std::shared_ptr<SettingsStore> MakeIniSettingsStore(const QString &filePath);

/// The folder of the program's settings: $QUORVANTELLE_CONFIG_DIR when set, else the user's
/// config folder and "Harrowind".
QString SettingsFolder();
/// The INI file of the program's settings in SettingsFolder().
QString SettingsFilePath();

/// The program's store: the INI store at SettingsFilePath(), made on first use, unless
/// another one was installed.
SettingsStore &AppSettings();
std::shared_ptr<SettingsStore> AppSettingsPtr();
/// Installs a store as the program's (null restores the default INI store on next use);
/// returns the one it replaces.
std::shared_ptr<SettingsStore> SetAppSettings(std::shared_ptr<SettingsStore> store);

/// Installs a store (by default a fresh in-memory one) for the lifetime of the object and
/// puts the previous one back afterwards.
class ScopedAppSettings
{
public:
    explicit ScopedAppSettings(std::shared_ptr<SettingsStore> store = MakeMemorySettingsStore());
    ~ScopedAppSettings();
    ScopedAppSettings(const ScopedAppSettings &) = delete;
    ScopedAppSettings &operator=(const ScopedAppSettings &) = delete;
    SettingsStore &store() const { return *m_store; }

private:
    std::shared_ptr<SettingsStore> m_store;
    std::shared_ptr<SettingsStore> m_previous;
};

/// Splits a section path at '\' and '/', dropping empty parts ("A\\B/" is A, B).
QStringList SplitSectionPath(const QString &section);
