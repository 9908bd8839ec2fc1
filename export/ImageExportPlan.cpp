#include "export/ImageExportPlan.h"

#include "common/CleanFileName.h"
#include "common/PathUtils.h"
#include "export/wizard/ExportImageFiles.h"

#include <QDir>

#include <algorithm>

#include <map>
#include <set>

namespace {

// A file's name in its parts: the home folder's name before or after the subject's own name
// (folder-prefix and folder-postfix modes), and the image's number among the subject's.
struct NAME_PARTS
{
    QString folder;
    int folderAt = 0; // 0 none, 1 before the own name, 2 after it
    QString own;
    QString ownEnd; // the own name's end that a cut keeps (", first name")
    QString tail;
};

struct NamedImage
{
    NAME_PARTS name;
    QString imageId;
};

struct DirectoryGroup
{
    QString relativeDir;
    // Keyed by the folded file name; equal names keep the order they came in.
    std::multimap<QString, NamedImage> names;
};

// The bytes one folder name may take on the disk.
constexpr int kMaxNameBytes = 255;

int Utf8Bytes(const QString &text)
{
    return int(text.toUtf8().size());
}

// A name that would be hidden is not: a leading "." becomes "_".
QString Unhidden(QString name)
{
    if (name.startsWith(u'.'))
        name[0] = u'_';
    return name;
}

QString FolderName(const ImageExportSubject &subject)
{
    if (subject.homeFolderPath.isEmpty() || subject.homeFolderPath.back().isEmpty())
        return QStringLiteral("_");
    return subject.homeFolderPath.back();
}

QString RelativeDirectory(const ImageExportNaming &naming, const ImageExportSubject &subject)
{
    if (naming.folder != 1)
        return {};
    QStringList levels;
    if (subject.homeFolderPath.isEmpty())
        levels << QStringLiteral("_");
    for (const QString &level : subject.homeFolderPath)
        levels << Unhidden(CutToUtf8Bytes(CleanFileName(level), kMaxNameBytes));
    return levels.join(QDir::separator());
}

// Prefix + name + number + postfix + extension, cleaned, within the bytes an exported file
// name may take (room for the saver's temporary name beside an older file of that name).
// The name gives way first, so the number and the extension survive; of a name made of a
// folder's name and the subject's own, each part is cut, the folder's first, and the
// subject's own name keeps at least half the room.
QString FileName(const ImageExportNaming &naming, const NAME_PARTS &parts, int number = 0)
{
    const QString numbered = number > 0 ? QStringLiteral("(%1)").arg(number) : QString();
    const QString extension = naming.filenameExt.isEmpty() ? QString() : u'.' + naming.filenameExt;
    const QString separator = parts.folderAt != 0 ? QStringLiteral(", ") : QString();
    const int fixed = Utf8Bytes(
        CleanFileName(naming.filenamePre + separator + parts.tail + numbered + naming.filenamePost + extension));
    const int room = std::max(0, kExportFileNameBytes - fixed);
    QString folder = parts.folder;
    QString own = parts.own + parts.ownEnd;
    const int ownBytes = Utf8Bytes(own);
    if (Utf8Bytes(folder) + ownBytes > room) {
        folder = CutToUtf8Bytes(folder, std::max(room - ownBytes, room / 2));
        // The own name gives way from the end of its first part ("surname"), so its end
        // (", first name") stays whole while it can.
        const int ownRoom = room - Utf8Bytes(folder);
        const QString head = CutToUtf8Bytes(parts.own, std::max(ownRoom - Utf8Bytes(parts.ownEnd), ownRoom / 2));
        own = head + CutToUtf8Bytes(parts.ownEnd, ownRoom - Utf8Bytes(head));
    }
    QString name = parts.folderAt == 1 ? folder + separator + own : parts.folderAt == 2 ? own + separator + folder : own;
    name += parts.tail;
    const QString text = naming.filenamePre + name + numbered + naming.filenamePost + extension;
    return Unhidden(CutToUtf8Bytes(CleanFileName(text), kExportFileNameBytes));
}

} // namespace

ImageExportPlan BuildImageExportPlan(const QString &root, const ImageExportNaming &naming,
                                     const std::vector<ImageExportSubject> &subjects)
{
    // Directories keyed by the folded cleaned path: two folders that clean to
    // one path share one directory and so one numbering.
    std::map<QString, DirectoryGroup> directories;
    if (naming.folder == 0)
        directories.emplace(QString(), DirectoryGroup{});

    for (const ImageExportSubject &subject : subjects) {
        if (subject.images.empty())
            continue;
        const QString relative = RelativeDirectory(naming, subject);
        DirectoryGroup &group = directories[relative.toCaseFolded()];
        if (group.relativeDir.isEmpty())
            group.relativeDir = relative;
        int k = 0;
        for (const ImageExportSource &image : subject.images) {
            ++k;
            NAME_PARTS name;
            if (naming.folder == 2 || naming.folder == 3) {
                name.folder = FolderName(subject);
                name.folderAt = naming.folder == 2 ? 1 : 2;
            }
            if (naming.originalFilename) {
                name.own = image.linked && !image.fileName.isEmpty() ? GetPathTitle(image.fileName)
                                                                     : QStringLiteral("[%1]").arg(image.imageNumber);
            } else {
                if (subject.name.isEmpty() && subject.nameEnd.isEmpty()) {
                    name.own = subject.id;
                } else {
                    name.own = subject.name;
                    name.ownEnd = subject.nameEnd;
                }
            }
            if (!naming.originalFilename && subject.images.size() > 1)
                name.tail = QStringLiteral("(%1)").arg(k);
            group.names.emplace(FileName(naming, name).toCaseFolded(), NamedImage{name, image.imageId});
        }
    }

    ImageExportPlan plan;
    const QString base = AddTrailingSlash(QDir::toNativeSeparators(root));
    for (auto &[key, group] : directories) {
        const QString directory = group.relativeDir.isEmpty() ? base : AddTrailingSlash(base + group.relativeDir);
        if (!group.relativeDir.isEmpty())
            plan.directories << directory;
        std::set<QString> used;
        for (auto &[folded, entry] : group.names)
            used.insert(folded);
        for (auto it = group.names.begin(); it != group.names.end();) {
            const auto last = group.names.upper_bound(it->first);
            const bool alone = std::next(it) == last;
            int number = 0;
            for (; it != last; ++it) {
                QString fileName;
                if (alone) {
                    fileName = FileName(naming, it->second.name);
                } else {
                    // A numbered name may meet a name of the job ("a(1)"); skip to the next number then.
                    do {
                        fileName = FileName(naming, it->second.name, ++number);
                    } while (used.count(fileName.toCaseFolded()) != 0);
                    used.insert(fileName.toCaseFolded());
                }
                plan.entries.push_back({group.relativeDir, fileName, directory + fileName, it->second.imageId});
            }
        }
    }
    return plan;
}
