#pragma once
// A job for the Match mode's tests: dialog base units 8 × 16, a job of images (one match row
// each) with subjects and folders, the match view inside a host window, a sink that writes
// down the selection events the view and the bar raise, beeps counted and message boxes
// answered by a recording double.

#include "images/ImageOperationsFixture.h"

#include "common/AppEvents.h"
#include "controls/ControlCommon.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/MatchEvents.h"
#include "images/ImageLinkEvents.h"
#include "orders/JobOrders.h"
#include "platform/com/ProcessWide.h"
#include "platform/registry/Profile.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/match/FindAndMatchDlg.h"
#include "screens/match/MatchFrame.h"
#include "screens/match/MatchView.h"
#include "shell/PreTranslate.h"
#include "shell/ShellEvents.h"
#include "tests/support/EventLines.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace matchtest {

/// Pre-translates key presses as the application's input filter does.
class MatchKeyFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress && PreTranslateKeyPress(watched, static_cast<QKeyEvent *>(event));
    }
};

/// The selection events raised on the document, as "Image <id>" and "Item <id>".
struct SelectionLog : EventLines {
    explicit SelectionLog(CTheDocument &doc) : EventLines(doc)
    {
        Record<ImageSelectEvent>([](ImageSelectEvent &e) {
            return QStringLiteral("Image %1 %2 %3").arg(e.form).arg(e.id).arg(e.ids.size());
        });
        Record<ItemSelectEvent>([](ItemSelectEvent &e) { return QStringLiteral("Item %1").arg(e.id); });
    }
};

struct MatchJob : ::testing::Test {
    imageops::OpsJob job;
    std::unique_ptr<QWidget> host;
    CMatchView *view = nullptr;
    int beeps = 0;
    ScopedProcessWide<std::function<void(unsigned)>> beepGuard{SetControlBeepHook, [this](unsigned) { ++beeps; }};
    ui::RecordingDialogs dialogs;
    std::unique_ptr<ui::ScopedDialogs> scopedDialogs;
    MatchKeyFilter keys;

    void SetUp() override
    {
        CMatchView::SetBaseUnits(8, 16);
        CFindAndMatchDlg::SetBeepDelay(200);
        ClearSettings();
        scopedDialogs = std::make_unique<ui::ScopedDialogs>(dialogs);
        qApp->installEventFilter(&keys);
    }

    void TearDown() override
    {
        qApp->removeEventFilter(&keys);
        host.reset();
        scopedDialogs.reset();
        ClearSettings();
    }

    static void ClearSettings()
    {
        for (const char *name : {"CellArrange", "CellNoAcross", "CellNoDown", "CellIsLocked", "CellLockedX", "CellLockedY",
                                 "View Image Nos", "View Image Tags", "View Camera Cards"})
            WriteProfileString(CMatchView::GetSettingsKey(), QString::fromLatin1(name), std::nullopt);
    }

    /// A view of size w × h over the job, its cells built as on opening the job.
    void MakeView(int w = 640, int h = 520, int across = 4, int down = 3)
    {
        host = std::make_unique<QWidget>();
        host->resize(w, h);
        view = new CMatchView(*job.doc, true, host.get());
        ASSERT_TRUE(view->Create());
        view->setGeometry(0, 0, w, h);
        view->Arrangement().arrange = 1;
        view->Arrangement().across = across;
        view->Arrangement().down = down;
        view->Arrangement().locked = 0;
        view->RelayoutCells();
        host->show();
        view->RebuildCells();
        view->SetActive(true);
    }

    /// A subject with these names (the name fields are made on first use).
    QString Subject(const QString &last, const QString &first = QString(), const QString &unique = QString())
    {
        CDetailsFields &fields = job.doc->ItemFields();
        auto field = [&](const char *id, const char *name, std::int32_t role) {
            if (!fields.HasSpecial(role)) {
                CDetailsFields::FIELD f;
                f.id = QString::fromLatin1(id);
                f.name = QString::fromLatin1(name);
                f.special = role;
                fields.Add(f);
            }
            return fields.GetBySpecial(role).id;
        };
        CDetailsValues values;
        values.SetValue(field("L", "Last", DetailRoleLastName), Variant(last));
        values.SetValue(field("F", "First", DetailRoleFirstName), Variant(first));
        values.SetValue(field("U", "Unique", DetailRoleUniqueId), Variant(unique));
        return job.doc->AddItem(QString(), last, values);
    }

    QString Row(int i) { return job.doc->GetMatchIds().At(std::size_t(i)); }
    int RowCount() { return int(job.doc->GetMatchIds().size()); }
    /// Rows as "number/X" with the subject's last name or "-" for an unmatched row.
    std::vector<QString> Rows()
    {
        std::vector<QString> out;
        const ID_LIST allRows = job.doc->GetMatchIds();
        for (const QString &row : allRows.Items()) {
            QString what = QStringLiteral("-");
            if (job.doc->IsMatchedWithSubject(row))
                what = job.doc->GetItemLastName(job.doc->GetMatchedSubjectId(row));
            else if (job.doc->IsMatchedWithFolder(row))
                what = job.doc->GetFolderName(job.doc->GetMatchedFolderId(row));
            else if (job.doc->IsMatchedWithMisc(row))
                what = job.doc->GetMatchMiscText(row);
            out.push_back(QStringLiteral("%1/%2").arg(job.doc->GetMatchImageNumber(row)).arg(what));
        }
        return out;
    }
    int Selected() { return view->SelectedIndex(); }
    int AppendIndex() { return view->List()->GetItemCount() - 1; }
    void Select(int index) { view->List()->SelectItem(ITEMREF(index), true); }
    CmdUI State(int id) { return QueryCommand(*view, id); }
    bool Run(int id) { return ExecuteCommand(*view, id); }
    QWidget *Viewport() { return view->List()->viewport(); }
    QRect Cell(int visible) { return view->List()->GetCellRect(visible); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        view->List()->setFocus();
        QTest::keyClick(view->List(), Qt::Key(key), mods);
    }
    /// Paints the cell list into an image.
    QImage Grab() { return view->List()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

inline QColor Px(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace matchtest
