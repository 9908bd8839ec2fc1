#pragma once
// The catalogue of export types: every definition file of the shared "Exports" folder read
// once per run, on first use, into categories of types. The wizard and the export command
// name a type by its category index and its index within the category. UI thread only.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CExportType;
struct EXPORT_DEFINITION;

/// One category of the catalogue.
class CExportCategory
{
public:
    virtual ~CExportCategory() = default;
    virtual QString GetName() const = 0;
    virtual int GetCount() const = 0;
    /// The type at index; outside 0 .. count - 1 throws std::out_of_range.
    virtual std::shared_ptr<CExportType> GetType(int index) const = 0;
};

class CATEGORY : public CExportCategory
{
public:
    CATEGORY(QString name, std::vector<std::shared_ptr<CExportType>> types)
        : m_name(std::move(name)), m_types(std::move(types))
    {
    }
    QString GetName() const override { return m_name; }
    int GetCount() const override { return int(m_types.size()); }
    std::shared_ptr<CExportType> GetType(int index) const override;

private:
    QString m_name;
    std::vector<std::shared_ptr<CExportType>> m_types;
};

/// The user's folder of definition files: the shared folder and "/Exports/".
QString GetExportDefinitionsFolder();
/// The folders the catalogue reads, in order: the user's (GetExportDefinitionsFolder), then
/// the program's shipped definitions ("share/Harrowind Shared/Exports/" beside the program's
/// folder), then the same under each system data folder. A file of a name read before is
/// not read again, so the user's own file of a shipped name wins.
QStringList GetExportDefinitionsFolders();

/// The categories, in case-insensitive order of their names; read on the first call.
const std::vector<CATEGORY> &GetExportCatalogue();
/// The folders the catalogue was read from, in the order read.
QStringList GetExportCatalogueFolders();
int GetExportCategoryCount();
/// The category at index; outside the catalogue throws std::out_of_range.
const CATEGORY &GetExportCategory(int index);

/// The type a definition describes: STANDARD or MSP for "Export", YEARBOOK or SIMPLEPHOTO
/// for "Export-PSPA"; null for a definition of no kind.
std::shared_ptr<CExportType> MakeExportType(const EXPORT_DEFINITION &definition);

/// Tests only: forgets the catalogue, so the next call reads again: the user's folder alone,
/// or with shipped true every folder of GetExportDefinitionsFolders.
void ResetExportCatalogueForTests(bool shipped = false);
