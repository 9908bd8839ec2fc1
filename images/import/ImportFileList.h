#pragma once
// The file-list rules of the import from disk, apart from any window: the image number a
// file name carries, the order files are added in, the recursive folder scan and the
// name mask of "using mask". The Images From Disk dialog builds its list with them.
//
// Any thread; nothing here keeps state.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

/// One file found by a scan or chosen in the file dialog: its name and its folder, the
/// folder with a trailing "/" (empty for names that carry their own path).
struct IMPORT_FILE_NAME
{
    QString name;
    QString folder;
};

/// The value of the first run of decimal digits in the name (extension included); 0 when
/// the name holds no digit. A run too long for an int stops where it would overflow.
int FileNumberOfName(const QString &name);

/// The number written at position in the name: the digits that stand there, 0 when none
/// does (or the position is -1).
int NumberAtPosition(const QString &name, int position);

/// The order of added files: folders first (ignoring case), then, in numeric order (0),
/// the smaller file number; otherwise and for equal numbers the names ignoring case.
/// Negative, zero or positive.
int CompareImportFiles(const IMPORT_FILE_NAME &a, const IMPORT_FILE_NAME &b, int order);

/// Shell sort with the gaps n/2, n/4, ... 1: the order the dialog has always added files in
/// (it is not stable, so equal keys keep the order this sort gives them).
template <class T, class Compare>
void ShellSortImportFiles(std::vector<T> &items, Compare compare)
{
    const std::size_t n = items.size();
    for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::size_t i = gap; i < n; ++i) {
            for (std::size_t j = i; j >= gap && compare(items[j - gap], items[j]) > 0; j -= gap)
                std::swap(items[j - gap], items[j]);
        }
    }
}

/// Every file under folder and its subfolders, hidden ones included, in no particular
/// order; no filter on the extension. A folder reached a second time (the same device and
/// inode, through a link) is not scanned again, so a link loop ends.
std::vector<IMPORT_FILE_NAME> ScanImportFolder(const QString &folder);

/// Folder with one trailing "/" (unless it already ends with "/" or "\").
QString WithTrailingSeparator(const QString &folder);

/// The names of the mask "using mask" looks for, with their numbers.
struct IMPORT_MASK
{
    QString prefix;
    int width = 1; // 0: the names carry no number
    QString suffix;
    QString extension;
    int fromNumber = 0; // 0: no limit
    int toNumber = 0;   // 0: no limit

    /// The wildcard pattern after the folder: prefix "*" suffix "." extension.
    QString Pattern() const;
    /// Where the number stands in a name: the length of the prefix, or -1 without width.
    int NumberPosition() const;
    /// The example the mask dialog shows: prefix, 3 with at least width digits, suffix,
    /// "." and extension; without width prefix "<xxx>" suffix "." extension. Plain text.
    QString Example() const;
    /// Whether the number passes the limits (a limit of 0 is none).
    bool Accepts(int number) const;
};

/// The names of folder (ending with "/") that match the mask and pass its limits, with
/// their numbers, sorted for the order (0 numeric, 1 alphabetic). Folders, hidden files
/// are left out; the mask ignores case.
std::vector<std::pair<QString, int>> FindMaskedImportFiles(const QString &folder, const IMPORT_MASK &mask, int order);
