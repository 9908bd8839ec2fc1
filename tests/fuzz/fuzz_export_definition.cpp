// Reads arbitrary bytes as an export definition file of the shared "Exports" folder and makes
// the export type of every definition it accepts, as the catalogue does. A file the reader
// rejects gives no definition at all; nothing may crash.
#include "export/wizard/ExportCatalogue.h"
#include "export/wizard/ExportDefinitions.h"
#include "export/wizard/ExportTypes.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzzsupport::MemoryFile("fuzz_export_definition", data, size);
    if (path.isEmpty())
        return 0;
    CExportDefinitionReader reader;
    const HRESULT hr = reader.ReadFile(path);
    fuzzsupport::CloseMemoryFile(path);
    if (FAILED(hr)) {
        fuzzsupport::Require(reader.Definitions().empty());
        return 0;
    }
    for (const EXPORT_DEFINITION &definition : reader.Definitions()) {
        (void)MakeExportTypeName(definition);
        if (definition.kind == 2)
            (void)PspaColumnTemplate(definition);
        if (const auto type = MakeExportType(definition)) {
            (void)type->GetName();
            (void)type->NeedsGrouping();
            (void)type->AllowsLarger();
        }
    }
    return 0;
}
