// The Details folder tree and the other-details grid.
#include "DetailsTestSupport.h"

#include "screens/details/DetailsFoldersView.h"
#include "screens/details/OtherDetailsView.h"
#include "common/Archive.h"
#include "controls/GridCtrl.h"

#include <QLineEdit>
#include <QMimeData>
#include <QTest>

using namespace detailstest;

namespace {

// Fills a document with folders and subjects, shows the folder tree or the other-details grid over
// it, and checks that each side follows the other. Apart from the grid's own test, the tests add
// their first folders, call Build, then act through the view, through mouse and key events, or by
// changing the document under the open view. Results are read back mainly from the document, so a
// passing tree check alone is rarely the whole proof. The recording owner stands where the frame
// would be and notes the selection calls in their order.
class RecordingOwner : public CDetailsFoldersViewOwner
{
public:
    QStringList calls;
    void OnAllSelected() override { calls << QStringLiteral("All"); }
    void OnRootSelected() override { calls << QStringLiteral("Root"); }
    void OnFolderSelected(const QString &folder) override { calls << QStringLiteral("Folder:") + folder; }
};

// The job document, the beep counter and the services come from DetailsJob. Tests that need the
// tree call Build themselves, after adding the folders that Fill should find.
class DetailsFolders : public DetailsJob
{
protected:
    // Returns void because the ASSERT macros leave the function with a plain return. A failure
    // here therefore leaves Build, not the test that called it, and tree stays null.
    void Build()
    {
        view = std::make_unique<CDetailsFoldersView>(doc, &owner);
        ASSERT_TRUE(view->Create());
        // The fixed size leaves room to lay out the few nodes the tests add, and the window must
        // be exposed before node rectangles and mouse positions mean anything.
        view->resize(300, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->Fill();
        tree = view->Tree();
    }
    // Reads the direct children in the order the tree shows them, so comparing the list checks
    // names and sorting together and leaves deeper levels out.
    QStringList Texts(QTreeWidgetItem *node) const
    {
        QStringList out;
        for (int i = 0; i < node->childCount(); ++i)
            out << node->child(i)->text(0);
        return out;
    }
    // Viewport coordinates, as the mouse events need. A node under a collapsed parent has no valid
    // rectangle, which is why tests that aim at sub-folders expand the tree first.
    QPoint At(QTreeWidgetItem *node) const { return tree->visualItemRect(node).center(); }
    // Hands the data straight to the view's drop handler, without drag events, so the effect is
    // the one passed in and not one worked out from keys. The return value is the handler's own
    // answer.
    bool Drop(const QByteArray &payload, QTreeWidgetItem *node, int effect)
    {
        QMimeData data;
        data.setData(QStringLiteral("qz_vmr_ItemIDs"), payload);
        const QPoint point = node ? At(node) : QPoint(5, tree->viewport()->height() - 3);
        return view->OnTreeDrop(&data, effect, point);
    }
    // Builds the dragged data by hand: a 16-bit mark, the source folder's id, a 32-bit count, then
    // a 16-bit mark and an id per subject. The order of the writes is the format, and the
    // damaged-count test computes a byte offset from it, so a change here must be carried over
    // there.
    static QByteArray Payload(const QString &source, const QStringList &items)
    {
        jvq::TArchiveMemory ar(4000);
        ar.WriteUInt16(0x0100);
        jvq::WriteArchiveString(ar, source);
        ar.WriteUInt32(std::uint32_t(items.size()));
        for (const QString &item : items) {
            ar.WriteUInt16(0x0100);
            jvq::WriteArchiveString(ar, item);
        }
        return ar.ToByteArray();
    }

    // Declared before view: members are destroyed in reverse order, so the view, which was given a
    // pointer to the owner, goes first.
    RecordingOwner owner;
    std::unique_ptr<CDetailsFoldersView> view;
    // Borrowed from the view and null until Build has run.
    CMyTreeCtrl *tree = nullptr;
};

} // namespace

TEST_F(DetailsFolders, ANewJobShowsAllAndTheFoldersInOrderWithNothingSelected)
{
    // Both levels are added out of order, beta before Alpha and zed before Mid, so the expected
    // lists can come only from sorting by name and not from the order of creation.
    const QString b = doc->AddFolder(QString(), QStringLiteral("beta"), {});
    doc->AddFolder(QString(), QStringLiteral("Alpha"), {});
    doc->AddFolder(b, QStringLiteral("zed"), {});
    doc->AddFolder(b, QStringLiteral("Mid"), {});
    Build();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("All"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Folders"));
    EXPECT_TRUE(view->FoldersNode()->isExpanded());
    EXPECT_EQ(Texts(view->FoldersNode()), (QStringList{"Alpha", "beta"}));
    EXPECT_EQ(Texts(tree->FindNode(b)), (QStringList{"Mid", "zed"}));
    // Filling the tree must not choose a node by itself. A selection made here would reach the
    // owner as a call and switch the other panes before the user has done anything.
    EXPECT_TRUE(tree->selectedItems().isEmpty());
    EXPECT_TRUE(owner.calls.isEmpty());
}

TEST_F(DetailsFolders, NewUnderAllOpensATopLevelLabelThenReselectsAll)
{
    Build();
    view->SelectAll();
    EXPECT_EQ(owner.calls, QStringList{QStringLiteral("All")});
    view->NewFolder();
    ASSERT_EQ(doc->GetSubFolderIds(QString()).size(), 1u);
    const QString made = doc->GetSubFolderIds(QString()).At(0);
    QTreeWidgetItem *node = tree->FindNode(made);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), view->FoldersNode());
    // The label editor is reached through the keyboard focus, so this also proves that the new
    // folder is ready for typing without a click.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("Class 1"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes its editor through a queued call.
    QApplication::processEvents();
    EXPECT_EQ(doc->GetFolderName(made), QStringLiteral("Class 1"));
    // The new folder's node was current while it was being named; once the name is committed the
    // selection goes back to the node that was chosen before.
    EXPECT_EQ(tree->currentItem(), view->AllNode());

