// The INI backend: the tree is loaded from the file when the store is made; changes are
// written back on the UI thread's next turn of the event loop (so a feature saving its
// section value by value costs one write), on Flush, and when the store goes away. A store
// made later on the same file (the next run) sees every value with its type. Each value is
// written with a type tag ("dword:", "sz:", "hex:") because INI files keep only text, and a
// section with nothing in it keeps a marker entry that reading hides, so it survives too.
//
// Two running programs share the file. A write therefore takes a lock on the file, reads it
// again (parsing it only when its bytes are not the ones this store last read or wrote),
// replays only the changes this store made since its last write, and replaces the file whole
// (a new file renamed over it): neither program drops the other's changes to other values,
// and a reader never sees half a file.
//
// Load, look-up and save are linear in the file's size whatever its shape (see
// TreeSettingsStore.h); the file is parsed by QSettings and written through it.

#include "platform/registry/TreeSettingsStore.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QLatin1String kDWordTag("dword:");
const QLatin1String kStringTag("sz:");
const QLatin1String kBinaryTag("hex:");
// The name of the entry that keeps an empty section; EscapeName never makes a name with a
// '%' that is not followed by 25, 2F or 5C, so no value can have it.
const QLatin1String kEmptySectionMarker("%00");

// QSettings neither reads nor writes a line whose name is empty (a key's unnamed value, as
// the registry has one): such a line goes through QSettings under this stand-in name, which
// EscapeName never makes, and the file holds it as "=value" again.
const QLatin1String kEmptyName("%");
// The stand-in's line as QSettings writes it (a '%' of a name becomes %25).
const QByteArray kEmptyNameLine("%25=");

