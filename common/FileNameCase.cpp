/*
 * Resolves a path whose last component may differ from the disk in ASCII letter case. The two
 * public finders differ just in the entry kinds they pass to one shared search, which tries the
 * exact path first and lists the folder when that fails. Folder parts are not folded, so they must
 * match as written.
 */
#include "common/FileNameCase.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString FindEntryIgnoringCase(const QString &path, QDir::Filters kinds)
{
    if (path.isEmpty())
        return QString();
    if (QFileInfo::exists(path))
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    // The slash stays with the folder, so "Job/Logo.PNG" splits into "Job/" and "Logo.PNG" and the
    // result can be joined directly.
    const QString folder = slash < 0 ? QString() : path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    if (name.isEmpty())
        return QString();
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists())
        return QString();
    QByteArray best;
    QString found;
    const QStringList entries = dir.entryList(kinds | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &entry : entries) {
        if (!EqualIgnoringAsciiCase(entry, name))
            continue;
        const QByteArray bytes = entry.toUtf8();
        // The listing is unsorted, so the smallest byte string is kept: "LOGO.png" beats
        // "logo.png" since 0x4C is below 0x6C.
        if (found.isEmpty() || bytes < best) {
            best = bytes;
            found = entry;
        }
    }
    return found.isEmpty() ? QString() : folder + found;
}

} // namespace

QString FindFileIgnoringCase(const QString &path)
{
    return FindEntryIgnoringCase(path, QDir::Files);
}

QString FindFileOrFolderIgnoringCase(const QString &path)
{
    return FindEntryIgnoringCase(path, QDir::Files | QDir::Dirs);
}

bool EqualIgnoringAsciiCase(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y - u'A' + u'a');
        if (x != y)
            return false;
    }
    return true;
}
