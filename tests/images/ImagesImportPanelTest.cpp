/*
 * Drives the image import panel through its controls and checks how it reads and changes the
 * shared import state, such as ImportingOn, ImportInsertMode and ImportPosition. A test opens a
 * three-image job, attaches a double that answers selection requests, and shows one or more panels
 * on the same document. Selection changes reach the panel as document events, and the panel asks
 * back for the selected images. The import state outlives a test, so each one either clicks it
 * back or ends with ResetImportState.
 */
#include "ImageOperationsFixture.h"

#include "document/DocumentEvents.h"
#include "images/ImageSelectionEvents.h"
#include "images/ImportState.h"
#include "images/ImageViewRequests.h"
#include "images/JobImageOperations.h"
#include "images/import/ImagesImportPanelDlg.h"
#include "support/DialogControls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

/// The images view's answer to selection requests: none, one image or several.
class SelectionDouble : public EventSink
{
public:
    // The constructor attaches and the destructor detaches, so the document must outlive this
    // object. The tests declare it after the job and before the panel, so the panel is destroyed
    // first and the document last.
    explicit SelectionDouble(CTheDocument &doc) : m_doc(doc) { doc.Attach(this); }
    ~SelectionDouble() override { m_doc.Detach(this); }

    void Select(std::vector<QString> images)
    {
        // Stored before the event is fired, because a listener may ask for the selection while the
        // event is still being delivered and must get the new one.
        m_selected = std::move(images);
        ImageSelectionChangeEvent changed;
        m_doc.FireEvent(changed);
    }

    std::int32_t OnEvent(EventSource *, Event *e) override
    {
        // Kind is 0 for none, 1 for one and 2 for several images. The single id is filled only for
        // kind 1, while ids carries the whole selection in each case. Other events are passed
        // over.
        if (auto *request = EventAs<ImageSelectionRequestEvent>(e)) {
            request->answered = true;
            request->kind = m_selected.empty() ? 0 : m_selected.size() == 1 ? 1 : 2;
            request->id = m_selected.size() == 1 ? m_selected[0] : QString();
            request->ids = ID_LIST(m_selected);
        }
        return 0;
    }

private:
    CTheDocument &m_doc;
    std::vector<QString> m_selected;
};

struct Panel {
    explicit Panel(CTheDocument *doc) : dlg(doc)
    {
        // EXPECT rather than ASSERT, since gtest's fatal assertions return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(dlg.Create(nullptr));
        dlg.show();
    }
    template <class T = QAbstractButton>
    T *Control(int id)
    {
        return ControlOf<T>(dlg, id);
    }
    /// Enabled state of IDC_INCOMING, IDC_REVERSE, IDC_TO_END, IDC_INSERT and IDC_REPLACE as a
    /// string of 0 and 1.
    QString Placement()
    {
        // "11100" means the group, reverse and to-end are usable while insert and replace are not.
        // A Qt widget inside a disabled parent reports itself disabled too.
        QString out;
        out += Control<QGroupBox>(CImagesImportPanelDlg::IDC_INCOMING)->isEnabled() ? '1' : '0';
        for (int id : {CImagesImportPanelDlg::IDC_REVERSE, CImagesImportPanelDlg::IDC_TO_END,
                       CImagesImportPanelDlg::IDC_INSERT, CImagesImportPanelDlg::IDC_REPLACE})
            out += Control(id)->isEnabled() ? '1' : '0';
        return out;
    }
    CImagesImportPanelDlg dlg;
};

// Image takes numbers counted from 1, whereas ImportPosition counts from 0: image 2 is position 1.
struct PanelJob : imageops::OpsJob {
    PanelJob() { Fill(3); }
    QString Image(int number) { return doc->GetImageIdByNumber(number); }
};

