#pragma once
// The export wizard over a small real job and a catalogue of stand-in export types, driven
// by clicks on its buttons and controls, with beeps counted through ControlBeep's hook.

#include "platform/com/ProcessWide.h"
#include "tests/images/ImageJobFixture.h"

#include "controls/ControlCommon.h"
#include "document/Document.h"
#include "document/details/DetailsFields.h"
#include "export/wizard/ExportPages.h"
#include "export/wizard/ExportSettings.h"
#include "export/wizard/ExportSubjectsPage.h"
#include "export/wizard/ExportTypes.h"
#include "export/wizard/ExportWizardCommand.h"
#include "support/DialogControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace exportwizard {

// The wizard's pages, by what they ask for; their IDD and IDC_ names are the template and
// control ids the tests find them by.
using TypePage = CExportWhatPpg;
using LabPage = CExportLabInfoPpg;
using NamePage = CExportNameIDPpg;
using GroupingPage = CExportGroupingPpg;
using SubjectsPage = CExportItemsSetPpg;
using SchoolPage = CExportSchoolFieldsPpg;
using PathsPage = CExportPathsPpg;

/// An export type that answers what the test sets.
struct FakeType : CExportType {
    QString name;
    bool usesId = true;
    bool labInfo = false;
    bool grouping = false;
    bool schoolFields = false;
    bool allowsBw = false;
    bool fixedBw = false;
    bool larger = false;
    bool dosNames = false;
    bool poses = false;
    mutable int writersMade = 0;
    std::function<std::unique_ptr<CExportTo>(CExport &)> make;

    explicit FakeType(const QString &n) : name(n) {}
    QString GetName() const override { return name; }
    bool UsesSubjectId() const override { return usesId; }
    bool NeedsLabInfo() const override { return labInfo; }
    bool NeedsGrouping() const override { return grouping; }
    bool NeedsSchoolFields() const override { return schoolFields; }
    bool AllowsBlackAndWhite() const override { return allowsBw; }
    bool IsBlackAndWhite() const override { return fixedBw; }
    bool AllowsLarger() const override { return larger; }
    bool AllowsDosNames() const override { return dosNames; }
    bool AllowsPoseImages() const override { return poses; }
    std::unique_ptr<CExportTo> CreateExportTo(CExport &run) const override
    {
        ++writersMade;
        return make ? make(run) : nullptr;
    }
};

/// A standard lab type without a group column, and a yearbook type.
inline std::shared_ptr<FakeType> StandardType(const QString &name)
{
    return std::make_shared<FakeType>(name);
}
inline std::shared_ptr<FakeType> YearbookType(const QString &name)
{
    auto t = std::make_shared<FakeType>(name);
    t->labInfo = t->grouping = t->schoolFields = t->allowsBw = t->larger = t->dosNames = t->poses = true;
    return t;
}

struct FakeCatalogue : IExportTypeCatalogue {
    struct Category {
        QString name;
        std::vector<std::shared_ptr<FakeType>> types;
    };
    std::vector<Category> categories;

    int GetCategoryCount() const override { return int(categories.size()); }
    QString GetCategoryName(int c) const override { return categories[std::size_t(c)].name; }
    int GetTypeCount(int c) const override { return int(categories[std::size_t(c)].types.size()); }
    std::shared_ptr<CExportType> GetType(int c, int i) const override
    {
        if (c < 0 || c >= GetCategoryCount() || i < 0 || i >= GetTypeCount(c))
            return nullptr;
        return categories[std::size_t(c)].types[std::size_t(i)];
    }
};

inline CDetailsFields::FIELD Field(const char *id, const char *name, std::int32_t role = DetailRoleNone)
{
    CDetailsFields::FIELD f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.special = role;
    return f;
}

struct WizardJob {
    imagejob::ImageJob job;
    FakeCatalogue catalogue;
    std::unique_ptr<CExport> run;
    std::unique_ptr<CJobExportWizard> wizard;
    int beeps = 0;
    ScopedProcessWide<std::function<void(unsigned)>> beepGuard{SetControlBeepHook, [this](unsigned) { ++beeps; }};

    WizardJob()
    {
        CExport::Settings() = EXPORT_SETTINGS();
        CTheDocument &doc = *job.doc;
        doc.ItemFields().RemoveAll();
        doc.ItemFields().Add(Field("L", "Lastname", DetailRoleLastName));
        doc.ItemFields().Add(Field("F", "Firstname", DetailRoleFirstName));
        doc.ItemFields().Add(Field("T", "Teacher"));
        doc.ItemFields().Add(Field("U", "Student ID", DetailRoleUniqueId));
    }
    ~WizardJob()
    {
        wizard.reset();
        CExport::Settings() = EXPORT_SETTINGS();
    }

    CTheDocument &Doc() { return *job.doc; }

    void Open() { Open(catalogue); }
    /// Opens the wizard on another catalogue (the shipped types), which outlives the wizard.
    void Open(const IExportTypeCatalogue &types)
    {
        run = std::make_unique<CExport>(*job.doc);
        wizard = std::make_unique<CJobExportWizard>(*job.doc, *run, types);
        wizard->show();
    }

    int Current() const { return wizard->GetActivePage() ? wizard->GetActivePage()->GetTemplateId() : 0; }

    QPushButton *Button(int id) { return ControlOf<QPushButton>(*wizard, id); }
    bool Shown(int id) { return Button(id)->isVisible(); }
    bool On(int id) { return Button(id)->isVisible() && Button(id)->isEnabled(); }
    void Press(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
    void Next() { Press(CExportWizard::IdNext); }
    void Back() { Press(CExportWizard::IdBack); }
    void Finish() { Press(CExportWizard::IdFinish); }
    void Cancel() { Press(CExportWizard::IdCancel); }
    /// Presses Next until the page with that template shows (or Next goes nowhere).
    void NextUntil(int templateId)
    {
        for (int guard = 0; guard < 10 && Current() != templateId; ++guard) {
            const int before = Current();
            Next();
            if (Current() == before)
                break;
        }
        ASSERT_EQ(Current(), templateId);
    }

    template <class W>
    W *Control(int id)
    {
        return ControlOf<W>(*wizard->GetActivePage(), id);
    }
    void Click(int id) { ClickControl(Control<QWidget>(id)); }

    /// Clicks the type with that name in the type list.
    void ClickType(const QString &name, bool twice = false)
    {
        auto *list = Control<QListWidget>(TypePage::IDC_TYPE);
        const auto found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        const QPoint at = list->visualItemRect(found[0]).center();
        // A double click is a click, then the second press the system reports as double.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    /// Clicks a field's row in a field list.
    void ClickField(int listId, int row)
    {
        auto *list = Control<CExportFieldList>(listId);
        QRect r;
        ASSERT_TRUE(list->GetCellRect(row, 0, &r)) << row;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
};

} // namespace exportwizard
