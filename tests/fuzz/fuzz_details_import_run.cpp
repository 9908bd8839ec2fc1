// Runs the whole subject details import over arbitrary file bytes: each line read, parsed in
// the fixed-width or the delimited layout and applied to a fresh job (subjects, folders,
// labels, retouch marks and orders). The first byte chooses the import settings; the rest is
// the file. An error of a job operation may end the run with the program's own exception;
// nothing may crash, and every subject left in the job must be in folders the job has.
#include "common/MyException.h"
#include "document/Document.h"
#include "exchange/DetailsImportRun.h"
#include "exchange/DetailsImportSettings.h"
#include "orders/Order.h"
#include "platform/registry/SettingsStore.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/fuzz/fuzz_files.h"
#include "tests/fuzz/fuzz_round_trip.h"
#include "orders/JobOrders.h"

#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The columns as the details export writes them for the seeds: last name, first name, id,
// folder, label, retouch mark, order code.
struct Layout {
    IMPORT_COLUMN last, first, id, folder, label, retouch, order;
};

const Layout kDelimited{{0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}, {0, 0, 5}, {0, 0, 6}, {0, 0, 7}};
const Layout kFixed{{1, 12, 0}, {13, 24, 0}, {25, 30, 0}, {31, 45, 0}, {46, 60, 0}, {61, 62, 0}, {63, 100, 0}};

void Configure(std::uint8_t mode)
{
    DetailsImportSettings &s = GetDetailsImportSettings();
    s = DetailsImportSettings();
    s.fileType = (mode & 1) ? 1 : 0;
    s.separatorTab = (mode & 2) != 0;
    s.skipFirstLine = (mode & 4) != 0;
    s.different = (mode >> 3) & 3;
    s.importRetouch = (mode & 0x20) != 0;
    s.importOrder = (mode & 0x40) ? 1 : 0;
    const Layout &c = s.fileType == 1 ? kDelimited : kFixed;
    s.fieldMap.SetColumn(QStringLiteral("Last"), c.last);
    s.fieldMap.SetColumn(QStringLiteral("First"), c.first);
    s.fieldMap.SetColumn(QStringLiteral("ID"), c.id);
    s.item = c.id;
    s.itemUniqueField = QStringLiteral("ID");
    s.folder = c.folder;
    s.label = c.label;
    s.retouch = c.retouch;
    s.order = c.order;
}

void DefineFields(CTheDocument &doc)
{
    DETAILSDEF def = doc.GetDetailsDef();
    def.itemFields.RemoveAll();
    def.itemFields.Add({QStringLiteral("F-LAST"), QStringLiteral("Last"), DetailFieldText, {}, {}, DetailRoleLastName});
    def.itemFields.Add({QStringLiteral("F-FIRST"), QStringLiteral("First"), DetailFieldText, {}, {}, DetailRoleFirstName});
    def.itemFields.Add({QStringLiteral("F-ID"), QStringLiteral("ID"), DetailFieldText, {}, {}, DetailRoleNone});
    doc.SetDetailsDef(def);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // The import never touches the settings of whoever runs the fuzzer.
    static ScopedAppSettings settings;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    static QTemporaryDir folder;
    const fuzzsupport::QuietDialogs quiet;
    ORDER::ResetRules();
    Configure(data[0]);
    FakeJobApplication app;
    app.filesPath = folder.path();
    CTheDocument doc(&app);
    if (!doc.NewFile())
        return 0;
    DefineFields(doc);
    if (data[0] & 0x80) {
        // A subject already in the job, for the merge policies to meet.
        CDetailsValues values;
        values.SetValue(QStringLiteral("F-LAST"), Variant(QStringLiteral("Abel")));
        values.SetValue(QStringLiteral("F-ID"), Variant(QStringLiteral("7")));
        doc.AddItem(QString(), QString(), values);
    }
    QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    try {
        RunDetailsImport(doc, file);
    } catch (const CMyException &) {
    } catch (const ComError &) {
    }
    // Every subject the run left in the job can be read, and the folders it is in are the
    // job's folders.
    const std::vector<QString> folders = doc.GetFolderIds().Items();
    for (const QString &folderId : folders)
        (void)doc.GetFolderName(folderId);
    const std::vector<QString> items = doc.GetItemIds().Items();
    for (const QString &item : items) {
        const std::vector<QString> in = doc.GetItemFolderIds(item).Items();
        for (const QString &folderId : in)
            fuzzsupport::Require(std::find(folders.begin(), folders.end(), folderId) != folders.end());
        (void)doc.GetItemValue(item, QStringLiteral("F-LAST"));
        (void)doc.GetItemLabel(item);
        (void)JobOrders::Of(doc).GetOrderText(item);
    }
    doc.CloseFile();
    GetDetailsImportSettings() = DetailsImportSettings();
    return 0;
}