TEST(ImagesImportPanel, PlacementIsUsableOnlyWhilePausedInAWritableSequentialJob)
{
    PanelJob job;
    const QString saved = job.Save();
    // Each reader opens its own copy: a job file is opened by one document at a time.
    auto copy = [&](const char *name) {
        const QString path = job.Path(QString::fromLatin1(name));
        EXPECT_TRUE(QFile::copy(saved, path));
        return path;
    };
    imagejob::Reader readOnly(copy("ReadOnly.vqk"), true);
    ASSERT_TRUE(readOnly.opened);
    ASSERT_TRUE(readOnly.doc->IsReadOnly());
    imagejob::Reader closed(copy("Closed.vqk"));
    ASSERT_TRUE(closed.opened);
    // The document object stays alive with its file closed, which gives the "no job" row. That row
    // uses made-up ids, as there are no images to take them from.
    ASSERT_TRUE(closed.doc->CloseFile());
    ASSERT_FALSE(closed.doc->IsOpen());
    imagejob::Reader indexed(copy("Indexed.vqk"));
    ASSERT_TRUE(indexed.opened);
    indexed.doc->SetImagesIndexed(true);

    struct Row {
        const char *job;
        CTheDocument *doc;
        QString id1, id2;
    } jobs[] = {
        {"usable", job.doc.get(), job.Image(1), job.Image(2)},
        {"read-only", readOnly.doc.get(), readOnly.doc->GetImageIdByNumber(1), readOnly.doc->GetImageIdByNumber(2)},
        {"no job", closed.doc.get(), "a", "b"},
        {"indexed", indexed.doc.get(), indexed.doc->GetImageIdByNumber(1), indexed.doc->GetImageIdByNumber(2)},
    };
    for (const Row &row : jobs) {
        SelectionDouble view(*row.doc);
        Panel panel(row.doc);
        for (bool paused : {false, true}) {
            // Set directly, with no event to tell the panel, hence the explicit UpdateControls
            // below.
            ImportingOn = !paused;
            for (int selected : {0, 1, 2}) {
                SCOPED_TRACE(QStringLiteral("%1, paused %2, %3 selected").arg(row.job).arg(paused).arg(selected).toStdString());
                std::vector<QString> ids;
                if (selected >= 1)
                    ids.push_back(row.id1);
                if (selected == 2)
                    ids.push_back(row.id2);
                view.Select(ids);
                panel.dlg.UpdateControls();
                QString expected = "00000";
                // Of the 24 combinations only the three paused ones of the usable job enable
                // anything. Insert and replace also need exactly one selected image as their
                // target, so none or two give "11100".
                if (QByteArray(row.job) == "usable" && paused)
                    expected = selected == 1 ? "11111" : "11100";
                EXPECT_EQ(panel.Placement(), expected);
                // Pause and follow do not depend on the job or the selection, so they stay enabled
                // in each combination.
                EXPECT_TRUE(panel.Control(CImagesImportPanelDlg::IDC_PAUSE)->isEnabled());
                EXPECT_TRUE(panel.Control(CImagesImportPanelDlg::IDC_FOLLOW)->isEnabled());
            }
        }
    }
    // The last pass leaves importing paused, which would upset later tests that start from a
    // running import.
    ResetImportState();
}

TEST(ImagesImportPanel, PauseClicksToggleImportingAndEveryPanelFollows)
{
    PanelJob job;
    SelectionDouble view(*job.doc);
    Panel panel(job.doc.get());
    Panel other(job.doc.get());
    auto *pause = panel.Control(CImagesImportPanelDlg::IDC_PAUSE);
    EXPECT_FALSE(pause->isChecked());

    ClickControl(pause);
    EXPECT_FALSE(ImportingOn);
    EXPECT_TRUE(pause->isChecked());
    // The second panel was not clicked; it follows the change made through the first one.
    EXPECT_TRUE(other.Control(CImagesImportPanelDlg::IDC_PAUSE)->isChecked());
    EXPECT_EQ(panel.Placement(), "11100");

    ClickControl(other.Control(CImagesImportPanelDlg::IDC_PAUSE));
    EXPECT_TRUE(ImportingOn);
    EXPECT_FALSE(pause->isChecked());
    EXPECT_EQ(panel.Placement(), "00000");

    // The placement's state is drawn, not only flagged: the panel looks different once usable.
    const QImage resting = panel.dlg.grab().toImage();
    ClickControl(pause);
    EXPECT_FALSE(ImportingOn);
    const QImage usable = panel.dlg.grab().toImage();
    EXPECT_FALSE(usable.isNull());
    // Equal sizes are checked first, so that the difference found next lies in what is drawn and
    // not in the dimensions.
    EXPECT_EQ(usable.size(), resting.size());
    EXPECT_NE(usable, resting);
    // Clicks importing back on. This test has no reset at its end, so here and with the follow box
    // it undoes its own changes.
    ClickControl(pause);
    EXPECT_TRUE(ImportingOn);

    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_FOLLOW));
    EXPECT_TRUE(ImportFollowImages);
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_FOLLOW));
    EXPECT_FALSE(ImportFollowImages);
}