// Value names may contain characters that QSettings reads as group separators.
QString EscapeName(const QString &name)
{
    if (name.isEmpty())
        return kEmptyName;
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
    if (name == kEmptyName)
        return QString();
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

// The lines of an INI file's text with every line whose name is empty ("=value", blanks
// before the '=' allowed) turned into the stand-in's line, or (toFile) back. A line that
// continues the one before it (after a trailing backslash) is left as it is. One pass; the
// text is copied only from the first line that changes.
QByteArray WithEmptyNameLines(const QByteArray &text, bool toFile)
{
    QByteArray out;
    bool changed = false;
    bool continued = false;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start <= size) {
        qsizetype end = text.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = size;
        const QByteArrayView line(text.constData() + start, end - start);
        const QByteArrayView content = line.endsWith('\r') ? line.chopped(1) : line;
        const bool wasContinued = continued;
        qsizetype slashes = 0;
        while (slashes < content.size() && content.at(content.size() - 1 - slashes) == '\\')
            ++slashes;
        continued = slashes % 2 == 1;

        // The line's new text, when it changes.
        bool changes = false;
        QByteArrayView head;
        QByteArrayView rest;
        if (!wasContinued) {
            if (toFile) {
                if (line.startsWith(kEmptyNameLine)) {
                    changes = true;
                    rest = line.sliced(kEmptyNameLine.size() - 1); // keeps the '='
                }
            } else if (line.trimmed().startsWith('=')) {
                changes = true;
                head = kEmptyNameLine;
                rest = line.sliced(line.indexOf('=') + 1);
            }
        }
        if (changes && !changed) {
            out.reserve(size + 64);
            out.append(text.constData(), start);
            changed = true;
        }
        if (changed) {
            if (changes)
                out.append(head).append(rest);
            else
                out.append(line);
            if (!last)
                out.append('\n');
        }
        if (last)
            break;
        start = end + 1;
    }
    return changed ? out : text;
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

// What a store keeps of the bytes it last read or wrote, to tell whether the file changed since:
// a digest (nothing: there was no file), not a second copy of a file that may be megabytes.
// Only this process compares them, so Qt's fast hash of the bytes under two fixed seeds, with
// their count, does (a file changed by accident into the same 128 bits is not to be feared).
std::optional<QByteArray> DigestOf(const std::optional<QByteArray> &bytes)
{
    if (!bytes)
        return std::nullopt;
    const std::uint64_t parts[3] = {std::uint64_t(bytes->size()), std::uint64_t(qHash(*bytes, 0x9e3779b97f4a7c15ULL)),
                                    std::uint64_t(qHash(*bytes, 0xc2b2ae3d27d4eb4fULL))};
    return QByteArray(reinterpret_cast<const char *>(parts), sizeof parts);
}

// Holds an exclusive lock on "<file>.flock" for its lifetime (released by the system also
// when the program dies).
class FileLock
{
public:
    explicit FileLock(const QString &path)
    {
        m_fd = ::open(QFile::encodeName(path + QStringLiteral(".flock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

class IniSettingsStore : public TreeSettingsStore, public std::enable_shared_from_this<IniSettingsStore>
{
public:
    explicit IniSettingsStore(const QString &filePath) : m_path(filePath) { Load(ReadFile()); }
    ~IniSettingsStore() override
    {
        std::lock_guard lock(m_mutex);
        if (m_dirty)
            WriteFile();
    }

    bool SetValue(const QString &section, const QString &name, const SettingValue &value) override
    {
        return Record([=](TreeSettingsStore &t) { t.TreeSettingsStore::SetValue(section, name, value); },
                      [&] { return TreeSettingsStore::SetValue(section, name, value); });
    }
    bool DeleteValue(const QString &section, const QString &name) override
    {
        return Record([=](TreeSettingsStore &t) { t.TreeSettingsStore::DeleteValue(section, name); },
                      [&] { return TreeSettingsStore::DeleteValue(section, name); });
    }
    bool CreateSection(const QString &section) override
    {
        return Record([=](TreeSettingsStore &t) { t.TreeSettingsStore::CreateSection(section); },
                      [&] {
                          // A new empty section is a change to keep, though nothing calls Persist.
                          const bool existed = Find(section) != nullptr;
                          const bool made = TreeSettingsStore::CreateSection(section);
                          if (!existed)
                              Persist();
                          return made;
                      });
    }
    bool DeleteSection(const QString &section) override
    {
        return Record([=](TreeSettingsStore &t) { t.TreeSettingsStore::DeleteSection(section); },
                      [&] { return TreeSettingsStore::DeleteSection(section); });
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
        if (m_replaying)
            return true;
        m_dirty = true;
        ScheduleFlush();
        return true;
    }

private:
    using Change = std::function<void(TreeSettingsStore &)>;

    // Applies a change here and keeps it for replay on the file's latest contents at the
    // next write.
    template <class Apply>
    bool Record(Change change, Apply &&apply)
    {
        std::lock_guard lock(m_mutex);
        m_changes.push_back(std::move(change));
        return apply();
    }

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

    // Under the file lock: the file as it is now, this store's changes replayed on it, written
    // to a new file that replaces the old one. The merged tree becomes this store's view.
    bool WriteFile()
    {
        const QString folder = QFileInfo(m_path).absolutePath();
        QDir().mkpath(folder);
        FileLock fileLock(m_path);
        if (!fileLock.Held())
            return false;

        // The tree is the file as last read or written with this store's changes made on it;
        // only when another program has changed the file since is it read again.
        std::optional<QByteArray> now = ReadFile();
        if (DigestOf(now) != m_fileDigest) {
            m_root.Clear();
            Load(std::move(now));
            m_replaying = true;
            for (const Change &change : m_changes)
                change(*this);
            m_replaying = false;
        }

        const QString staging = m_path + QStringLiteral(".new");
        QFile::remove(staging);
        bool ok = false;
        {
            QSettings ini(staging, QSettings::IniFormat);
            Write(ini, m_root);
            ini.sync();
            ok = ini.status() == QSettings::NoError;
        }
        QByteArray text;
        if (ok) {
            QFile file(staging);
            ok = file.open(QIODevice::ReadWrite);
            const QByteArray written = ok ? file.readAll() : QByteArray();
            text = WithEmptyNameLines(written, true);
            if (ok && text != written)
                ok = file.seek(0) && file.resize(0) && file.write(text) == text.size() && file.flush();
            ok = ok && ::fsync(file.handle()) == 0;
            file.close();
        }
        if (ok)
            ok = ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(m_path).constData()) == 0;
        if (!ok) {
            QFile::remove(staging);
            // Not written: keep the changes for the next try (the tree holds them, made on
            // the file as it still is).
            return false;
        }
        m_fileDigest = DigestOf(text);
        m_changes.clear();
        return true;
    }

    // The file's bytes, or nothing when there is no file to read.
    std::optional<QByteArray> ReadFile() const
    {
        QFile source(m_path);
        if (!source.open(QIODevice::ReadOnly))
            return std::nullopt;
        return source.readAll();
    }

    // Reads the file's text into the (empty) tree. QSettings keeps what it read of a path and
    // reads it again only when its size or time stamp changed, which two quick writes of the
    // other program can both leave alone; read from a copy under a name of its own, the file is
    // read afresh (the copy also gives the lines with an empty name their stand-in name).
    //
    // Memory: the file's bytes go once they are in the copy, and each key's text once its value
    // is in the tree; a value name that many sections share (each feature's "Enabled") is kept
    // once for them all.
    void Load(std::optional<QByteArray> fileText)
    {
        m_fileDigest = DigestOf(fileText);
        if (!fileText)
            return; // no file yet: nothing to read
        static std::atomic<unsigned> serial{0};
        const QString alias = m_path + QStringLiteral(".read%1.%2").arg(::getpid()).arg(serial++);
        QFile copy(alias);
        bool aliased = copy.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        {
            const QByteArray text = WithEmptyNameLines(*fileText, false);
            fileText.reset();
            aliased = aliased && copy.write(text) == text.size();
        }
        copy.close();
        if (!aliased)
            copy.remove();
        struct RemoveAlias {
            QString path;
            bool active;
            ~RemoveAlias()
            {
                if (active)
                    QFile::remove(path);
            }
        } removeAlias{alias, aliased};
        QSettings ini(aliased ? alias : m_path, QSettings::IniFormat);
        // The keys come sorted, so the values of one section come together: the section is
        // looked up once for them all.
        QString lastSection;
        TreeSettingsStore::Node *node = nullptr;
        QSet<QString> sharedNames;
        const auto shared = [&sharedNames](QString name) {
            if (name.isEmpty())
                return name; // the unnamed value keeps its null name
            const auto found = sharedNames.constFind(name);
            if (found != sharedNames.cend())
                return *found;
            // A bound on what the load holds aside: the names sections share come early and often.
            if (sharedNames.size() < kSharedNamesAtMost)
                sharedNames.insert(name);
            return name;
        };
        QStringList keys = ini.allKeys();
        for (QString &listed : keys) {
            const QString key = std::exchange(listed, QString());
            const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
            const QStringView section = QStringView(key).left(std::max<qsizetype>(slash, 0));
            const QString rawName = key.mid(slash + 1);
            if (!node || section != lastSection) {
                node = FindOrCreate(section);
                lastSection = section.toString();
            }
            if (rawName == kEmptySectionMarker)
                continue;
            const QVariant raw = ini.value(key);
            // A hand-edited list ("a, b") comes back as a list; keep its text.
            const QString text = raw.typeId() == QMetaType::QStringList
                                     ? raw.toStringList().join(QLatin1String(", "))
                                     : raw.toString();
            node->values.FindOrAdd(shared(UnescapeName(rawName)), [] { return SettingValue(); }) = Decode(text);
        }
    }

    // Every section's values, a section at a time, parents before their subsections; the walk
    // keeps its own stack, as a section may be thousands of levels deep.
    static void Write(QSettings &ini, const Node &root)
    {
        struct Level {
            const Node *node;
            decltype(root.children.begin()) next;
            qsizetype prefixSize;
        };
        QString prefix;
        const auto writeValues = [&ini, &prefix](const Node &node) {
            for (const auto &[name, value] : node.values)
                ini.setValue(prefix + EscapeName(name), Encode(value));
            if (!prefix.isEmpty() && node.values.Empty() && node.children.Empty())
                ini.setValue(prefix + kEmptySectionMarker, QString());
        };
        writeValues(root);
        std::vector<Level> stack{{&root, root.children.begin(), 0}};
        while (!stack.empty()) {
            Level &level = stack.back();
            if (level.next == level.node->children.end()) {
                stack.pop_back();
                continue;
            }
            const auto &[name, child] = *level.next++;
            prefix.truncate(level.prefixSize);
            prefix += name;
            prefix += QLatin1Char('/');
            writeValues(*child);
            stack.push_back({child.get(), child->children.begin(), prefix.size()});
        }
    }

    static constexpr qsizetype kSharedNamesAtMost = 4096;

    QString m_path;
    // The digest of the file's bytes as this store last read or wrote them (nothing: there was
    // no file).
    std::optional<QByteArray> m_fileDigest;
    bool m_dirty = false;
    bool m_replaying = false;
    std::vector<Change> m_changes;
    std::atomic<bool> m_flushScheduled{false};
};

} // namespace

std::shared_ptr<SettingsStore> MakeIniSettingsStore(const QString &filePath)
{
    return std::make_shared<IniSettingsStore>(filePath);
}
