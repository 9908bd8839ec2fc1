// The INI backend: the tree is loaded from the file when the store is made; changes are
// written back as one rewrite of the file, on the UI thread's next turn of the event loop
// (so a feature saving its section value by value costs one write), on Flush, and when the
// store goes away. A store made later on the same file (the next run) sees every value
// with its type. Each value is written with a type tag ("dword:", "sz:", "hex:") because
// INI files keep only text.

#include "platform/registry/TreeSettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <atomic>

#include <algorithm>

namespace {

const QLatin1String kDWordTag("dword:");
const QLatin1String kStringTag("sz:");
const QLatin1String kBinaryTag("hex:");

// Value names may contain characters that QSettings reads as group separators.
QString EscapeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            out += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString UnescapeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == QLatin1Char('%') && i + 2 < name.size()) {
            const QStringView code = QStringView(name).mid(i + 1, 2);
            if (code.compare(QLatin1String("25"), Qt::CaseInsensitive) == 0) {
                out += QLatin1Char('%');
                i += 2;
                continue;
            }
            if (code.compare(QLatin1String("2F"), Qt::CaseInsensitive) == 0) {
                out += QLatin1Char('/');
                i += 2;
                continue;
            }
            if (code.compare(QLatin1String("5C"), Qt::CaseInsensitive) == 0) {
                out += QLatin1Char('\\');
                i += 2;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

QString Encode(const SettingValue &value)
{
    switch (value.type()) {
    case SettingValue::Type::DWord:
        return kDWordTag + QString::number(value.dword());
    case SettingValue::Type::String:
        return kStringTag + value.text();
    case SettingValue::Type::Binary:
        return kBinaryTag + QString::fromLatin1(value.bytes().toHex());
    }
    return QString();
}

SettingValue Decode(const QString &text)
{
    if (text.startsWith(kDWordTag)) {
        bool ok = false;
        const std::uint32_t v = text.mid(kDWordTag.size()).toUInt(&ok);
        if (ok)
            return SettingValue::DWord(v);
    } else if (text.startsWith(kStringTag)) {
        return SettingValue::String(text.mid(kStringTag.size()));
    } else if (text.startsWith(kBinaryTag)) {
        return SettingValue::Binary(QByteArray::fromHex(text.mid(kBinaryTag.size()).toLatin1()));
    }
    // A value written by hand, without a tag: keep it as the text it is.
    return SettingValue::String(text);
}

class IniSettingsStore : public TreeSettingsStore, public std::enable_shared_from_this<IniSettingsStore>
{
public:
    explicit IniSettingsStore(const QString &filePath) : m_path(filePath) { Load(); }
    ~IniSettingsStore() override
    {
        std::lock_guard lock(m_mutex);
        if (m_dirty)
            WriteFile();
    }

    bool Flush() override
    {
        std::lock_guard lock(m_mutex);
        m_flushScheduled = false;
        if (!m_dirty)
            return true;
        const bool written = WriteFile();
        m_dirty = !written;
        return written;
    }

protected:
    bool Persist() override
    {
        m_dirty = true;
        ScheduleFlush();
        return true;
    }

private:
    // One queued flush at a time, run on the application's thread; it does nothing when
    // the store is gone by then (its destructor has written the file).
    void ScheduleFlush()
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || m_flushScheduled.exchange(true))
            return;
        std::weak_ptr<IniSettingsStore> weak = weak_from_this();
        if (weak.expired()) {
            m_flushScheduled = false;
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [weak] {
                if (auto store = weak.lock())
                    store->Flush();
            },
            Qt::QueuedConnection);
    }

    bool WriteFile()
    {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        QSettings ini(m_path, QSettings::IniFormat);
        ini.clear();
        Write(ini, m_root, QString());
        ini.sync();
        return ini.status() == QSettings::NoError;
    }

private:
    void Load()
    {
        QSettings ini(m_path, QSettings::IniFormat);
        for (const QString &key : ini.allKeys()) {
            QStringList parts = key.split(QLatin1Char('/'));
            const QString name = UnescapeName(parts.takeLast());
            const QVariant raw = ini.value(key);
            // A hand-edited list ("a, b") comes back as a list; keep its text.
            const QString text = raw.typeId() == QMetaType::QStringList
                                     ? raw.toStringList().join(QLatin1String(", "))
                                     : raw.toString();
            TreeSettingsStore::Node *node = FindOrCreate(parts.join(QLatin1Char('\\')));
            auto it = std::find_if(node->values.begin(), node->values.end(), [&](const auto &v) {
                return QString::compare(v.first, name, Qt::CaseInsensitive) == 0;
            });
            if (it == node->values.end())
                node->values.emplace_back(name, Decode(text));
            else
                it->second = Decode(text);
        }
    }

    static void Write(QSettings &ini, const Node &node, const QString &prefix)
    {
        for (const auto &[name, value] : node.values)
            ini.setValue(prefix + EscapeName(name), Encode(value));
        for (const auto &child : node.children)
            Write(ini, *child, prefix + child->name + QLatin1Char('/'));
    }

    QString m_path;
    bool m_dirty = false;
    std::atomic<bool> m_flushScheduled{false};
};

} // namespace

std::shared_ptr<SettingsStore> MakeIniSettingsStore(const QString &filePath)
{
    return std::make_shared<IniSettingsStore>(filePath);
}