    // A cancelled edit keeps the folder with its empty name.
    view->NewFolder();
    ASSERT_EQ(doc->GetSubFolderIds(QString()).size(), 2u);
    editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    QApplication::processEvents();
    // Two folders exist by now. The first was named Class 1 and the second was cancelled, so
    // exactly one empty name is expected.
    int unnamed = 0;
    // The ids are copied into a vector of their own, so the loop does not depend on how long the
    // list returned by GetSubFolderIds lives.
    for (const QString &id : std::vector<QString>(doc->GetSubFolderIds(QString()).Items()))
        unnamed += doc->GetFolderName(id).isEmpty();
    EXPECT_EQ(unnamed, 1);
}

TEST_F(DetailsFolders, RenamingKeepsTheNodesPlaceAndMovingReSortsIt)
{
    const QString a = doc->AddFolder(QString(), QStringLiteral("A"), {});
    doc->AddFolder(QString(), QStringLiteral("B"), {});
    const QString c = doc->AddFolder(QString(), QStringLiteral("C"), {});
    Build();
    // Renaming changes the text in place: A becomes Z and still stands first, giving Z, B, C,
    // although Z sorts last.
    doc->RenameFolder(a, QStringLiteral("Z"));
    EXPECT_EQ(Texts(view->FoldersNode()), (QStringList{"Z", "B", "C"}));
    // The folder is already at the top level, so it is moved into C and back out. The second move
    // inserts the node afresh, and that is when its new name decides its place: B, C, Z.
    doc->MoveFolder(a, c);
    doc->MoveFolder(a, QString());
    EXPECT_EQ(Texts(view->FoldersNode()), (QStringList{"B", "C", "Z"}));
}

