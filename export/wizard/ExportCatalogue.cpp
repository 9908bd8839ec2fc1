/*
 * Turns the export definition files found in a list of folders into categories of export types,
 * and keeps the result for the rest of the run. The first request for the catalogue, a category,
 * the count or the folders triggers the reading; later ones use the store. Each file goes through
 * a definition reader, each definition through MakeExportType, and the types are then grouped by
 * category name. Nothing here locks the store, so the calls belong on one thread.
 */
#include "export/wizard/ExportCatalogue.h"

#include "common/PathUtils.h"
#include "export/wizard/ExportDefinitions.h"
#include "export/wizard/ExportTypes.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

#include <map>
#include <optional>
#include <stdexcept>

namespace {

// Makes names that differ only in case one category, under the spelling met first: "Schools" and
// then "schools" both land in "Schools". It also sets the order of the categories, and so their
// indexes.
struct CatalogueNameLess
{
    bool operator()(const QString &a, const QString &b) const
    {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

struct ExportCatalogueStore
{
    // Kept apart from categories being empty, so that a catalogue without definitions is not read
    // again on each call.
    bool read = false;
    bool userFolderOnly = false;
    QStringList folders;
    std::vector<CATEGORY> categories;
};

ExportCatalogueStore &CatalogueStore()
{
    static ExportCatalogueStore store;
    return store;
}

// Does not return, so the index checks that call it can go straight on to the element access.
[[noreturn]] void ThrowCatalogueRange()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

// The order of folders is the order of precedence. Within a category the types stay in the order
// they were read.
std::vector<CATEGORY> ReadExportCatalogue(const QStringList &folders)
{
    std::map<QString, std::vector<std::shared_ptr<CExportType>>, CatalogueNameLess> byName;
    QSet<QString> seen;
    for (const QString &path : folders) {
        const QDir folder(path);
        // Name order ignoring case, as the shared folder's file system lists them there, so a
        // type's index stays the same from one start to the next.
        const QStringList entries =
            folder.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Name | QDir::IgnoreCase);
        for (const QString &entry : entries) {
            // A name read from an earlier folder is not read again: the user's own file of a
            // shipped name replaces the shipped one.
            const QString key = entry.toLower();
            if (seen.contains(key))
                continue;
            // Marked before the file is read, so a file that fails to read still hides a file of
            // the same name in a later folder.
            seen.insert(key);
            CExportDefinitionReader reader;
            if (FAILED(reader.ReadFile(folder.filePath(entry))))
                continue;
            for (const EXPORT_DEFINITION &definition : reader.Definitions())
                if (auto type = MakeExportType(definition))
                    byName[definition.category].push_back(std::move(type));
        }
    }
    std::vector<CATEGORY> categories;
    for (auto &[name, types] : byName)
        categories.emplace_back(name, std::move(types));
    return categories;
}

} // namespace

// Valid indexes run from 0 to one less than the number of types; others throw std::out_of_range.
// The size is cast to int so that the comparison stays signed.
std::shared_ptr<CExportType> CATEGORY::GetType(int index) const
{
    if (index < 0 || index >= int(m_types.size()))
        ThrowCatalogueRange();
    return m_types[size_t(index)];
}

QString GetExportDefinitionsFolder()
{
    return GetSharedFolder() + QStringLiteral("/Exports/");
}

QStringList GetExportDefinitionsFolders()
{
    const QString sub = QStringLiteral("Harrowind Shared/Exports/");
    QStringList folders{GetExportDefinitionsFolder()};
    // Appends a folder unless it is already listed. cleanPath resolves "bin/../share" to "share"
    // and drops the final slash, which is put back so that equal folders compare equal. The raw
    // form is checked as well because the first entry was stored uncleaned.
    auto add = [&folders](const QString &folder) {
        const QString clean = QDir::cleanPath(folder) + QLatin1Char('/');
        if (!folders.contains(clean) && !folders.contains(folder))
            folders << clean;
    };
    // applicationDirPath needs an application object; without one the path would start from an
    // empty string.
    if (QCoreApplication::instance())
        add(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + sub);
    const QString own = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (data != own)
            add(data + QLatin1Char('/') + sub);
    }
    return folders;
}

