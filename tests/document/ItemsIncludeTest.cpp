// Choosing subjects by folder: the tick cascade of a folder tree headed by "All" (with and
// without the root's empty id among the chosen folders), and the include model over it:
// states kept through ticking, the two grids' rows sorted by identifying text, "Gets Copy"
// and order copies, default labels, and the subject selection written back.
#include "document/ItemsInclude.h"

#include "document/Document.h"
#include "document/ItemsSet.h"
#include "tests/document/FakeJobApplication.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Folders by name: "A" with "A1" and "A2" below it, "b", "C"; a subject filed in each
// folder, one in two, one in none.
class ItemsIncludeTest : public ::testing::Test
{
protected:
    // The folders are added as A, C, b, A2, A1, which is neither name order nor tree order, so a
    // test that expects sorted output cannot pass on insertion order alone. They must exist before
    // the subjects, because Subject() looks them up in f by name.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
        nameField = doc.GetItemFields().GetAt(0).id;
        f["A"] = doc.AddFolder(QString(), QStringLiteral("A"), {});
        f["C"] = doc.AddFolder(QString(), QStringLiteral("C"), {});
        f["b"] = doc.AddFolder(QString(), QStringLiteral("b"), {});
        f["A2"] = doc.AddFolder(f["A"], QStringLiteral("A2"), {});
        f["A1"] = doc.AddFolder(f["A"], QStringLiteral("A1"), {});
        s["ann"] = Subject("ann", {"A"});
        s["Bob"] = Subject("Bob", {"b"});
        s["cat"] = Subject("cat", {"C", "A1"});
        s["Dan"] = Subject("Dan", {"A2"});
        s["eve"] = Subject("eve", {});
    }

    // Makes a subject that has only its name set and files it in each named folder. The names must
    // already be keys of f: operator[] would quietly add an unknown one with an empty id. The
    // result is not entered in s, so the caller has to store it there for Names() to find it.
    QString Subject(const char *name, std::initializer_list<const char *> folders)
    {
        CDetailsValues values;
        values.SetValue(nameField, Variant(QString::fromLatin1(name)));
        const QString item = doc.AddItem(QString(), QString(), values);
        for (const char *folder : folders)
            doc.AddItemToFolder(item, f[folder]);
        return item;
    }

    // The rows as the subjects' names.
    std::vector<std::string> Names(const std::vector<QString> &rows)
    {
        // The output follows the order of rows, so it can be used to check sorting. An id that is
        // not in s is dropped without a failure.
        std::vector<std::string> out;
        for (const QString &row : rows)
            for (const auto &[name, id] : s)
                if (id == row)
                    out.push_back(name);
        return out;
    }

    // An empty name stands for "All" and gives the empty id; any other name is looked up in f.
    std::set<QString> Folders(std::initializer_list<const char *> names)
    {
        std::set<QString> out;
        for (const char *name : names)
            out.insert(name[0] ? f[name] : QString());
        return out;
    }

    // Copies the chosen ids into a set, so the comparisons below do not depend on the order in
    // which CFolderTicks keeps them.
    std::set<QString> Chosen(const CFolderTicks &ticks)
    {
        return std::set<QString>(ticks.Chosen().begin(), ticks.Chosen().end());
    }

    // Members are destroyed in reverse order: the document goes before the application it points
    // to, and both go before the temporary folder is removed.
    QTemporaryDir dir;
    FakeJobApplication app;
    CTheDocument doc{&app};
    QString nameField;
    std::map<std::string, QString> f;
    std::map<std::string, QString> s;
};

TEST_F(ItemsIncludeTest, TreeOrderIsByNameWithoutRegardToCase)
{
    CFolderTicks ticks;
    ticks.Build(doc);
    std::vector<QString> order = ticks.NodesInTreeOrder();
    // Each folder is followed by its sub-folders, and the root is not listed. A comparison by
    // character code would put "C" before "b", and insertion order would put A2 before A1.
    EXPECT_EQ(order, (std::vector<QString>{f["A"], f["A1"], f["A2"], f["b"], f["C"]}));
    EXPECT_EQ(ticks.Text(QString()), QStringLiteral("All"));
    EXPECT_EQ(ticks.Text(f["b"]), QStringLiteral("b"));
}

