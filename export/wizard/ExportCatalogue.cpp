#include "export/wizard/ExportCatalogue.h"

#include "common/PathUtils.h"
#include "export/wizard/ExportDefinitions.h"
#include "export/wizard/ExportTypes.h"

#include <QDir>

#include <map>
#include <optional>
#include <stdexcept>

namespace {

struct CatalogueNameLess
{
    bool operator()(const QString &a, const QString &b) const
    {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    }
};

struct ExportCatalogueStore
{
    bool read = false;
    std::vector<CATEGORY> categories;
};

ExportCatalogueStore &CatalogueStore()
{
    static ExportCatalogueStore store;
    return store;
}

[[noreturn]] void ThrowCatalogueRange()
{
    throw std::out_of_range("invalid vector<T> subscript");
}

std::vector<CATEGORY> ReadExportCatalogue()
{
    std::map<QString, std::vector<std::shared_ptr<CExportType>>, CatalogueNameLess> byName;
    const QDir folder(GetExportDefinitionsFolder());
    // Name order ignoring case, as the shared folder's file system lists them there, so a
    // type's index stays the same from one start to the next.
    const QStringList entries =
        folder.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDir::Name | QDir::IgnoreCase);
    for (const QString &entry : entries) {
        CExportDefinitionReader reader;
        if (FAILED(reader.ReadFile(folder.filePath(entry))))
            continue;
        for (const EXPORT_DEFINITION &definition : reader.Definitions())
            if (auto type = MakeExportType(definition))
                byName[definition.category].push_back(std::move(type));
    }
    std::vector<CATEGORY> categories;
    for (auto &[name, types] : byName)
        categories.emplace_back(name, std::move(types));
    return categories;
}

} // namespace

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

const std::vector<CATEGORY> &GetExportCatalogue()
{
    ExportCatalogueStore &store = CatalogueStore();
    if (!store.read) {
        store.categories = ReadExportCatalogue();
        store.read = true;
    }
    return store.categories;
}

int GetExportCategoryCount()
{
    return int(GetExportCatalogue().size());
}

const CATEGORY &GetExportCategory(int index)
{
    const std::vector<CATEGORY> &categories = GetExportCatalogue();
    if (index < 0 || index >= int(categories.size()))
        ThrowCatalogueRange();
    return categories[size_t(index)];
}

std::shared_ptr<CExportType> MakeExportType(const EXPORT_DEFINITION &d)
{
    const QString name = MakeExportTypeName(d);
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
        const int fieldCount = d.extraCount + 10;
        const int smallWidth = small ? d.width : d.largeWidth;
        const int smallHeight = small ? d.height : d.largeHeight;
        const int smallDpi = d.dpi != 0 ? d.dpi : d.largeDpi;
        if (d.subtype == 1)
            return std::make_shared<SIMPLEPHOTO>(name, smallWidth, smallHeight, smallDpi, d.format, columns,
                                                 d.extraNames, fieldCount, folder);
        return std::make_shared<YEARBOOK>(name, smallWidth, smallHeight, smallDpi, d.format, d.greyscale,
                                          large ? d.largeWidth : d.width, large ? d.largeHeight : d.height,
                                          d.largeDpi != 0 ? d.largeDpi : d.dpi, columns, d.extraNames, fieldCount,
                                          d.extraIncludesId, folder);
    }
    return nullptr;
}

void ResetExportCatalogueForTests()
{
    CatalogueStore() = ExportCatalogueStore();
}