const std::vector<CATEGORY> &GetExportCatalogue()
{
    ExportCatalogueStore &store = CatalogueStore();
    if (!store.read) {
        store.folders = store.userFolderOnly ? QStringList{GetExportDefinitionsFolder()} : GetExportDefinitionsFolders();
        store.categories = ReadExportCatalogue(store.folders);
        // Set last, so if reading throws, the next call tries again.
        store.read = true;
    }
    return store.categories;
}

QStringList GetExportCatalogueFolders()
{
    // The folder list is filled by the reading, so this call has to come first.
    GetExportCatalogue();
    return CatalogueStore().folders;
}

int GetExportCategoryCount()
{
    return int(GetExportCatalogue().size());
}

// The reference points into the store and ends with ResetExportCatalogueForTests.
const CATEGORY &GetExportCategory(int index)
{
    const std::vector<CATEGORY> &categories = GetExportCatalogue();
    if (index < 0 || index >= int(categories.size()))
        ThrowCatalogueRange();
    return categories[size_t(index)];
}

// Picks the class from kind and subtype. Unlisted subtypes fall to STANDARD for kind 1 and
// YEARBOOK for kind 2; another kind gives null, which the reading loop drops.
std::shared_ptr<CExportType> MakeExportType(const EXPORT_DEFINITION &d)
{
    const QString name = MakeExportTypeName(d);
    // One non-zero side is enough for a size to count as given, and both sides then come from that
    // pair: large 0 x 600 with small 200 x 300 gives 0 x 600 for kind 1.
    const bool large = d.largeWidth != 0 || d.largeHeight != 0;
    const bool small = d.width != 0 || d.height != 0;
    if (d.kind == 1) {
        const int width = large ? d.largeWidth : d.width;
        const int height = large ? d.largeHeight : d.height;
        const int dpi = d.dpi != 0 ? d.dpi : d.largeDpi;
        const QString imagesFolder = RemoveTrailingSlash(AddTrailingSlash(d.folder) + d.imagesFolder);
        const QString textFilePath = AddTrailingSlash(d.folder) + d.textFileName;
        if (d.subtype == 2)
            return std::make_shared<MSP>(name, width, height, dpi, d.format, d.bits, d.reference, d.columns,
                                         imagesFolder, textFilePath, d.usesGroup);
        return std::make_shared<STANDARD>(name, width, height, dpi, d.format, d.bits, d.reference, d.columns,
                                          imagesFolder, textFilePath, d.usesGroup);
    }
    if (d.kind == 2) {
        const QString folder = RemoveTrailingSlash(d.folder);
        const QString columns = PspaColumnTemplate(d);
        const QString extraNames = PspaReadmeExtraNames(d);
        const int fieldCount = PspaFieldCount(d);
        // Kind 2 prefers the small size here, while YEARBOOK's second size below prefers the large
        // one. With only 600 x 800 at 300 dpi given as large, both become 600 x 800 at 300.
        const int smallWidth = small ? d.width : d.largeWidth;
        const int smallHeight = small ? d.height : d.largeHeight;
        const int smallDpi = d.dpi != 0 ? d.dpi : d.largeDpi;
        if (d.subtype == 1)
            return std::make_shared<SIMPLEPHOTO>(name, smallWidth, smallHeight, smallDpi, d.format, columns, extraNames,
                                                 fieldCount, folder);
        return std::make_shared<YEARBOOK>(name, smallWidth, smallHeight, smallDpi, d.format, d.greyscale,
                                          large ? d.largeWidth : d.width, large ? d.largeHeight : d.height,
                                          d.largeDpi != 0 ? d.largeDpi : d.dpi, columns, extraNames, fieldCount,
                                          d.extraIncludesId, folder);
    }
    return nullptr;
}

void ResetExportCatalogueForTests(bool shipped)
{
    CatalogueStore() = ExportCatalogueStore();
    // Has to follow the assignment, which clears the flag. The next request reads the folders
    // again.
    CatalogueStore().userFolderOnly = !shipped;
}
