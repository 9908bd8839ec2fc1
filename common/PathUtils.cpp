/*
 * Takes path texts apart, joins them, and turns them into real folders or absolute paths. The
 * splitting functions rest on one backward search that asks IsPathSeparatorAt at each position, so
 * '/', '\' and a leading drive colon are treated alike. They work on the text alone, while
 * CreateFolderPath makes folders on disk, MakeFullPath depends on the current directory, and the
 * two folder getters ask the process and the settings.
 */
#include "common/PathUtils.h"

#include "platform/registry/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool IsSlash(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool IsDrivePrefixColon(const QString &path, qsizetype index)
{
    return index == 1 && path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter()
           && path[0].unicode() < 128;
}

// Position just after the last separator of the final component, searching [from, 0].
qsizetype LastSeparatorAtOrBefore(const QString &path, qsizetype from, qsizetype lowest)
{
    // The result is the separator's own index, so callers wanting the text after it add 1. An
    // empty path puts from below lowest, which skips the loop and gives -1.
    for (qsizetype i = from; i >= lowest; --i)
        if (IsPathSeparatorAt(path, i))
            return i;
    return -1;
}

QString LastComponent(const QString &path)
{
    const qsizetype sep = LastSeparatorAtOrBefore(path, path.size() - 1, 0);
    return path.mid(sep + 1);
}

// The last dot of a component, never its first character; -1 when none.
qsizetype LastDot(const QString &component)
{
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 is refused like a missing one: ".txt" gives -1, "a.tar.gz" gives 5.
    return dot > 0 ? dot : -1;
}

} // namespace

bool IsPathSeparatorAt(const QString &path, qsizetype index)
{
    if (index < 0 || index >= path.size())
        return false;
    return IsSlash(path[index]) || IsDrivePrefixColon(path, index);
}

QString AddTrailingSlash(const QString &path)
{
    if (path.isEmpty() || IsSlash(path.back()))
        return path;
    return path + QLatin1Char('/');
}

QString RemoveTrailingSlash(const QString &path)
{
    if (!path.isEmpty() && IsSlash(path.back()))
        return path.left(path.size() - 1);
    return path;
}

QString GetPathFolder(const QString &path)
{
    // Stopping at index 1 keeps a root slash from counting: "/a" gives an empty text, while "/a/b"
    // finds the slash at 2 and gives "/a".
    const qsizetype sep = LastSeparatorAtOrBefore(path, path.size() - 1, 1);
    return sep < 0 ? QString() : path.left(sep);
}

QString GetPathName(const QString &path)
{
    const qsizetype sep = LastSeparatorAtOrBefore(path, path.size() - 2, 0);
    return sep < 0 ? path : path.mid(sep + 1);
}

QString GetPathTitle(const QString &path)
{
    const QString name = LastComponent(path);
    const qsizetype dot = LastDot(name);
    return dot < 0 ? name : name.left(dot);
}

QString GetPathExtension(const QString &path)
{
    const QString name = LastComponent(path);
    const qsizetype dot = LastDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString JoinPath(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    if (second.isEmpty())
        return first;
    // A drive colon also ends first, so "C:" and "a" join as "C:a" with no slash added.
    const bool firstEnds = IsPathSeparatorAt(first, first.size() - 1);
    const bool secondStarts = IsSlash(second.front());
    if (firstEnds && secondStarts)
        return first + second.mid(1);
    if (firstEnds || secondStarts)
        return first + second;
    return first + QLatin1Char('/') + second;
}

bool CreateFolderPath(const QString &path)
{
    const qsizetype n = path.size();
    qsizetype pos = 0;
    if (n >= 3 && path[1] == QLatin1Char(':') && IsSlash(path[2])) {
        pos = 2;
    } else if (n >= 3 && path[0] == QLatin1Char('\\') && path[1] == QLatin1Char('\\')) {
        // A UNC path: the first folder that can exist is the share after the server name.
        qsizetype after = 2;
        while (after < n && !IsSlash(path[after]))
            ++after;
        if (after >= n)
            return false;
        pos = after;
    }
    // The file system reads only '/'.
    QString native = path;
    // One character replaces one, so positions found in path stay valid in native.
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (pos < n) {
        if (IsSlash(path[pos])) {
            if (pos == n - 1)
                break;
            ++pos;
        }
        qsizetype next = pos;
        while (next < n && !IsSlash(path[next]))
            ++next;
        // For "C:/a/b" the rounds try "C:/a/" and then "C:/a/b", so a parent exists before its
        // child is made.
        const QString folder = native.left(next < n ? next + 1 : n);
        // mkdir also fails if another process made the folder after the first check, so a second
        // look decides. Folders already made stay after a failure.
        if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder) && !QFileInfo(folder).isDir())
            return false;
        pos = next;
    }
    return true;
}

bool MakeFullPath(QString &path)
{
    if (path.isEmpty())
        return false;
    QString native = path;
    native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A relative path starts from the current directory and ".." is resolved: in /home/u,
    // "a\..\b\" becomes "/home/u/b" here.
    QString full = QDir::cleanPath(QDir::current().absoluteFilePath(native));
    if (full.isEmpty())
        return false;
    // Keep a trailing separator the caller gave, as the system's full-path call does.
    if (IsSlash(path.back()) && !full.endsWith(QLatin1Char('/')))
        full += QLatin1Char('/');
    path = full;
    return true;
}

QString GetModuleFolder()
{
    QString folder;
    // applicationDirPath needs an application object; without one the process's own executable
    // link is resolved, and "/opt/app/prog" is cut to "/opt/app".
    if (QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    else
        folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    if (folder.size() > 1)
        folder = RemoveTrailingSlash(folder);
    // A program directly under the root, or a link that cannot be resolved, leaves an empty text.
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

QString GetSharedFolder()
{
    QString common = AppSettings()
                         .String(QString::fromLatin1(kSharedFolderSection), QString::fromLatin1(kCommonFilesValue))
                         .value_or(QString());
    // An unset value and an empty one both take the default.
    if (common.isEmpty()) {
        common = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (common.isEmpty())
            common = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return AddTrailingSlash(common) + QStringLiteral("Harrowind Shared");
}