TEST_F(DetailsFolders, DraggingAFolderMovesItBeepsOnItsOwnSubFolderAndIgnoresItsParent)
{
    const QString parent = doc->AddFolder(QString(), QStringLiteral("P"), {});
    const QString child = doc->AddFolder(parent, QStringLiteral("C"), {});
    const QString grand = doc->AddFolder(child, QStringLiteral("G"), {});
    Build();
    tree->expandAll();
    struct Case {
        const char *name;
        QTreeWidgetItem *target;
        QString expectedParent;
        int beeps;
    };
    // Runs a whole drag of the middle folder C through the begin and end calls, without the mouse.
    // The nodes are looked up again for each drag, because a move may replace them.
    auto drag = [&](QTreeWidgetItem *target) {
        ASSERT_TRUE(view->BeginFolderDrag(tree->FindNode(child)));
        view->EndFolderDrag(target ? At(target) : QPoint(5, tree->viewport()->height() - 3));
    };
    // A drop on the present parent, like the drop on the folder itself below, is silently ignored;
    // the beep count is checked after both.
    drag(tree->FindNode(parent));
    EXPECT_EQ(doc->GetParentFolderId(child), parent);
    drag(tree->FindNode(child));
    EXPECT_EQ(beeps, 0);
    // G lies inside C, so this move would put C beneath itself and cut the two off from the rest
    // of the tree. It must be refused with one beep and leave the parent as it was.
    drag(tree->FindNode(grand));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(doc->GetParentFolderId(child), parent);
    // All stands for no folder, so dropping there makes C a top-level folder, and the moved folder
    // becomes the current node.
    drag(view->AllNode());
    EXPECT_EQ(doc->GetParentFolderId(child), QString());
    EXPECT_EQ(tree->currentItem(), tree->FindNode(child));

    // With real mouse input: press on the folder, move, release over the other folder.
    tree->expandAll();
    QTreeWidgetItem *node = tree->FindNode(child);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, At(node));
    // The event is built by hand so that it reports the left button as still held, which is what
    // tells a drag from plain hovering.
    QMouseEvent move(QEvent::MouseMove, At(tree->FindNode(parent)), tree->viewport()->mapToGlobal(At(tree->FindNode(parent))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    EXPECT_TRUE(view->IsDraggingFolder());
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, At(tree->FindNode(parent)));
    EXPECT_EQ(doc->GetParentFolderId(child), parent);
}

TEST_F(DetailsFolders, DroppedSubjectsAreFiledMovedUnfiledOrLinkedByTheKeys)
{
    const QString a = doc->AddFolder(QString(), QStringLiteral("A"), {});
    const QString b = doc->AddFolder(QString(), QStringLiteral("B"), {});
    // Files a subject in A and gives it a relationship to A, whatever its home is. The
    // relationship lets the checks see whether leaving A also drops the tie to it.
    auto make = [&](const QString &home) {
        const QString s = doc->AddItem(home, QString(), {});
        doc->AddItemToFolder(s, a);
        doc->SetItemRelationship(s, a, QStringLiteral("lab"));
        return s;
    };
    const QString homed = make(a);
    const QString other = make(b);
    Build();

    // The two subjects differ only in their home, A for one and B for the other. A move from A to
    // B must end the same for both: filed in B, gone from A with its relationship, and homed in B.
    EXPECT_TRUE(Drop(Payload(a, {homed, other}), tree->FindNode(b), CMyTreeCtrl::EffectMove));
    for (const QString &s : {homed, other}) {
        EXPECT_TRUE(doc->IsItemInFolder(s, b));
        EXPECT_FALSE(doc->IsItemInFolder(s, a));
        EXPECT_FALSE(doc->HasItemRelationship(s, a));
    }
    EXPECT_EQ(doc->GetItemHomeFolder(homed), b);
    EXPECT_EQ(doc->GetItemHomeFolder(other), b);

    const QString again = make(a);
    // Copying onto All names no folder to file into, so the subject stays in A.
    Drop(Payload(a, {again}), view->AllNode(), CMyTreeCtrl::EffectCopy);
    EXPECT_TRUE(doc->IsItemInFolder(again, a));
    // Moving onto the Folders node takes the subject out of its source folder: filing,
    // relationship and home all go, and the subject is left without a home.
    Drop(Payload(a, {again}), view->FoldersNode(), CMyTreeCtrl::EffectMove);
    EXPECT_FALSE(doc->IsItemInFolder(again, a));
    EXPECT_FALSE(doc->HasItemRelationship(again, a));
    EXPECT_TRUE(doc->GetItemHomeFolder(again).isEmpty());

    const QString loose = doc->AddItem(QString(), QString(), {});
    // A link adds a relationship and no filing. homed has had B as its home since the first move
    // above, so it gets none, while loose gets one.
    Drop(Payload(QString(), {loose, homed}), tree->FindNode(b), CMyTreeCtrl::EffectLink);
    EXPECT_TRUE(doc->HasItemRelationship(loose, b));
    EXPECT_FALSE(doc->HasItemRelationship(homed, b));
}

