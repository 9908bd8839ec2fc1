#pragma once
// What the file-reading fuzz targets share: the input as a file the readers open by path (a
// memory file under /proc/self/fd, rewritten for each input), and dialogs that answer every
// question at once, so a reader that reports an error goes on as the user's OK would let it.
#include "platform/ui/DialogSeam.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzsupport {

/// One memory file per name and process, holding the bytes last given; its path, or an
/// empty text when it cannot be written.
inline QString MemoryFile(const char *name, const std::uint8_t *data, std::size_t size)
{
    const int fd = memfd_create(name, 0);
    if (fd < 0)
        return QString();
    if (size && pwrite(fd, data, size, 0) != ssize_t(size)) {
        close(fd);
        return QString();
    }
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

/// The input as a settings file of its own (the settings store renames into its folder, so a
/// memory file will not do): one file per process, rewritten for each input; its path, or an
/// empty text when it cannot be written.
inline QString InputSettingsFile(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

/// Closes the memory file MemoryFile made.
inline void CloseMemoryFile(const QString &path)
{
    bool ok = false;
    const int fd = path.section(QLatin1Char('/'), -1).toInt(&ok);
    if (ok)
        close(fd);
}

/// Answers every dialog with its default while it lives, keeping no record of them.
class QuietDialogs {
public:
    QuietDialogs() : m_scope(m_dialogs) {}
    ~QuietDialogs() = default;
    QuietDialogs(const QuietDialogs &) = delete;
    QuietDialogs &operator=(const QuietDialogs &) = delete;

private:
    ui::RecordingDialogs m_dialogs;
    ui::ScopedDialogs m_scope;
};

} // namespace fuzzsupport
