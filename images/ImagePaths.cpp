/*
 * Finds a job's file on this machine by building candidate paths one after another and returning
 * the first that exists. Checks on the text alone sort a path by its form before the disk is
 * asked. Separators are turned to "/" for each disk test, and an empty result means that nothing
 * was found.
 */
#include "images/ImagePaths.h"

#include "common/FileNameCase.h"
#include "common/PathUtils.h"

#include <QFileInfo>

namespace {

bool IsSlash(QChar c)
{
    return c == u'/' || c == u'\\';
}

// The form the file system takes: "\" written by another system becomes "/".
QString Native(QString path)
{
    path.replace(u'\\', u'/');
    return path;
}

bool Exists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(Native(path));
}

} // namespace

bool IsAbsolutePath(const QString &text)
{
    if (text.startsWith(u'/'))
        return true;
    if (text.size() < 3)
        return false;
    // This admits "\\server\share" and "C:\pics"; a single leading "\" does not make a path
    // absolute.
    return (IsSlash(text.at(0)) && IsSlash(text.at(1))) || (text.at(1) == u':' && IsSlash(text.at(2)));
}

// "C:" and "C:pics" qualify, "C:\pics" does not.
bool IsDriveRelativePath(const QString &text)
{
    return text.size() >= 2 && text.at(1) == u':' && (text.size() == 2 || !IsSlash(text.at(2)));
}

// "\\server" is bad, and so is "\\server\\x", whose share is empty; "\\server\share" is not.
bool IsBadUncPath(const QString &text)
{
    if (text.size() < 2 || !IsSlash(text.at(0)) || !IsSlash(text.at(1)))
        return false;
    if (text.size() == 2 || IsSlash(text.at(2)))
        return true;
    qsizetype i = 3;
    while (i < text.size() && !IsSlash(text.at(i)))
        ++i;
    if (i >= text.size())
        return true; // a server name alone
    return i + 1 < text.size() && IsSlash(text.at(i + 1));
}

// Takes off one such prefix: ".\pics" becomes "pics" and "." becomes empty, while "..\pics" and
// ".cache" stay, their second character being no slash.
void StripLeadingDotSlash(QString &text)
{
    if (!text.startsWith(u'.') || (text.size() > 1 && !IsSlash(text.at(1))))
        return;
    qsizetype i = 1;
    while (i < text.size() && IsSlash(text.at(i)))
        ++i;
    text.remove(0, i);
}

QString ResolveImagePath(const QString &storedPath, const QString &jobFilePath, const QStringList &searchPaths)
{
    return ResolveJobFilePath(storedPath, jobFilePath, searchPaths, {QStringLiteral("#images")}, false);
}

QString ResolveJobFilePath(const QString &storedPath, const QString &jobFilePath, const QStringList &searchPaths,
                           const QStringList &ownFolders, bool ignoreCase)
{
    if (storedPath.isEmpty())
        return QString();
    // The first candidate that exists, as the file system names it; the stored text itself
    // when it exists exactly.
    auto found = [ignoreCase](const QString &candidate, const QString &asGiven) -> QString {
        // An exact hit returns the text as given, so a stored path keeps its backslashes.
        if (Exists(candidate))
            return asGiven;
        return ignoreCase && !candidate.isEmpty() ? FindFileIgnoringCase(Native(candidate)) : QString();
    };
    // A relative stored path is not tried as it stands; only its file name takes part in the
    // search below.
    if (IsAbsolutePath(storedPath)) {
        const QString self = found(storedPath, storedPath);
        if (!self.isEmpty())
            return self;
    }

    const QString name = GetPathName(Native(storedPath));
    const QString title = GetPathTitle(Native(jobFilePath));
    QString folder = GetPathFolder(Native(jobFilePath));
    MakeFullPath(folder);

    for (QString entry : searchPaths) {
        // Tested first because IsAbsolutePath would accept such an entry.
        if (IsBadUncPath(entry))
            continue;
        // The title goes in before the form is tested, so the checks below see the final text.
        entry.replace(QStringLiteral("@+"), title);
        if (!IsAbsolutePath(entry)) {
            if (IsDriveRelativePath(entry))
                continue;
            StripLeadingDotSlash(entry);
            entry = JoinPath(folder, entry);
        }
        const QString candidate = JoinPath(Native(entry), name);
        const QString hit = found(candidate, candidate);
        if (!hit.isEmpty())
            return hit;
    }
    const QString beside = JoinPath(folder, name);
    if (const QString hit = found(beside, beside); !hit.isEmpty())
        return hit;
    for (const QString &suffix : ownFolders) {
        // With folder "/jobs", title "trip" and suffix "#images", "a.jpg" is looked for as
        // "/jobs/trip#images/a.jpg".
        const QString own = JoinPath(JoinPath(folder, title + suffix), name);
        if (const QString hit = found(own, own); !hit.isEmpty())
            return hit;
    }
    return QString();
}
