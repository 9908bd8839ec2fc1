#pragma once
// The Details screen's tests: a new job with the images part, base units of 8 x 16 (the
// template font set to 14-pixel Liberation Sans), recorded message boxes and beeps, and a
// sink that names the selection and bracket events the screen raises.

#include "images/ImageJobFixture.h"
#include "platform/com/ProcessWide.h"
#include "screens/details/DetailsMetrics.h"
#include "screens/details/DetailsServices.h"
#include "shell/ShellEvents.h"
#include "controls/ControlCommon.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/SubjectOrder.h"
#include "platform/ui/MessageBox.h"
#include "document/details/Details.h"
#include "orders/JobOrders.h"
#include "images/ImageLinkEvents.h"
#include "platform/ui/DialogSeam.h"
#include "tests/support/EventLines.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

#include <gtest/gtest.h>

namespace detailstest {

/// Names the events a screen raises on the job, with their ids.
struct DetailsEventLog : EventLines {
    explicit DetailsEventLog(CTheDocument &doc) : EventLines(doc)
    {
        Record<ItemSelectEvent>(
            [](ItemSelectEvent &e) { return QStringLiteral("ItemSelect(%1,%2)").arg(e.form).arg(e.id); });
        Record<ImageSelectEvent>([](ImageSelectEvent &e) { return QStringLiteral("ImageSelect(%1)").arg(e.id); });
        Record<ItemMultipleBeginEvent>(QStringLiteral("ItemMultipleBegin"));
        Record<ItemMultipleEndEvent>(QStringLiteral("ItemMultipleEnd"));
    }
};

/// A job in a new document, with the screen's font, recorded boxes and beeps.
class DetailsJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(14);
        SetDetailsTemplateFont(font);
        job = std::make_unique<imagejob::ImageJob>();
        doc = job->doc.get();
    }
    /// Subject fields Surname (text) and Age (integer), as the job's definition.
    void UseSurnameAndAge()
    {
        DETAILSDEF def = doc->GetDetailsDef();
        def.itemFields.RemoveAll();
        def.itemFields.Add({QStringLiteral("F-SURNAME"), QStringLiteral("Surname"), DetailFieldText, {}, {}, 0});
        def.itemFields.Add({QStringLiteral("F-AGE"), QStringLiteral("Age"), DetailFieldInteger, {}, {}, 0});
        doc->SetDetailsDef(def);
    }
    QString Subject(const QString &home, const QString &surname)
    {
        CDetailsValues values;
        if (!surname.isEmpty())
            values.SetValue(QStringLiteral("F-SURNAME"), Variant(surname));
        return doc->AddItem(home, QString(), values);
    }

    std::unique_ptr<imagejob::ImageJob> job;
    CTheDocument *doc = nullptr;
    /// What the views and frames are built with: none by default, a test's doubles where set.
    DetailsServices services;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scopedDialogs{dialogs};
    int beeps = 0;

private:
    ScopedProcessWide<std::function<void(unsigned)>> beepGuard{SetControlBeepHook, [this](unsigned) { ++beeps; }};
};

} // namespace detailstest
