// The subjects table's commands on subjects that have images, subjects made for unmatched
// images, and the graphic dialog of graphic cells, driven through the table with the mouse.
#include "DetailsTestSupport.h"

#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsDataView.h"
#include "shell/CommandTarget.h"
#include "images/JobStoredBitmaps.h"

#include <QTest>

using namespace detailstest;

namespace {

// Tests here seed the job first and then call Build, which makes the view on what the job already
// holds. The view is a member of this derived class, so it is destroyed before anything the base
// fixture owns, including the job it points into.
class DetailsCommands : public DetailsJob
{
protected:
    // Returns void because the ASSERT macros leave the function with a bare return. They end
    // Build, not the test that called it. Fields, subjects, images and the scripted services are
    // set up before this call.
    void Build()
    {
        view = std::make_unique<CDetailsDataView>(doc, services);
        ASSERT_TRUE(view->Create());
        view->resize(700, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The active flag is set by hand, before the event below is fired, since the test does not
        // go through a shell that would activate the view.
        view->m_active = true;
        // The cast is unchecked: it relies on the view's page being the data items page. Both raw
        // pointers lead into this view and are good for as long as it lives.
        page = static_cast<CDetailsDataItemsPage *>(view->GetPage());
        table = page->Table();
        FileNewEvent opened;
        // Fired once the view exists, so that the view is there to hear that a job was opened and
        // can take up the subjects seeded earlier.
        doc->FireEvent(opened);
    }
    /// A new job (the view, if any, goes with the old one).
    void NewJob()
    {
        // The view was built on the raw document pointer, so it has to go before the assignment
        // below destroys the job owning that document. After this, page and table point at nothing
        // usable until Build runs again.
        view.reset();
        job = std::make_unique<imagejob::ImageJob>();
        doc = job->doc.get();
    }
    /// Appends an image with its own row in the match table; returns its id.
    QString Image(const QString &fileName)
    {
        // The id made for the stored bitmaps is also the id the image is inserted under, so the
        // returned string serves for match rows, poses and image numbers alike.
        const IMAGEBITMAP stored = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(imagejob::Picture(4, 4), false, {});
        JobImageOperations::Of(*doc).InsertImage(-1, stored.id, fileName, false, {});
        return stored.id;
    }
    // Goes through the image's match row, because both the subject and the primary flag are set on
    // that row. The row is matched first and flagged afterwards; without the flag argument the
    // primary state is left alone.
    void Give(const QString &image, const QString &subject, bool primary = false)
    {
        const QString row = doc->GetMatchIdForImage(image);
        ASSERT_FALSE(row.isEmpty());
        doc->MatchWithSubject(row, subject);
        if (primary)
            doc->SetMatchPrimary(row, true);
    }
    void ClickCell(int row, int col)
    {
        // Scrolling comes first because the rectangle is read for the current scroll position. The
        // click goes to the viewport, whose coordinates that rectangle is in.
        table->EnsureVisible(row, col);
        QRect r;
        table->GetCellRect(row, col, &r);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
    // The grid's count takes in row 0 but not the new-subject line, so subtracting one gives the
    // subjects. With one subject left the grid counts 2, and that subject is on row 1.
    int RowCount() const { return table->GetRowCount(FALSE) - 1; }

    std::unique_ptr<CDetailsDataView> view;
    CDetailsDataItemsPage *page = nullptr;
    CDetailsDataItemsPage::CTableCtl *table = nullptr;
};

// Takes its argument by value and sorts the copy, so two id lists can be compared as sets without
// relying on the order in which the document returns them.
std::vector<QString> SortedIds(std::vector<QString> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

TEST_F(DetailsCommands, DeleteAlongWithImagesRemovesTheirImagesAndRenumbersTheRest)
{
    UseSurnameAndAge();
    const QString ames = Subject(QString(), QStringLiteral("Ames"));
    const QString bell = Subject(QString(), QStringLiteral("Bell"));
    // The images of the two subjects are interleaved on purpose: Ames gets numbers 1 and 3, Bell 2
    // and 4. Removing Ames's images then leaves gaps that renumbering must close, so 2 becomes 1
    // and 4 becomes 2.
    const QString first = Image(QStringLiteral("a1.jpg"));
    const QString kept = Image(QStringLiteral("b1.jpg"));
    const QString second = Image(QStringLiteral("a2.jpg"));
    const QString last = Image(QStringLiteral("b2.jpg"));
    Give(first, ames, true);
    Give(second, ames);
    Give(kept, bell);
    Give(last, bell);
    Build();
    view->ShowAllItems();
    // The answer has to be in place before the command runs, because the command asks its question
    // while it executes.
    dialogs.defaultMessageBoxAnswer = IDYES;

    // The command works on the table's selection, which this click makes. The row is looked up by
    // id, as the table's sort order decides where a subject stands.
    ClickCell(page->FindItemRow(ames), 1);
    ASSERT_EQ(page->GetSelectedItemIds(), std::vector<QString>{ames});
    ASSERT_TRUE(ExecuteCommand(*view, CDetailsDataItemsPage::ID_DELETE_WITH_IMAGES));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Are you sure you want to delete these subjects?"));

    EXPECT_FALSE(doc->ItemExists(ames));
    EXPECT_TRUE(doc->ItemExists(bell));
    EXPECT_EQ(JobImageOperations::Of(*doc).GetImageCount(), 2);
    EXPECT_EQ(JobImageAdjustments::Of(*doc).GetImageNumber(first), 0);  // gone
    EXPECT_EQ(JobImageAdjustments::Of(*doc).GetImageNumber(second), 0); // gone
    EXPECT_EQ(JobImageAdjustments::Of(*doc).GetImageNumber(kept), 1);   // renumbered without gaps
    EXPECT_EQ(JobImageAdjustments::Of(*doc).GetImageNumber(last), 2);
    EXPECT_EQ(SortedIds(doc->GetItemImageIds(bell).Items()), SortedIds({kept, last}));
    EXPECT_EQ(RowCount(), 1);
    EXPECT_EQ(page->FindItemRow(bell), 1);

    // Answering No changes nothing.
    dialogs.defaultMessageBoxAnswer = IDNO;
    // Bell is clicked so that the command has a subject to ask about. The two checks after it
    // would also hold if nothing were selected, so they rest on this click.
    ClickCell(page->FindItemRow(bell), 1);
    ASSERT_TRUE(ExecuteCommand(*view, CDetailsDataItemsPage::ID_DELETE_WITH_IMAGES));
    EXPECT_TRUE(doc->ItemExists(bell));
    EXPECT_EQ(JobImageOperations::Of(*doc).GetImageCount(), 2);
}

TEST_F(DetailsCommands, DuplicateWithImagesGivesTheCopyNewImagesWithTheSamePosesAndPrimary)
{
    UseSurnameAndAge();
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString ames = Subject(f, QStringLiteral("Ames"));
    doc->AddItemToFolder(ames, f);
    const QString primary = Image(QStringLiteral("p.jpg"));
    const QString other = Image(QStringLiteral("o.jpg"));
    Give(primary, ames, true);
    Give(other, ames);
    // The two images get different poses, and a different number of them, so that copies whose
    // poses were swapped or merged would fail the comparison below.
    JobImageLinks::Of(*doc).AddImagePose(primary, QStringLiteral("Head"));
    JobImageLinks::Of(*doc).AddImagePose(other, QStringLiteral("Group"));
    JobImageLinks::Of(*doc).AddImagePose(other, QStringLiteral("Full"));
    Build();
    view->ShowFolderItems(f);

    ClickCell(page->FindItemRow(ames), 1);
    ASSERT_TRUE(ExecuteCommand(*view, CDetailsDataItemsPage::ID_DUPLICATE_WITH_IMAGES));
    // The command leaves the new subject as the sole selection, and that is how the test learns
    // its id.
    const std::vector<QString> selected = page->GetSelectedItemIds();
    ASSERT_EQ(selected.size(), 1u);
    const QString copy = selected[0];
    ASSERT_NE(copy, ames);
    EXPECT_EQ(doc->GetItemHomeFolder(copy), f);
    EXPECT_EQ(RowCount(), 2);

    EXPECT_EQ(SortedIds(doc->GetItemImageIds(ames).Items()), SortedIds({primary, other})); // the source keeps its own
    const std::vector<QString> copies = doc->GetItemImageIds(copy).Items();
    ASSERT_EQ(copies.size(), 2u);
    // Two images on the source and two new ones on the copy make four. A count of 2 would mean
    // that the copy merely shared the source's images.
    EXPECT_EQ(JobImageOperations::Of(*doc).GetImageCount(), 4);
    int primaries = 0;
    QString flagged;
    for (const QString &image : copies) {
        EXPECT_NE(image, primary);
        EXPECT_NE(image, other);
        // The order of the copies is not assumed. The primary flag tells which source image a copy
        // came from, and so which poses it should carry.
        const bool isPrimary = doc->IsMatchPrimary(doc->GetMatchIdForImage(image));
        primaries += isPrimary ? 1 : 0;
        if (isPrimary)
            flagged = image;
        const CTheDocument::POSE_SET poses = JobImageLinks::Of(*doc).GetImagePoses(image);
        // The primary's copy carries the primary's pose, the other copy the other's two.
        EXPECT_EQ(poses, JobImageLinks::Of(*doc).GetImagePoses(isPrimary ? primary : other)) << image.toStdString();
    }
    EXPECT_EQ(primaries, 1);
    // The flag on the match row and the subject's own primary image are two ways to ask the same
    // thing, and they must name the same image.
    EXPECT_EQ(doc->GetItemPrimaryImage(copy), flagged);
}

TEST_F(DetailsCommands, SubjectsForUnmatchedImagesAreNumberedToTheWidthOfTheImageCount)
{
    // Stands in for the settings dialog: it fills in the fields and returns true, as if the user
    // had confirmed. Fields are chosen by name here, while the checks below read the values by
    // field id.
    class Exchange : public IDetailsExchange
    {
    public:
        bool SetupFromImages(CTheDocument &, QWidget *, DETAILS_FROM_IMAGES &settings) override
        {
            settings.useImageNo = true;
            settings.imageNoField = QStringLiteral("Number");
            settings.useImageFilename = true;
            settings.imageFilenameField = QStringLiteral("File");
            return true;
        }
        void ImportTextFile(CTheDocument &, QWidget *) override {}
        void ExportTextFile(CTheDocument &, QWidget *) override {}
    };
    struct Case {
        int images;
        const char *seventh;
    };
    // 250 images need three digits, so number 7 is written 007; 9 images need one, so it stays 7.
    // Each case starts from a new job, which keeps subjects and image numbers from carrying over.
    for (const Case &c : {Case{250, "007"}, Case{9, "7"}}) {
        SCOPED_TRACE(c.images);
        NewJob();
        services.exchange = std::make_shared<Exchange>();
        DETAILSDEF def = doc->GetDetailsDef();
        def.itemFields.RemoveAll();
        // These names must match the ones the scripted settings return, or the numbers and file
        // names would have no field to go to.
        def.itemFields.Add({QStringLiteral("F-NO"), QStringLiteral("Number"), DetailFieldText, {}, {}, 0});
        def.itemFields.Add({QStringLiteral("F-FILE"), QStringLiteral("File"), DetailFieldText, {}, {}, 0});
        doc->SetDetailsDef(def);
        std::vector<QString> images;
        for (int i = 1; i <= c.images; ++i)
            images.push_back(Image(QStringLiteral("C:\\shoot\\IMG_%1.jpg").arg(i)));
        const QString matched = Subject(QString(), QStringLiteral("Held"));
        Give(images[0], matched);               // image 1 is matched already
        JobImageAdjustments::Of(*doc).SetImageOff(images[1], true); // image 2 is turned off
        Build();
        view->ShowAllItems();

        ASSERT_TRUE(ExecuteCommand(*view, CDetailsDataItemsPage::ID_FROM_UNMATCHED_IMAGES));
        // Two images are left out and the matched subject already exists, so 250 images end in 249
        // subjects and 9 images in 8.
        EXPECT_EQ(doc->GetItemIds().size(), std::size_t(c.images - 2 + 1));
        EXPECT_EQ(doc->GetItemImageIds(matched).size(), 1u);
        EXPECT_FALSE(doc->IsMatched(doc->GetMatchIdForImage(images[1]))); // turned off: skipped
        // Index 6 holds image number 7. The expected number follows the image and not the count of
        // subjects made: with images 1 and 2 skipped, this is the fifth new subject, yet it is
        // numbered 7.
        const QString seventh = doc->GetMatchedSubjectId(doc->GetMatchIdForImage(images[6]));
        ASSERT_FALSE(seventh.isEmpty());
        EXPECT_EQ(VariantToText(doc->GetItemValue(seventh, QStringLiteral("F-NO"))), QString::fromLatin1(c.seventh));
        // The image was added under a full path, and the field receives the file name alone.
        EXPECT_EQ(VariantToText(doc->GetItemValue(seventh, QStringLiteral("F-FILE"))), QStringLiteral("IMG_7.jpg"));
        EXPECT_TRUE(doc->GetItemHomeFolder(seventh).isEmpty());
        EXPECT_EQ(RowCount(), c.images - 2 + 1); // the table lists the new subjects
        EXPECT_GE(page->FindItemRow(seventh), 1);
    }
}

namespace {

/// The graphic seam: graphics held by name, and the dialog's answer scripted.
class RecordingGraphics : public IDetailsGraphics
{
public:
    std::map<QString, QString> files; // name -> path
    // One line per call, in the order they arrive, so a test can check both what was asked for and
    // what was left undone.
    QStringList calls;
    bool answer = true;
    Choice choice;

    // The call is logged even for an empty name, which gives the line "load " with nothing after
    // it. The returned images are empty, since no test here looks at the pictures.
    GRAPHIC_IMAGES LoadGraphic(CTheDocument &, const QString &name) override
    {
        calls << QStringLiteral("load ") + name;
        return {};
    }
    void UpdateGraphic(CTheDocument &, const QString &name, const GRAPHIC_IMAGES &, const QString &path) override
    {
        calls << QStringLiteral("update ") + name;
        files[name] = path;
    }
    void RemoveGraphic(CTheDocument &, const QString &name) override
    {
        calls << QStringLiteral("remove ") + name;
        files.erase(name);
    }
    QString GetGraphicFileName(CTheDocument &, const QString &name) override
    {
        const auto it = files.find(name);
        return it == files.end() ? QString() : it->second;
    }
    bool ChooseGraphic(CTheDocument &, const GRAPHIC_IMAGES &, QWidget *, Choice &out) override
    {
        calls << QStringLiteral("dialog");
        // The choice is handed out even when the answer is false, so the cancel case also shows
        // that a choice from a refused dialog is not used.
        out = choice;
        return answer;
    }
};

} // namespace

TEST_F(DetailsCommands, GraphicCellsOpenTheGraphicDialogAndWriteItsChoice)
{
    auto graphics = std::make_shared<RecordingGraphics>();
    graphics->files[QStringLiteral("G1")] = QStringLiteral("C:\\art\\crest.png");
    services.graphics = graphics;
    DETAILSDEF def = doc->GetDetailsDef();
    def.itemFields.RemoveAll();
    def.itemFields.Add({QStringLiteral("F-LOGO"), QStringLiteral("Logo"), DetailFieldGraphic, {}, {}, 0});
    doc->SetDetailsDef(def);
    CDetailsValues withLogo;
    withLogo.SetValue(QStringLiteral("F-LOGO"), Variant(QStringLiteral("G1")));
    const QString held = doc->AddItem(QString(), QStringLiteral("held"), withLogo);
    const QString bare = doc->AddItem(QString(), QStringLiteral("bare"), {});
    Build();
    view->ShowAllItems();
    const int col = page->FirstFieldColumn();
    auto logo = [this](const QString &item) { return VariantToText(doc->GetItemValue(item, QStringLiteral("F-LOGO"))); };
    // Clears the log first, so that the checks see the calls of this opening alone. The second
    // click is made only if the first brought up no dialog, which keeps the dialog from being
    // opened twice.
    auto open = [&](const QString &item) {
        graphics->calls.clear();
        const int row = page->FindItemRow(item);
        ClickCell(row, col);
        if (!graphics->calls.contains(QStringLiteral("dialog")))
            ClickCell(row, col); // the first click only made the cell current
    };

    // Cancel changes nothing.
    graphics->answer = false;
    open(held);
    // The whole list is compared, so any update or removal after a cancelled dialog would fail
    // here.
    EXPECT_EQ(graphics->calls, (QStringList{QStringLiteral("load G1"), QStringLiteral("dialog")}));
    EXPECT_EQ(logo(held), QStringLiteral("G1"));

    // A new file for a held graphic replaces it under its name; the value stays.
    graphics->answer = true;
    graphics->choice = {false, {}, QStringLiteral("C:\\art\\shield.png")};
    open(held);
    EXPECT_TRUE(graphics->calls.contains(QStringLiteral("update G1")));
    EXPECT_EQ(logo(held), QStringLiteral("G1"));
    // The cell shows a shortened path and not the graphic's name, so the new text proves that the
    // cell follows the replaced file although the field still holds G1.
    EXPECT_EQ(table->GetItemText(page->FindItemRow(held), col), QStringLiteral("...\\shield.png"));

    // The empty choice deletes the graphic and clears the field.
    graphics->choice = {true, {}, QString()};
    open(held);
    EXPECT_TRUE(graphics->calls.contains(QStringLiteral("remove G1")));
    // The field must be unset, not merely hold an empty text, which is why the values are asked
    // directly.
    EXPECT_FALSE(doc->ItemValues(held).HasValue(QStringLiteral("F-LOGO")));
    EXPECT_EQ(table->GetItemText(page->FindItemRow(held), col), QString());

    // The empty choice for an empty field does nothing.
    open(bare);
    EXPECT_EQ(graphics->calls, (QStringList{QStringLiteral("load "), QStringLiteral("dialog")}));

    // A file for an empty field makes a graphic under a fresh object id.
    graphics->choice = {false, {}, QStringLiteral("C:\\art\\star.png")};
    open(bare);
    // The new id cannot be known beforehand, so it is read back from the field and then used to
    // find the matching update call and file.
    const QString fresh = logo(bare);
    EXPECT_FALSE(fresh.isEmpty());
    EXPECT_NE(fresh, QStringLiteral("G1"));
    EXPECT_TRUE(graphics->calls.contains(QStringLiteral("update ") + fresh));
    EXPECT_EQ(graphics->files[fresh], QStringLiteral("C:\\art\\star.png"));
    EXPECT_EQ(table->GetItemText(page->FindItemRow(bare), col), QStringLiteral("...\\star.png"));

    // On the new-subject line a chosen file makes the subject that holds it.
    const std::size_t before = doc->GetItemIds().size();
    // The count leaves out the new-subject line, so it is that line's own index. With two subjects
    // on rows 1 and 2 the count is 3; once the subject is made, it stands on row 3.
    const int newLine = table->GetRowCount(FALSE);
    graphics->calls.clear();
    graphics->choice = {false, {}, QStringLiteral("C:\\art\\moon.png")};
    ClickCell(newLine, col);
    if (!graphics->calls.contains(QStringLiteral("dialog")))
        ClickCell(newLine, col);
    // The streamed text is evaluated only when the check fails, and then the list has a first
    // entry to read.
    EXPECT_TRUE(dialogs.messageBoxes.empty()) << dialogs.messageBoxes.front().text.toStdString();
    ASSERT_EQ(doc->GetItemIds().size(), before + 1);
    const QString created = page->RowItem(newLine);
    ASSERT_FALSE(created.isEmpty());
    const QString name = logo(created);
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(graphics->files[name], QStringLiteral("C:\\art\\moon.png"));
}
