/*
 * Turns text into names for the disk and tests where a path really leads. The text functions work
 * on the string alone: one replaces characters and sidesteps names with a meaning of their own,
 * the other shortens by encoded size. The path test asks the disk, resolving folder and path the
 * same way before it compares them as text.
 */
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
    // Only the part before the first point counts, so "con.tar.gz" is tested as "con"; a name that
    // starts with a point has an empty stem and matches nothing.
    QString stem = component.left(component.indexOf(u'.') < 0 ? component.size() : component.indexOf(u'.'));
    // Windows ignores trailing blanks when it matches device names ("CON .txt").
    while (!stem.isEmpty() && stem.back() == u' ')
        stem.chop(1);
    stem = stem.toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return true;
    // A digit from 1 to 9 must be the fourth and last character: COM1 matches, COM0 and COM10 do
    // not.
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
    // Tested after the replacement, on the text that will be the name: "aux.txt" becomes
    // "_aux.txt", while "CON:" is already "CON_" and stays so.
    if (IsDeviceName(result))
        result.prepend(u'_');
    return result;
}

QString CutToUtf8Bytes(const QString &text, int maxBytes)
{
    int bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is read as one character of 4 bytes and two units. A lone surrogate
        // counts as 3 bytes.
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                               : text.at(i).unicode();
        const int width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        // Stops before the character that would not fit: "aé€" takes 1 + 2 + 3 bytes, so a limit
        // of 5 leaves "aé". A limit of 0 gives an empty text.
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += c >= 0x10000 ? 2 : 1;
    }
    return text.left(i);
}

namespace {

// The path as the disk resolves it: its longest existing part made canonical (every link
// followed), the rest appended as written.
QString ResolvedPath(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString existing = clean;
    QStringList rest;
    // Climbs one level at a time, keeping the names it drops in order. If /out links to /data/out
    // and has no folder a, /out/a/b.jpg stops at /out with rest "a", "b.jpg" and gives
    // /data/out/a/b.jpg.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype cut = existing.lastIndexOf(u'/');
        if (cut < 0)
            return clean;
        rest.prepend(existing.mid(cut + 1));
        existing = cut == 0 ? QStringLiteral("/") : existing.left(cut);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return clean;
    return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + rest.join(u'/'));
}

} // namespace

bool IsPathInsideFolder(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    // Must look at the path as given: resolving follows the link and would hide it.
    if (QFileInfo(path).isSymLink())
        return false;
    const QString base = ResolvedPath(folder);
    const QString full = ResolvedPath(path);
    // The closing slash keeps /outer/x from counting as inside /out; a root folder already ends
    // with one. The folder itself fails the test below, being shorter than the prefix.
    const QString prefix = base.endsWith(u'/') ? base : base + u'/';
    return full.size() > prefix.size() && full.startsWith(prefix);
}
