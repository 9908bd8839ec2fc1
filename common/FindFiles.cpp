/*
 * Takes a snapshot of matching file names and hands them out through a cursor. First splits the
 * pattern into folder and wildcard, filters the folder's listing and returns its result through
 * Next, so calling it again restarts with a fresh listing. Next called before First gives an empty
 * name.
 */
#include "common/FindFiles.h"

#include "common/PathUtils.h"

#include <QDir>
#include <QFileInfo>

CFindFiles::CFindFiles(const QString &pattern) : m_pattern(pattern) {}

bool CFindFiles::MatchesWildcard(const QString &name, const QString &pattern)
{
    if (pattern == QLatin1String("*.*"))
        return true;
    // Iterative match with one backtrack point for the last '*'.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()
            && (pattern[p] == QLatin1Char('?') || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            // On a mismatch the last '*' takes one more character and matching resumes behind it.
            // For "a1.jpg" and "*.jpg" starN goes 0, 1, 2, and at 2 the dot fits.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

QString CFindFiles::First()
{
    m_names.clear();
    m_next = 0;
    QString folder = GetPathFolder(m_pattern);
    const QString wildcard = GetPathName(m_pattern);
    if (folder.isEmpty() && IsPathSeparatorAt(m_pattern, 0))
        folder = QStringLiteral("/");
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (wildcard.isEmpty() || !dir.exists())
        return QString();
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')))
            continue;
        if (MatchesWildcard(name, wildcard))
            m_names.append(name);
    }
    return Next();
}

QString CFindFiles::Next()
{
    if (m_next >= m_names.size())
        return QString();
    return m_names[m_next++];
}
