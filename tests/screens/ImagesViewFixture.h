#pragma once
// A job of images shown in the Images mode's view, for the view's tests: dialog base units
// 8 × 16 (margin 7, label band 24, number box 15), the screen's services of the test's own
// (options in memory, a field chooser and a solid colour store it sets), the view inside a host
// window that records the commands posted to the main window, and a key filter that
// pre-translates as the application does.

#include "images/ImageOperationsFixture.h"

#include "common/AppEvents.h"
#include "controls/ControlCommon.h"
#include "document/Document.h"
#include "images/CellPictures.h"
#include "images/ImageSelectionEvents.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageOperations.h"
#include "images/JobStoredBitmaps.h"
#include "platform/com/ProcessWide.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesEvents.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/ImagesServices.h"
#include "screens/images/IndividualImagesFrame.h"
#include "shell/CommandTarget.h"
#include "shell/PreTranslate.h"
#include "shell/ShellEvents.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace imagesview {

/// A picture of one colour.
inline std::shared_ptr<jvqImage::IBitmap> Solid(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

/// The main window as the view sees it: records the commands that reach it.
class HostWindow : public QWidget, public CCmdTarget
{
public:
    bool RouteCommand(int id, bool execute, CmdUI *ui) override
    {
        if (ui)
            ui->enabled = true;
        if (execute)
            commands.push_back(id);
        return true;
    }
    std::vector<int> commands;
};

/// Pre-translates key presses as the application's input filter does.
class PreTranslateFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress && PreTranslateKeyPress(watched, static_cast<QKeyEvent *>(event));
    }
};

/// Counts rebuilds.
class CountingView : public CIndividualImagesView
{
public:
    using CIndividualImagesView::CIndividualImagesView;
    void RebuildList() override
    {
        if (IsActive())
            ++rebuilds;
        CIndividualImagesView::RebuildList();
    }
    int rebuilds = 0;
};

/// Writes down the events the view raises on the document.
class ViewEvents : public EventSink
{
public:
    explicit ViewEvents(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }
    ~ViewEvents() override { m_doc.Detach(this); }
    int32_t OnEvent(EventSource *, Event *e) override
    {
        if (auto *c = EventAs<ImageDoColorCorrectEvent>(e))
            corrections.emplace_back(c->slider, c->step);
        else if (IsEventOf<ImageSelectionChangeEvent>(e))
            ++selectionChanges;
        else if (auto *click = EventAs<ImageClickEvent>(e))
            clicks.push_back(click->id);
        else if (auto *item = EventAs<ItemSelectEvent>(e))
            items.push_back(item->id);
        return 0;
    }
    std::vector<std::pair<int, int>> corrections;
    int selectionChanges = 0;
    std::vector<QString> clicks;
    std::vector<QString> items;

private:
    CTheDocument &m_doc;
};

struct ImagesViewTest : ::testing::Test {
    imageops::OpsJob job;
    std::unique_ptr<HostWindow> host;
    CountingView *view = nullptr;
    PreTranslateFilter keys;
    int beeps = 0;
    ScopedProcessWide<std::function<void(unsigned)>> beepGuard{SetControlBeepHook, [this](unsigned) { ++beeps; }};
    /// The options and filter the view reads and writes.
    std::shared_ptr<CImagesOptionsInMemory> options = std::make_shared<CImagesOptionsInMemory>();
    /// What the view's field chooser answers with (empty: Cancel).
    ImagesFieldChooser chooseField;
    /// The colours the spill colour panel stored.
    std::vector<std::uint32_t> storedColours;

    /// The services the view and the bars get: the options above, the chooser and colour
    /// store forwarding to this fixture.
    ImagesScreenServices Services()
    {
        ImagesScreenServices services;
        services.options = options;
        services.chooseField = [this](const CDetailsFields &fields, const QString &caption, QString &chosen) {
            return chooseField && chooseField(fields, caption, chosen);
        };
        services.lastSolidColour = [this](std::uint32_t colour) { storedColours.push_back(colour); };
        return services;
    }

    void SetUp() override
    {
        CImagesView::SetBaseUnits(8, 16);
        CImagesView::SetBarcodeBeepDelay(200);
        ChromaKeyToolState() = CHROMAKEY_TOOL_STATE();
        host = std::make_unique<HostWindow>();
        host->resize(640, 520);
        view = new CountingView(*job.doc, Services(), host.get());
        ASSERT_TRUE(view->Create());
        view->setGeometry(0, 0, 640, 520);
        view->Arrangement().arrange = 1;
        view->Arrangement().across = 4;
        view->Arrangement().down = 3;
        view->Arrangement().locked = 0;
        view->RelayoutCells();
        host->show();
        view->SetActive(true);
        qApp->installEventFilter(&keys);
    }

    void TearDown() override
    {
        qApp->removeEventFilter(&keys);
        host.reset();
        // A test that changes the shared head-guide look or the kept cell pictures and stops
        // at a failed assertion leaves neither to the tests after it.
        HeadGuideDisplay() = HEADGUIDE_DISPLAY();
        CellPictures::ForCells().SetLimit(CellPictures::kKept);
    }

    /// Appends an image of the picture; its id.
    QString AddImage(const std::shared_ptr<jvqImage::IBitmap> &picture, const QString &name = QString())
    {
        const QString stored = JobStoredBitmaps::Of(*job.doc).CreateImageBitmaps(picture, false, {}).id;
        const int number = JobImageOperations::Of(*job.doc).GetImageCount() + 1;
        JobImageOperations::Of(*job.doc).InsertImage(
            -1, stored, name.isEmpty() ? QStringLiteral("img%1.jpg").arg(number) : name, false, {});
        return imageops::Id(job, number);
    }

    void Fill(int n)
    {
        job.Fill(n);
        view->Refresh();
    }

    QString IdOf(int number) { return imageops::Id(job, number); }
    std::vector<int> CellNumbers()
    {
        std::vector<int> out;
        for (const QString &id : view->CellIds())
            out.push_back(JobImageAdjustments::Of(*job.doc).GetImageNumber(id));
        return out;
    }
    std::vector<int> SelectedNumbers()
    {
        std::vector<int> out;
        for (const QString &id : view->SelectedIds())
            out.push_back(JobImageAdjustments::Of(*job.doc).GetImageNumber(id));
        return out;
    }
    /// The centre of the image area of the visible cell at index v.
    QPoint CellCentre(int v) { return CImagesView::GetCellImageRect(view->List()->GetCellRect(v)).center(); }
    QWidget *ListViewport() { return view->List()->viewport(); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        view->List()->setFocus();
        QTest::keyClick(view->List(), Qt::Key(key), mods);
    }
};

} // namespace imagesview