TEST_F(ItemsIncludeTest, TickCascadeWithAndWithoutTheRootId)
{
    // The toggles are applied in order to a fresh tree. What would be stored (chosen) and what the
    // boxes show (ticked) are listed apart because they can differ: with LeftOut, "All" can be
    // ticked while its empty id is not among the chosen.
    struct Case {
        const char *name;
        CFolderTicks::RootId root;
        std::vector<const char *> toggles; // "" is "All"
        std::set<QString> chosen;
        std::vector<const char *> ticked;
        const char *description;
    };
    // The description names a folder alone when everything below it is ticked too. After "All" and
    // then "b", the whole of A is still ticked, so the text is "A, C" and not "A, A1, A2, C".
    // After "A" and then "A2", A keeps its own tick but is no longer whole, so only "A1" is named.
    // Clearing never cascades downwards: "All" followed by "A" leaves A1 and A2 ticked.
    const std::vector<Case> cases = {
        {"All ticks and chooses every folder (kept)", CFolderTicks::RootId::Kept, {""},
         Folders({"", "A", "A1", "A2", "b", "C"}), {"", "A", "A1", "A2", "b", "C"}, "All"},
        {"All ticks every folder, never the empty id", CFolderTicks::RootId::LeftOut, {""},
         Folders({"A", "A1", "A2", "b", "C"}), {"", "A", "A1", "A2", "b", "C"}, "All"},
        {"emptying All keeps the folders", CFolderTicks::RootId::LeftOut, {"", ""},
         Folders({"A", "A1", "A2", "b", "C"}), {"A", "A1", "A2", "b", "C"}, "A, b, C"},
        {"clearing one under All clears All, the others stay", CFolderTicks::RootId::Kept, {"", "b"},
         Folders({"A", "A1", "A2", "C"}), {"A", "A1", "A2", "C"}, "A, C"},
        {"clearing a parent keeps its sub-folders", CFolderTicks::RootId::LeftOut, {"", "A"},
         Folders({"A1", "A2", "b", "C"}), {"A1", "A2", "b", "C"}, "A1, A2, b, C"},
        {"a parent with one sub-folder cleared gives the other", CFolderTicks::RootId::Kept, {"A", "A2"},
         Folders({"A", "A1"}), {"A", "A1"}, "A1"},
        {"ticking a folder ticks what is below it only", CFolderTicks::RootId::Kept, {"A"},
         Folders({"A", "A1", "A2"}), {"A", "A1", "A2"}, "A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CFolderTicks ticks(c.root);
        ticks.Build(doc);
        // The order of the toggles matters: A then A2 ends with A2 cleared, while A2 then A would
        // tick all three.
        for (const char *t : c.toggles)
            ticks.Toggle(t[0] ? f[t] : QString());
        EXPECT_EQ(Chosen(ticks), c.chosen);
        std::set<QString> ticked;
        for (const QString &node : ticks.NodesInTreeOrder())
            if (ticks.IsTicked(node))
                ticked.insert(node);
        // The root is not among the nodes in tree order, so its box has to be asked for
        // separately.
        if (ticks.IsTicked(QString()))
            ticked.insert(QString());
        std::set<QString> expected;
        for (const char *t : c.ticked)
            expected.insert(t[0] ? f[t] : QString());
        EXPECT_EQ(ticked, expected);
        EXPECT_EQ(ticks.Description(), QString::fromLatin1(c.description));
    }
}

TEST_F(ItemsIncludeTest, ToggleReportsTheBoxesItChanged)
{
    CFolderTicks ticks;
    ticks.Build(doc);
    // The toggled folder comes first, then the sub-folders that its tick reached.
    EXPECT_EQ(ticks.Toggle(f["A"]), (std::vector<QString>{f["A"], f["A1"], f["A2"]}));
    // Ticks what is still clear (b, C and "All" itself), so that the next toggle clears A1 in a
    // full tree.
    ticks.Toggle(QString());
    // Clearing A1 also clears "All", and both are reported. The parent A keeps its tick and is
    // therefore absent from the list.
    EXPECT_EQ(ticks.Toggle(f["A1"]), (std::vector<QString>{f["A1"], QString()}));
    EXPECT_TRUE(ticks.Toggle(QStringLiteral("no such folder")).empty());
}

TEST_F(ItemsIncludeTest, AStaleFolderStaysChosenWithoutATick)
{
    CFolderTicks ticks(CFolderTicks::RootId::LeftOut);
    ticks.Build(doc);
    const QString stale = QStringLiteral("GONE");
    ticks.SetChosen(ID_LIST(std::vector<QString>{stale, f["b"]}));
    EXPECT_TRUE(ticks.IsTicked(f["b"]));
    EXPECT_FALSE(ticks.HasNode(stale));
    // Ticking C and clearing b both change the chosen list after the stale id was loaded. The id
    // has no box to clear, so it must come through both edits untouched.
    ticks.Toggle(f["C"]);
    ticks.Toggle(f["b"]);
    EXPECT_EQ(Chosen(ticks), (std::set<QString>{stale, f["C"]}));
}

TEST_F(ItemsIncludeTest, HandChoicesSurviveTicking)
{
    CItemsInclude model(doc);
    model.Load(CItemsSet());
    model.RefreshChecked();
    EXPECT_TRUE(model.CheckedRows().empty());

    model.ToggleFolder(f["A"]);
    // Ticking A also ticks A1 and A2, which bring cat and Dan. No RefreshChecked is needed after
    // ToggleFolder for the rows to follow.
    EXPECT_EQ(Names(model.CheckedRows()), (std::vector<std::string>{"ann", "cat", "Dan"}));
    // Excluded by hand: stays out through untick and tick.
    model.SetIncluded(s["ann"], false, CItemsInclude::Grid::Checked);
    // This clears A alone; A1 and A2 stay ticked, so A has to be toggled once more to bring its
    // own subjects back.
    model.ToggleFolder(f["A"]);
    EXPECT_EQ(model.GetState(s["ann"]), CItemsInclude::StateExcluded);
    EXPECT_EQ(model.GetState(s["Dan"]), CItemsInclude::StateByFolder); // A2 stayed ticked
    model.ToggleFolder(f["A"]);
    EXPECT_EQ(model.GetState(s["ann"]), CItemsInclude::StateExcluded);
    EXPECT_FALSE(model.IsIncluded(s["ann"]));

    // Added by hand from the selected folder's grid: included, not listed with the ticked.
    model.SelectFolder(f["b"]);
    EXPECT_EQ(Names(model.SelectedRows()), (std::vector<std::string>{"Bob"}));
    model.SetIncluded(s["Bob"], true, CItemsInclude::Grid::Selected);
    model.RefreshChecked();
    EXPECT_TRUE(model.IsIncluded(s["Bob"]));
    // Bob is included, but his only folder b has no tick, so even after the refresh he has no row
    // in the checked grid. In the grid of the selected folder he is the only row, at 0.
    EXPECT_EQ(model.CheckedRow(s["Bob"]), -1);
    EXPECT_EQ(model.SelectedRow(s["Bob"]), 0);

    // Unticking takes back only what the folders brought.
    model.ToggleFolder(f["A"]);
    // Toggling A cleared only A, so both sub-folders need a toggle of their own. Then cat has no
    // ticked folder left, since C was never ticked.
    model.ToggleFolder(f["A1"]);
    model.ToggleFolder(f["A2"]);
    EXPECT_EQ(model.GetState(s["cat"]), CItemsInclude::StateNone);
    EXPECT_EQ(model.GetState(s["Bob"]), CItemsInclude::StateByHand);
    EXPECT_EQ(model.GetState(s["ann"]), CItemsInclude::StateExcluded);

    // "All" brings subjects filed nowhere; unticking "All" alone drops them again.
    model.ToggleFolder(QString());
    // All five subjects are listed whatever their state: ann, excluded by hand, and Bob, added by
    // hand, have rows too.
    EXPECT_EQ(Names(model.CheckedRows()), (std::vector<std::string>{"ann", "Bob", "cat", "Dan", "eve"}));
    // Clearing "All" leaves the folders below it ticked, so only eve, who is in none of them,
    // loses her row.
    model.ToggleFolder(QString());
    EXPECT_EQ(model.CheckedRow(s["eve"]), -1);
    EXPECT_EQ(model.GetState(s["eve"]), CItemsInclude::StateNone);
    // The empty id selects "All" and shows all five subjects, while nullopt selects nothing and
    // empties the grid. The two must not be confused.
    model.SelectFolder(QString());
    EXPECT_EQ(model.SelectedRows().size(), 5u);
    model.SelectFolder(std::nullopt);
    EXPECT_TRUE(model.SelectedRows().empty());
}

TEST_F(ItemsIncludeTest, GetsCopyAndCopiesOnlyForIncludedSubjects)
{
    // Counts how often the model asks for the order copies of each subject.
    std::map<QString, int> asked;
    CItemsInclude model(doc, [&](const QString &item) {
        ++asked[item];
        return item == s["cat"] ? 0 : 3;
    });
    model.Load(CItemsSet());
    model.ToggleFolder(f["A"]);
    EXPECT_EQ(model.GetsCopy(s["ann"]), std::optional<bool>(true));
    EXPECT_EQ(model.Copies(s["ann"]), std::optional<std::int32_t>(3));
    EXPECT_EQ(model.Copies(s["cat"]), std::nullopt); // 0 copies shows nothing
    // Bob is filed only in b, which is not ticked. A subject that is not included has no value in
    // either column, which is different from false or 0.
    EXPECT_EQ(model.GetsCopy(s["Bob"]), std::nullopt);
    EXPECT_EQ(model.Copies(s["Bob"]), std::nullopt);
    model.SetGetsCopy(s["ann"], false);
    EXPECT_EQ(model.GetsCopy(s["ann"]), std::optional<bool>(false));
    model.SetIncluded(s["ann"], false, CItemsInclude::Grid::Checked);
    EXPECT_EQ(model.GetsCopy(s["ann"]), std::nullopt);
    EXPECT_EQ(model.Copies(s["ann"]), std::nullopt);
    model.SetIncluded(s["ann"], true, CItemsInclude::Grid::Checked);
    for (int i = 0; i < 3; ++i)
        model.Copies(s["ann"]);
    // The count covers the whole test: the 3 read above took one call, and neither the exclusion,
    // the new inclusion nor the repeated reads led to another.
    EXPECT_EQ(asked[s["ann"]], 1);
}

TEST_F(ItemsIncludeTest, WrittenSetHoldsTheChoicesAndNothingElse)
{
    // Every kind of choice is filled in, including foldersOut and firstIds, which the written set
    // must not contain.
    CItemsSet given;
    given.foldersIn = ID_LIST(std::vector<QString>{f["C"]});
    given.foldersOut = ID_LIST(std::vector<QString>{f["b"]});
    given.itemsIn = ID_LIST(std::vector<QString>{s["eve"]});
    given.itemsOut = ID_LIST(std::vector<QString>{s["cat"]});
    given.firstIds.ids.insert(s["Dan"]);
    given.noCopyItems.ids.insert(s["eve"]);
    given.labels.Set(s["eve"], QStringLiteral("Eve!"));
    given.extraCopies = 7;

    struct Case {
        const char *name;
        bool copiesFromOrder;
        bool expectNoCopy;
    };
    for (const Case &c : {Case{"own copies keep the no-copy marks", false, true},
                          Case{"copies from orders store no no-copy marks", true, false}}) {
        SCOPED_TRACE(c.name);
        CItemsInclude model(doc, [](const QString &) { return 1; });
        model.Load(given);
        model.RefreshChecked();
        EXPECT_EQ(model.GetState(s["eve"]), CItemsInclude::StateByHand);
        EXPECT_EQ(model.GetState(s["cat"]), CItemsInclude::StateExcluded);
        EXPECT_TRUE(model.Folders().IsTicked(f["C"]));
        // The given set lists b among the folders left out, yet its box starts clear and one
        // toggle ticks it. From here on both C and b are chosen.
        model.ToggleFolder(f["b"]);
        model.SetCopiesFromOrder(c.copiesFromOrder);

        CItemsSet out;
        // The target already holds a folder, which shows that WriteTo replaces what was there and
        // does not merge into it.
        out.foldersOut = ID_LIST(std::vector<QString>{f["A"]});
        model.WriteTo(out);
        CItemsSet expected;
        std::vector<QString> folders{f["C"], f["b"]};
        // The test cannot know which of the two new ids sorts first, so it puts them in id order
        // before building the expected list.
        std::sort(folders.begin(), folders.end(), ObjectIDLess());
        expected.foldersIn = ID_LIST(folders);
        expected.itemsIn = ID_LIST(std::vector<QString>{s["eve"]});
        expected.itemsOut = ID_LIST(std::vector<QString>{s["cat"]});
        if (c.expectNoCopy)
            expected.noCopyItems.ids.insert(s["eve"]);
        expected.labels.Set(s["eve"], QStringLiteral("Eve!"));
        expected.copiesFromOrder = c.copiesFromOrder;
        expected.extraCopies = 7;
        EXPECT_TRUE(out == expected);
        // Neither b from the loaded set nor A from the target may be left.
        EXPECT_TRUE(out.foldersOut.empty());
        EXPECT_TRUE(out.firstIds.ids.empty());
    }
}

TEST_F(ItemsIncludeTest, RowsSortByTextWithoutRegardToCaseThenIdOrder)
{
    // Texts that differ only in case compare equal: id order decides between them when the
    // sort has nothing to swap.
    const QString lower = Subject("zed", {"C"});
    const QString upper = Subject("ZED", {"C"});
    // Names() reports only subjects found in s, so the two new ones have to be entered there. The
    // keys differ in case and stay separate entries.
    s["zed"] = lower;
    s["ZED"] = upper;
    CItemsInclude model(doc);
    model.Load(CItemsSet());
    model.ToggleFolder(f["C"]);
    // Ids are given out by the document, so the expected order of the two equal texts is worked
    // out from the ids themselves. "cat" comes first in either case.
    std::vector<std::string> expected = ObjectIDLess()(lower, upper) ? std::vector<std::string>{"cat", "zed", "ZED"}
                                                                      : std::vector<std::string>{"cat", "ZED", "zed"};
    EXPECT_EQ(Names(model.CheckedRows()), expected);
    EXPECT_EQ(model.Text(s["cat"]), doc.GetItemTagText(s["cat"]));
}

TEST_F(ItemsIncludeTest, DefaultLabelJoinsTickedFolderLabelsAndOwnLabel)
{
    const QString cat = s["cat"];
    // cat is filed in C and A1, whose labels differ only in case. The label for b must not show
    // up, because b is never ticked here.
    doc.SetItemRelationship(cat, f["C"], QStringLiteral("Captain"));
    doc.SetItemRelationship(cat, f["A1"], QStringLiteral("captain"));
    doc.SetItemRelationship(cat, f["b"], QStringLiteral("Bench"));
    doc.SetItemLabel(cat, QStringLiteral("Cat"));
    CItemsInclude model(doc);
    model.Load(CItemsSet());
    EXPECT_EQ(model.DefaultLabel(cat), QStringLiteral("Cat"));
    model.ToggleFolder(f["C"]);
    model.ToggleFolder(f["A1"]);
    // One of the two captains (the same label without regard to case), then the own label;
    // the unticked folder's label is left out.
    const QStringList parts = model.DefaultLabel(cat).split(QChar(0xB7));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].compare(QStringLiteral("captain"), Qt::CaseInsensitive), 0);
    EXPECT_EQ(parts[1], QStringLiteral("Cat"));
    model.SetLabel(cat, QStringLiteral("Mine"));
    EXPECT_TRUE(model.HasLabel(cat));
    model.SetLabel(cat, QString());
    EXPECT_FALSE(model.HasLabel(cat));
}

} // namespace
