#include "export/ImageExportPlan.h"

#include "common/CleanFileName.h"
#include "common/PathUtils.h"

#include <QDir>

#include <algorithm>

#include <map>
#include <set>

namespace {

struct NamedImage
{
    QString name;
    QString imageId;
};

struct DirectoryGroup
{
    QString relativeDir;
    // Keyed by the folded file name; equal names keep the order they came in.
    std::multimap<QString, NamedImage> names;
};

// The bytes one name may take on the disk.
constexpr int kMaxNameBytes = 255;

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

// Prefix + name + number + postfix + extension, cleaned. The name gives way first when the
// whole would pass the disk's limit, so the number and the extension survive.
QString FileName(const ImageExportNaming &naming, const QString &name, int number = 0)
{
    const QString numbered = number > 0 ? QStringLiteral("(%1)").arg(number) : QString();
    const QString extension = naming.filenameExt.isEmpty() ? QString() : u'.' + naming.filenameExt;
    const int fixed = int(CleanFileName(naming.filenamePre + numbered + naming.filenamePost + extension).toUtf8().size());
    const QString shortened = CutToUtf8Bytes(name, std::max(0, kMaxNameBytes - fixed));
    const QString text = naming.filenamePre + shortened + numbered + naming.filenamePost + extension;
    return Unhidden(CutToUtf8Bytes(CleanFileName(text), kMaxNameBytes));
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
            QString name;
            if (naming.folder == 2)
                name += FolderName(subject) + QStringLiteral(", ");
            if (naming.originalFilename) {
                name += image.linked && !image.fileName.isEmpty()
                            ? GetPathTitle(image.fileName)
                            : QStringLiteral("[%1]").arg(image.imageNumber);
            } else {
                name += subject.name.isEmpty() ? subject.id : subject.name;
            }
            if (naming.folder == 3)
                name += QStringLiteral(", ") + FolderName(subject);
            if (!naming.originalFilename && subject.images.size() > 1)
                name += QStringLiteral("(%1)").arg(k);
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
