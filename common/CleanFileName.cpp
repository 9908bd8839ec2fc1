#include "common/CleanFileName.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsReservedCharacter(QChar c)
{
    switch (c.unicode()) {
    case u'"':
    case u'\\':
    case u'/':
    case u':':
    case u'|':
    case u'>':
    case u'<':
    case u'?':
    case u'*':
        return true;
    default:
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    }
}

bool IsDeviceName(const QString &component)
{
    QString stem = component.left(component.indexOf(u'.') < 0 ? component.size() : component.indexOf(u'.'));
    // Windows ignores trailing blanks when it matches device names ("CON .txt").
    while (!stem.isEmpty() && stem.back() == u' ')
        stem.chop(1);
    stem = stem.toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return true;
    if (stem.size() == 4 && (stem.startsWith(u"COM") || stem.startsWith(u"LPT")))
        return stem[3] >= u'1' && stem[3] <= u'9';
    return false;
}

} // namespace

QString CleanFileName(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (IsReservedCharacter(c))
            c = u'_';
    }
    if (result.isEmpty() || result == u"." || result == u"..")
        return QStringLiteral("_");
    if (IsDeviceName(result))
        result.prepend(u'_');
    return result;
}

bool IsPathInsideFolder(const QString &folder, const QString &path)
{
    if (folder.isEmpty())
        return false;
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    return full.size() > prefix.size() && full.startsWith(prefix);
}