TEST_F(DetailsFolders, ADropNamingAnUnknownSubjectOrADamagedCountChangesNothing)
{
    const QString a = doc->AddFolder(QString(), QStringLiteral("A"), {});
    const QString b = doc->AddFolder(QString(), QStringLiteral("B"), {});
    const QString s = doc->AddItem(a, QString(), {});
    doc->AddItemToFolder(s, a);
    Build();
    // Cleared after the set-up, so that the check at the end shows that none of the three drops
    // touched the document.
    doc->SetModified(false);

    // One unknown id refuses the whole drop: s is valid and listed first, yet it must not be moved
    // before the bad id is found.
    Drop(Payload(a, {s, QStringLiteral("NOSUCH")}), tree->FindNode(b), CMyTreeCtrl::EffectMove);
    EXPECT_TRUE(doc->IsItemInFolder(s, a));
    EXPECT_FALSE(doc->IsItemInFolder(s, b));

    QByteArray huge = Payload(a, {s});
    // Offset of the item count: two bytes of mark, one byte for the length of the source id, then
    // the id itself at one byte per character. An id of 8 characters puts the count at byte 11.
    const int count = 2 + 1 + int(a.size());
    // Lowest byte first, FF FF FF 7F reads as 2147483647 subjects where the data holds one.
    // Reading must end in the archive's exception, and the view must take the same bytes without
    // letting it out or changing anything.
    huge[count] = char(0xFF);
    huge[count + 1] = char(0xFF);
    huge[count + 2] = char(0xFF);
    huge[count + 3] = char(0x7F);
    EXPECT_THROW(ReadDetailsItemsPayload(huge), jvq::TArchiveException);
    Drop(huge, tree->FindNode(b), CMyTreeCtrl::EffectMove);
    // Well-formed data whose source folder is not in the document is refused too, even though the
    // subject exists.
    Drop(Payload(QStringLiteral("NOFOLDER"), {s}), tree->FindNode(b), CMyTreeCtrl::EffectMove);
    EXPECT_TRUE(doc->IsItemInFolder(s, a));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(DetailsFolders, OtherDetailsShowsTheJobOrAFolderAndRemovesEmptiedValues)
{
    DETAILSDEF def = doc->GetDetailsDef();
    // The default fields are replaced by one for the job and one for folders, so the row counts
    // and texts below are fixed: a header row plus one field makes two rows.
    def.fileFields.RemoveAll();
    def.fileFields.Add({QStringLiteral("F-SCHOOL"), QStringLiteral("School"), DetailFieldText, {}, {}, 0});
    def.folderFields.RemoveAll();
    def.folderFields.Add({QStringLiteral("F-ROOM"), QStringLiteral("Room"), DetailFieldText, {}, {}, 0});
    doc->SetDetailsDef(def);
    CDetailsValues school;
    school.SetValue(QStringLiteral("F-SCHOOL"), Variant(QStringLiteral("Hill")));
    doc->SetFileValues(school);
    const QString f = doc->AddFolder(QString(), QStringLiteral("F"), {});
    const QString g = doc->AddFolder(QString(), QStringLiteral("G"), {});

    COtherDetailsView other(doc, services.graphics);
    ASSERT_TRUE(other.Create());
    other.resize(300, 200);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.ShowFileDetails();
    CGridCtrl *grid = other.Grid();
    ASSERT_EQ(grid->GetRowCount(), 2);
    EXPECT_EQ(grid->GetItemText(1, 1), QStringLiteral("School"));
    EXPECT_EQ(grid->GetItemText(1, 2), QStringLiteral("Hill"));

    // Edits as a user would: a click makes the value cell current, F2 opens its editor, and Return
    // on the emptied text commits. The value must be removed from the document, not stored as an
    // empty one.
    QRect cell;
    grid->GetCellRect(1, 2, &cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(doc->GetFileValues().HasValue(QStringLiteral("F-SCHOOL")));

    other.Clear();
    EXPECT_FALSE(grid->isEnabled());
    // Row 0 is the header and stays when the grid is cleared.
    EXPECT_EQ(grid->GetRowCount(), 1);

    other.ShowFolderDetails(f);
    EXPECT_EQ(grid->GetItemText(1, 1), QStringLiteral("Room"));
    // Removing some other folder must leave the shown one alone; removing the shown folder empties
    // the view, so it does not go on holding the id of a folder that is gone.
    doc->RemoveFolder(g);
    EXPECT_EQ(other.GetMode(), COtherDetailsView::ModeFolder);
    doc->RemoveFolder(f);
    EXPECT_EQ(other.GetMode(), COtherDetailsView::ModeNothing);
}

TEST_F(DetailsFolders, ADraggedFolderShowsItsPictureUnderTheCursorUntilDroppedOrEscaped)
{
    const QString a = doc->AddFolder(QString(), QStringLiteral("Alder"), {});
    const QString b = doc->AddFolder(QString(), QStringLiteral("Birch"), {});
    Build();
    tree->expandAll();
    QTreeWidgetItem *node = tree->FindNode(b);
    const QPoint grab = At(node);
    // Taken before the drag starts, as the reference for the hot spot. Grabbing 30 pixels right of
    // and 8 below this origin gives a hot spot of (30, 8), and a cursor at (500, 300) on the
    // screen then puts the picture at (470, 292).
    const QPoint origin = tree->NodeImageOrigin(node);
    auto startDrag = [&](const QPoint &to) {
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, grab);
        QMouseEvent move(QEvent::MouseMove, to, tree->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
    };

    EXPECT_EQ(view->FolderDragImage(), nullptr);
    // Forty pixels is far enough to count as a drag rather than a slightly shaky click.
    const QPoint to = grab + QPoint(0, 40);
    startDrag(to);
    ASSERT_TRUE(view->IsDraggingFolder());
    const CTreeDragImage *image = view->FolderDragImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(image->HotSpot(), grab - origin); // held where it was grabbed
    EXPECT_EQ(image->pos(), tree->viewport()->mapToGlobal(to) - image->HotSpot());
    // The picture: the folder's image, then its label in dark text, on a clear ground.
    const QImage picture = image->Picture().toImage();
    // Counts pixels instead of comparing images, since fonts differ between machines. Columns up
    // to 18 are left out of the dark count so that the folder's own picture cannot pass for the
    // label.
    int dark = 0, clear = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            clear += c.alpha() == 0 ? 1 : 0;
            dark += c.alpha() > 128 && c.lightness() < 100 && x > 18 ? 1 : 0;
        }
    EXPECT_GT(dark, 10);
    EXPECT_GT(clear, picture.width() * picture.height() / 3);
    EXPECT_GT(picture.width(), QFontMetrics(tree->font()).horizontalAdvance(QStringLiteral("Birch")));
    // A fully opaque, strongly coloured pixel near the left edge shows that the folder's picture
    // was drawn there and not grey text or empty ground.
    const QColor folder = picture.pixelColor(8, picture.height() / 2); // the folder's picture comes first
    EXPECT_EQ(folder.alpha(), 255);
    EXPECT_GT(folder.hsvSaturation(), 100);

    // Escape ends the drag: the picture goes, nothing moves.
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_FALSE(view->IsDraggingFolder());
    EXPECT_EQ(view->FolderDragImage(), nullptr);
    EXPECT_EQ(doc->GetParentFolderId(b), QString());

    // A drop ends it too.
    startDrag(At(tree->FindNode(a)));
    ASSERT_NE(view->FolderDragImage(), nullptr);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, At(tree->FindNode(a)));
    EXPECT_EQ(view->FolderDragImage(), nullptr);
    EXPECT_EQ(doc->GetParentFolderId(b), a);
}

