#pragma once
// Lists the files of one folder that match a wildcard pattern ("/images/*.jpg"), one name
// at a time. Folders and dot files are skipped; '*' and '?' match ignoring case. The
// listing is taken when First runs and is sorted by name.

#include <QString>
#include <QStringList>

class CFindFiles
{
public:
    explicit CFindFiles(const QString &pattern);

    /// The first matching name (no folder), or empty when none or the folder cannot be read.
    QString First();
    /// The next matching name, or empty after the last.
    QString Next();

    /// Whether name matches a pattern of '*' and '?' ignoring case ("*.*" matches every name).
    static bool MatchesWildcard(const QString &name, const QString &pattern);

private:
    QString m_pattern;
    QStringList m_names;
    qsizetype m_next = 0;
};
