/*
 * Finds files to import and puts them in order. ScanImportFolder walks a whole tree, while
 * FindMaskedImportFiles lists one folder by pattern, reads each number at the mask's position,
 * filters by the limits and sorts. Both ways of getting a number end in ReadDigits, so they share
 * its overflow rule.
 */
#include "images/import/ImportFileList.h"

#include "common/FindFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <climits>
#include <set>

namespace {

int ReadDigits(const QString &text, qsizetype from)
{
    int value = 0;
    // isDigit() also accepts digits of other scripts; the limit of 128 keeps to ASCII, where
    // subtracting '0' gives the value.
    for (qsizetype i = from; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        const int digit = text[i].unicode() - '0';
        // Tests before multiplying, so value never overflows: 2147483647 is read whole, but for
        // 2147483648 the last digit is dropped and 214748364 returned.
        if (value > (INT_MAX - digit) / 10)
            break;
        value = value * 10 + digit;
    }
    return value;
}

bool IsAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

int FileNumberOfName(const QString &name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (IsAsciiDigit(name[i]))
            return ReadDigits(name, i);
    }
    return 0;
}

int NumberAtPosition(const QString &name, int position)
{
    if (position < 0 || position >= name.size() || !IsAsciiDigit(name[position]))
        return 0;
    return ReadDigits(name, position);
}

int CompareImportFiles(const IMPORT_FILE_NAME &a, const IMPORT_FILE_NAME &b, int order)
{
    if (const int folders = a.folder.compare(b.folder, Qt::CaseInsensitive))
        return folders;
    // By number "img9.jpg" comes before "img10.jpg"; by name alone "img10.jpg" would come first.
    if (order == 0) {
        const int na = FileNumberOfName(a.name);
        const int nb = FileNumberOfName(b.name);
        if (na != nb)
            return na < nb ? -1 : 1;
    }
    return a.name.compare(b.name, Qt::CaseInsensitive);
}

QString WithTrailingSeparator(const QString &folder)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}

std::vector<IMPORT_FILE_NAME> ScanImportFolder(const QString &folder)
{
    std::vector<IMPORT_FILE_NAME> files;
    std::set<std::pair<dev_t, ino_t>> visited;
    // A list of folders still to visit replaces recursion, so deep trees do not use up the call
    // stack.
    std::vector<QString> pending{WithTrailingSeparator(folder)};
    while (!pending.empty()) {
        const QString current = pending.back();
        pending.pop_back();
        struct stat st {};
        if (::stat(QFile::encodeName(current).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        // stat follows links, so a link to a folder yields the device and inode of its target and
        // is recognised here as already visited.
        if (!visited.insert({st.st_dev, st.st_ino}).second)
            continue;
        const QDir dir(current);
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir())
                pending.push_back(current + entry.fileName() + u'/');
            else
                files.push_back({entry.fileName(), current});
        }
    }
    return files;
}

QString IMPORT_MASK::Pattern() const
{
    return prefix + u'*' + suffix + u'.' + extension;
}

int IMPORT_MASK::NumberPosition() const
{
    return width != 0 ? int(prefix.size()) : -1;
}

QString IMPORT_MASK::Example() const
{
    // arg() applies to the "%1" literal alone, so a percent sign in the prefix stays as typed.
    // Prefix "IMG_", width 4 and extension "jpg" give "IMG_0003.jpg".
    if (width != 0)
        return prefix + QStringLiteral("%1").arg(3, qMax(width, 1), 10, QLatin1Char('0')) + suffix + u'.' + extension;
    return prefix + QStringLiteral("<xxx>") + suffix + u'.' + extension;
}

// Each limit works alone: from 5 with to 0 rejects 4 and accepts 5 and above. A name without a
// number counts as 0.
bool IMPORT_MASK::Accepts(int number) const
{
    if (fromNumber == 0 && toNumber == 0)
        return true;
    if (fromNumber != 0 && number < fromNumber)
        return false;
    if (toNumber != 0 && number > toNumber)
        return false;
    return true;
}

std::vector<std::pair<QString, int>> FindMaskedImportFiles(const QString &folder, const IMPORT_MASK &mask, int order)
{
    std::vector<std::pair<QString, int>> names;
    const int position = mask.NumberPosition();
    CFindFiles find(WithTrailingSeparator(folder) + mask.Pattern());
    for (QString name = find.First(); !name.isEmpty(); name = find.Next()) {
        if (QFileInfo(WithTrailingSeparator(folder) + name).isHidden())
            continue;
        // The "*" also matches text without digits, and position is -1 for a mask without width;
        // the number is 0 in both cases.
        const int number = NumberAtPosition(name, position);
        if (mask.Accepts(number))
            names.emplace_back(name, number);
    }
    // Equal numbers fall back to the name, as with "a1.jpg" and "a01.jpg"; the sort is not stable
    // and would not keep their order.
    ShellSortImportFiles(names, [order](const std::pair<QString, int> &a, const std::pair<QString, int> &b) {
        if (order == 0 && a.second != b.second)
            return a.second < b.second ? -1 : 1;
        return a.first.compare(b.first, Qt::CaseInsensitive);
    });
    return names;
}
