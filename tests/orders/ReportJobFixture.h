/*
 * Gives each report test a new document with three detail fields, and puts doubles in place of the
 * printer, the file choice and the dialogs. A test builds its job with Folder, Subject and
 * Ordered, runs a report command, then reads what was drawn through Log(). The order dialog is
 * answered by a hook that reads dialogAccepts and dialogExtra when it runs, so a test sets those
 * before the command.
 */
#pragma once
// A job for the report tests, saved as Spring.vqk in a temporary folder: subjects with first
// and last names and unique ids, home folders, images matched by number, orders, payments
// and a price list; and the recording report printer "Office" at 300 dpi on Letter.

#include "ReportTestSupport.h"

#include "platform/com/ProcessWide.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/document/TokenTestDoubles.h"

#include "common/Locale.h"
#include "document/Document.h"
#include "document/MatchTable.h"
#include "orders/Packages.h"
#include "orders/ReportDlg.h"
#include "orders/ReportSettings.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrinterDriverHooks.h"
#include "support/LocalePin.h"
#include "orders/JobOrders.h"

#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace reporttest {

class ReportJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doc.NewFile());
        DETAILSDEF def;
        // Subject() stores its values under these ids, so f1, f2 and f3 must stay the same in both
        // places.
        def.itemFields.Add(tokentest::Field(QStringLiteral("f1"), QStringLiteral("Firstname"), DetailFieldText,
                                            DetailRoleFirstName));
        def.itemFields.Add(tokentest::Field(QStringLiteral("f2"), QStringLiteral("Lastname"), DetailFieldText,
                                            DetailRoleLastName));
        def.itemFields.Add(tokentest::Field(QStringLiteral("f3"), QStringLiteral("ID"), DetailFieldText,
                                            DetailRoleUniqueId));
        doc.SetDetailsDef(def);
        GetReportSettings().Reset();
        GetReportSettings().printer = PRINTERDEVICE(QStringLiteral("Office"));
        CReportOrderDlg::SetModalHook([this](CReportOrderDlg &dlg) {
            ++dialogRuns;
            if (dialogExtra)
                dialogExtra(dlg);
            if (!dialogAccepts)
                return int(QDialog::Rejected);
            dlg.accept();
            // The result is the one accept() left in the dialog, so an accept() that refuses to
            // close does not count as OK.
            return dlg.result();
        });
    }
    void TearDown() override
    {
        // The hook captures this; left in place, it would call into a destroyed fixture.
        CReportOrderDlg::SetModalHook(nullptr);
        GetReportSettings().Reset();
    }

    /// Saves the job as Spring.vqk, so that its display title is "Spring".
    void SaveAsSpring()
    {
        app.fileAnswers.push_back(dir.filePath(QStringLiteral("Spring.vqk")));
        doc.OnFileSaveAs();
        ASSERT_EQ(doc.GetDisplayTitle(), QStringLiteral("Spring"));
    }

    QString Folder(const QString &name) { return doc.AddFolder(QString(), name, CDetailsValues()); }

    QString Subject(const QString &home, const QString &first, const QString &last, const QString &uniqueId = {},
                    int image = 0)
    {
        CDetailsValues values;
        values.SetValue(QStringLiteral("f1"), Variant(first));
        values.SetValue(QStringLiteral("f2"), Variant(last));
        values.SetValue(QStringLiteral("f3"), Variant(uniqueId));
        const QString id = doc.AddItem(home, last, values);
        // Image 0 means no photograph and adds no row. Any other number is tied to the subject
        // through the id from AddItem, so the item has to exist first.
        if (image) {
            CMatchTable::MATCH row;
            row.id = NewObjectIDText();
            row.number = image;
            row.with.kind = CMatchTable::KindSubject;
            row.with.id = id;
            doc.MatchTable().Add(row);
        }
        return id;
    }

    QString Ordered(const QString &home, const QString &first, const QString &last, const QString &code, bool paid)
    {
        const QString id = Subject(home, first, last);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; after a
        // refused code the subject is still marked and returned.
        EXPECT_TRUE(JobOrders::Of(doc).SetOrderText(id, code)) << code.toStdString();
        JobOrders::Of(doc).SetPaid(id, paid);
        return id;
    }

    // Follows driver.log at each call, so it reads the new log once a test has installed one; a
    // reference kept from before may dangle.
    const ReportLog &Log() const { return *driver.log; }

    // The order of the members matters, as they are destroyed from the last to the first:
    // driverGuard goes before the driver it points to, and doc before app.
    PinUsLocale locale;
    QTemporaryDir dir;
    ScopedAppSettings settings;
    FakeJobApplication app;
    CTheDocument doc{&app};
    ReportDriver driver;
    ScopedProcessWide<printing::PrinterDriver *> driverGuard{UsePrinterDriver, &driver};
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scopedDialogs{dialogs};
    bool dialogAccepts = true;
    std::function<void(CReportOrderDlg &)> dialogExtra;
    int dialogRuns = 0;
};

} // namespace reporttest