TEST(ImagesImportPanel, ResumingTakesThePositionFromTheOneSelectedImage)
{
    PanelJob job;
    SelectionDouble view(*job.doc);
    Panel panel(job.doc.get());
    // Lies outside the three-image job, whose images give 0 to 2, so a position wrongly taken from
    // an image would show.
    ImportPosition = 7;

    // To end: the position is left as it is.
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE));
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_REVERSE));
    EXPECT_TRUE(ImportReverse);
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE));
    EXPECT_EQ(ImportInsertMode, ImportAtEnd);
    EXPECT_EQ(ImportPosition, 7);

    // Insert at the selected image; choosing two images before resuming keeps the position.
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE));
    view.Select({job.Image(2)});
    ASSERT_TRUE(panel.Control(CImagesImportPanelDlg::IDC_INSERT)->isEnabled());
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_INSERT));
    EXPECT_EQ(ImportInsertMode, ImportInsertAt);
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE));
    EXPECT_TRUE(ImportingOn);
    // Image 2 is position 1, and it is taken over on resuming.
    EXPECT_EQ(ImportPosition, 1);

    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE));
    view.Select({job.Image(3)});
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_INSERT));
    // Image 3 alone would have given position 2. With two images selected at the moment of
    // resuming there is no single target, so the mode stays insert and the position keeps the 1 of
    // the round before.
    view.Select({job.Image(1), job.Image(3)});
    EXPECT_FALSE(panel.Control(CImagesImportPanelDlg::IDC_INSERT)->isEnabled());
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE));
    EXPECT_EQ(ImportInsertMode, ImportInsertAt);
    EXPECT_EQ(ImportPosition, 1);
    ResetImportState();
}

TEST(ImagesImportPanel, AfterAReplaceRunPausingWithNothingSelectedNeverReplacesAtMinusOne)
{
    PanelJob job;
    SelectionDouble view(*job.doc);
    Panel panel(job.doc.get());

    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE));
    view.Select({job.Image(3)});
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_REPLACE));
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE)); // resume: replace from image 3 on
    // Asserted rather than expected: the rest of the test only means something if the run really
    // starts as a replace at position 2.
    ASSERT_EQ(ImportInsertMode, ImportReplaceFrom);
    ASSERT_EQ(ImportPosition, 2);

    // The run replaces the last image and ends by itself.
    JobImageOperations::Of(*job.doc).AddImportedImage(0, imagejob::Picture(20, 6), "new3.jpg", false, {});
    ASSERT_EQ(ImportInsertMode, ImportAtEnd);
    ASSERT_EQ(ImportPosition, -1);
    // The button now disagrees with the state. If the panel trusted it on the next pause or
    // resume, it would bring back replace with position -1.
    EXPECT_TRUE(panel.Control(CImagesImportPanelDlg::IDC_REPLACE)->isChecked()); // nothing told the panel yet

    // With nothing selected, no new position can be taken that would hide a leftover -1.
    view.Select({});
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE)); // pause
    EXPECT_EQ(ImportInsertMode, ImportAtEnd);
    EXPECT_TRUE(panel.Control(CImagesImportPanelDlg::IDC_TO_END)->isChecked());
    ClickControl(panel.Control(CImagesImportPanelDlg::IDC_PAUSE)); // resume
    EXPECT_EQ(ImportInsertMode, ImportAtEnd);

    JobImageOperations::Of(*job.doc).AddImportedImage(0, imagejob::Picture(21, 6), "next.jpg", false, {});
    // The first import took the place of img3.jpg, and the second is appended as number 4 without
    // replacing anything.
    EXPECT_EQ(job.Layout(), (QStringList{"1:img1.jpg", "2:img2.jpg", "3:new3.jpg", "4:next.jpg"}));

    // Another window resuming while the state still says replace at -1: the panel falls back.
    ImportingOn = false;
    ImportInsertMode = ImportReplaceFrom;
    ImportPosition = -1;
    ImageImportGoEvent go(true);
    job.doc->FireEvent(go);
    EXPECT_EQ(ImportInsertMode, ImportAtEnd);
    EXPECT_TRUE(panel.Control(CImagesImportPanelDlg::IDC_TO_END)->isChecked());
    // The fallback changes the mode only; the panel still shows importing as paused.
    EXPECT_TRUE(panel.Control(CImagesImportPanelDlg::IDC_PAUSE)->isChecked());
    ResetImportState();
}

} // namespace