// The job may change while a folder is dragged (another window, a scan): the drag of a folder
// that goes ends with it, and the button released later changes nothing.
TEST_F(DetailsFolders, AFolderRemovedOrMovedWhileDraggedEndsItsDrag)
{
    const QString p = doc->AddFolder(QString(), QStringLiteral("P"), {});
    const QString c = doc->AddFolder(p, QStringLiteral("C"), {});
    const QString q = doc->AddFolder(QString(), QStringLiteral("Q"), {});
    Build();
    tree->expandAll();
    ASSERT_TRUE(view->BeginFolderDrag(tree->FindNode(c)));
    // Removing P takes C, the dragged folder, with it. The drag has to end at once, as its node no
    // longer exists when the button comes up over Q.
    doc->RemoveFolder(p);
    EXPECT_FALSE(view->IsDraggingFolder());
    EXPECT_EQ(view->FolderDragImage(), nullptr);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, At(tree->FindNode(q)));
    EXPECT_EQ(doc->GetSubFolderIds(q).size(), 0u);

    const QString d = doc->AddFolder(QString(), QStringLiteral("D"), {});
    tree->expandAll();
    ASSERT_TRUE(view->BeginFolderDrag(tree->FindNode(d)));
    // Here the dragged folder survives but has been moved by someone else. The release over All
    // would make it top-level if the drag were still alive, so finding it in Q shows that the
    // other move stands.
    doc->MoveFolder(d, q);
    EXPECT_FALSE(view->IsDraggingFolder());
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, At(view->AllNode()));
    EXPECT_EQ(doc->GetParentFolderId(d), q);
}
