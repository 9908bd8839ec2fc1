// The details import run fuzzer's seeds: a job's details written by the details export in the
// delimited (comma and TAB) and the fixed-width layouts, with the columns the fuzzer's import
// settings read: last, first, id, folder, label, retouch mark and order code
// (tests/support/FuzzSeeds.h). The first byte is the fuzzer's choice of settings.
#include "document/Document.h"
#include "exchange/DetailsExport.h"
#include "exchange/DetailsExportSettings.h"
#include "orders/Order.h"
#include "platform/registry/Profile.h"
#include "support/FuzzSeeds.h"
#include "support/FuzzSeedsJob.h"
#include "orders/JobOrders.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QString SeedSubject(CTheDocument &doc, const QString &home, const char *last, const char *first, const char *id,
                    const char *label)
{
    CDetailsValues values;
    values.SetValue(QStringLiteral("F-LAST"), Variant(QString::fromUtf8(last)));
    values.SetValue(QStringLiteral("F-FIRST"), Variant(QString::fromUtf8(first)));
    values.SetValue(QStringLiteral("F-ID"), Variant(QString::fromUtf8(id)));
    return doc.AddItem(home, QString::fromUtf8(label), values);
}

TEST(FuzzSeeds, DetailsExportFilesInEachLayout)
{
    ORDER::ResetRules();
    fuzzseeds::SeedJob seedJob;
    CTheDocument &doc = seedJob.doc;
    ASSERT_TRUE(doc.NewFile());
    DETAILSDEF def = doc.GetDetailsDef();
    def.itemFields.RemoveAll();
    def.itemFields.Add({QStringLiteral("F-LAST"), QStringLiteral("Last"), DetailFieldText, {}, {}, DetailRoleLastName});
    def.itemFields.Add({QStringLiteral("F-FIRST"), QStringLiteral("First"), DetailFieldText, {}, {}, DetailRoleFirstName});
    def.itemFields.Add({QStringLiteral("F-ID"), QStringLiteral("ID"), DetailFieldText, {}, {}, DetailRoleNone});
    doc.SetDetailsDef(def);
    const QString grade5 = doc.AddFolder(QString(), QStringLiteral("Grade 5"), CDetailsValues());
    const QString abel = SeedSubject(doc, grade5, "Abel", "Ann", "7", "front row");
    const QString cole = SeedSubject(doc, grade5, "Cole", "Carl, Jr.", "9", "");
    const QString dunn = SeedSubject(doc, QString(), "D\u00fcnn", "Dora \"Di\"", "11", "");
    doc.SetItemRetouch(abel, true);
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(abel, QStringLiteral("Gold Pack/P12%X.2/C/G.3//P7")));
    ASSERT_TRUE(JobOrders::Of(doc).SetOrderText(dunn, QStringLiteral("B")));
    (void)cole;

    // The fuzzer's settings byte: bit 0 delimited, bit 1 TAB, bit 2 skip the first line,
    // bits 3-4 the merge policy, bit 5 retouch marks, bit 6 orders, bit 7 a subject already there.
    const struct {
        const char *name;
        int fileType;
        bool tab;
        int selector;
    } seeds[] = {
        {"delimited-comma", 1, false, 0x01 | 0x18 | 0x20 | 0x40},
        {"delimited-tab-existing", 1, true, 0x01 | 0x02 | 0x10 | 0x40 | 0x80},
        {"fixed-width", 0, false, 0x00 | 0x08 | 0x20 | 0x40},
    };
    for (const auto &s : seeds) {
        SCOPED_TRACE(s.name);
        DetailsExportSettings out;
        out.FileType = s.fileType;
        out.FieldDelimitedTab = s.tab;
        // The widths of the fuzzer's fixed-width columns.
        out.FieldMap.AddDetailField(QStringLiteral("Last"), 12);
        out.FieldMap.AddDetailField(QStringLiteral("First"), 12);
        out.FieldMap.AddDetailField(QStringLiteral("ID"), 6);
        out.FieldMap.AddPseudoField(QStringLiteral("{folder}"), 15);
        out.FieldMap.AddPseudoField(QStringLiteral("{label}"), 15);
        out.FieldMap.AddPseudoField(QStringLiteral("{retouch}"), 2);
        out.FieldMap.AddPseudoField(QStringLiteral("{order:code}"), 38);
        const QString path = seedJob.dir.filePath(QString::fromLatin1(s.name) + QStringLiteral(".txt"));
        QString error;
        ASSERT_TRUE(WriteDetailsExportFile(doc, out, path, &error)) << error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.contains("Abel"));
        fuzzseeds::Seed("fuzz_details_import_run", QString::fromLatin1(s.name), bytes, s.selector);
        if (s.fileType == 1 && !s.tab) {
            // The same file saved again by an editor that marks its UTF-8.
            fuzzseeds::Seed("fuzz_details_import_run", QStringLiteral("delimited-utf8-mark"),
                            QByteArray("\xEF\xBB\xBF") + QString::fromLatin1(bytes).toUtf8(), s.selector);
        }
    }
    ORDER::ResetRules();
}

} // namespace
