// The job's detail definition and values: the Fields command, installing a definition,
// the definition of a new job, merging job values and clearing.
#include "FakeJobApplication.h"
#include "FoldersTestSupport.h"

#include "document/DocumentDetails.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using folderstest::FolderEventLog;

namespace {

// An empty id is allowed and is used below to see whether the job supplies one. The field type is
// left as the constructor sets it.
CDetailsFields::FIELD DetailsField(const char *id, const char *name, std::int32_t role = DetailRoleNone)
{
    CDetailsFields::FIELD f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    f.special = role;
    return f;
}

// Replaces the fields dialog by a function that changes the definition and returns true for OK or
// false for cancel.
class FieldsApp : public FakeJobApplication
{
public:
    std::function<bool(DETAILSDEF &)> edit;
    // The check for an empty function comes first because calling an empty std::function throws.
    // Without a function the dialog counts as cancelled.
    bool EditDetailsFields(DETAILSDEF &definition) override { return edit && edit(definition); }
};

} // namespace

// Each changed list or tag set raises its own event first. One general event for fields and one
// for tags follow, each only if something of that kind changed. Image fields with folder tags
// therefore give four events: images, folder tags, fields, tags.
TEST(DocumentDetails, FieldsCommandAnnouncesWhatChanged)
{
    struct Case {
        const char *name;
        std::function<bool(DETAILSDEF &)> edit;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"OK without change", [](DETAILSDEF &) { return true; }, {}},
        {"cancel after edits",
         [](DETAILSDEF &d) {
             // The edit is made before the cancel, so the case fails if the dialog is handed the
             // job's own lists instead of a working copy.
             d.itemFields.Add(DetailsField("N", "Nickname"));
             return false;
         },
         {}},
        {"subject fields only",
         [](DETAILSDEF &d) {
             d.itemFields.Add(DetailsField("N", "Nickname"));
             return true;
         },
         {QStringLiteral("DetailItemsFieldsChangedEvent"), QStringLiteral("DetailFieldsChangedEvent")}},
        {"image fields and folder tags",
         [](DETAILSDEF &d) {
             d.imageFields.Add(DetailsField("P", "Pose"));
             d.folderTags.pairs[1].text = QStringLiteral("@Teacher");
             return true;
         },
         {QStringLiteral("DetailImagesFieldsChangedEvent"), QStringLiteral("DetailFoldersTagsChangedEvent"),
          QStringLiteral("DetailFieldsChangedEvent"), QStringLiteral("DetailTagsChangedEvent")}},
        {"file fields and subject tags",
         [](DETAILSDEF &d) {
             // Emptying the list counts as a change because each document below starts with a
             // School field.
             d.fileFields.RemoveAll();
             d.itemTags.pairs[2].text = QStringLiteral("@ID");
             return true;
         },
         {QStringLiteral("DetailFileFieldsChangedEvent"), QStringLiteral("DetailItemsTagsChangedEvent"),
          QStringLiteral("DetailFieldsChangedEvent"), QStringLiteral("DetailTagsChangedEvent")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FieldsApp app;
        app.edit = c.edit;
        CTheDocument doc(&app);
        // The fields are put straight into the lists before the log is attached, so this setup
        // leaves no events in it.
        doc.FileFields().Add(DetailsField("S", "School"));
        doc.ItemFields().Add(DetailsField("L", "Lastname", DetailRoleLastName));
        const CDetailsFields itemsBefore = doc.GetItemFields();
        FolderEventLog log(doc);
        doc.OnFields();
        EXPECT_EQ(log.names, c.expected);
        // OK alone does not modify the job: the flag follows from a real difference, exactly as
        // the events do.
        EXPECT_EQ(doc.IsModified(), !c.expected.isEmpty());
        // Sinks run before the flag is raised, so code that handles these events cannot rely on
        // IsModified.
        EXPECT_FALSE(log.modifiedDuring);
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(doc.GetItemFields().IsSameAs(itemsBefore)) << "the dialog's edits never reach the job";
        }
    }
}

TEST(DocumentDetails, ChangedSubjectFieldsResetTheNameKeys)
{
    FieldsApp app;
    CTheDocument doc(&app);
    doc.ItemFields().Add(DetailsField("A", "Nickname"));
    doc.ItemFields().Add(DetailsField("B", "Surname"));
    CDetailsValues v;
    v.SetValue(QStringLiteral("A"), Variant(QStringLiteral("Bear")));
    v.SetValue(QStringLiteral("B"), Variant(QStringLiteral("Grylls")));
    const QString s = doc.AddItem(QString(), QString(), v);
    // The key is read before the edit so that a remembered key could be out of date afterwards. It
    // holds the last name, found here by the field name "Surname", then two tabs with the other
    // parts empty.
    EXPECT_EQ(doc.GetItemNameKey(s), QStringLiteral("Grylls\t\t"));
    app.edit = [](DETAILSDEF &d) {
        // Both fields come back under their old ids, so the subject's values still belong to them.
        // Only the role differs, and it outweighs the name: field A now supplies "Bear" although B
        // is still called "Surname".
        d.itemFields.RemoveAll();
        d.itemFields.Add(DetailsField("A", "Nickname", DetailRoleLastName));
        d.itemFields.Add(DetailsField("B", "Surname"));
        return true;
    };
    doc.OnFields();
    EXPECT_EQ(doc.GetItemNameKey(s), QStringLiteral("Bear\t\t"));
}

// Installing a definition is a quiet operation, unlike the Fields command: it raises no events and
// leaves the modified flag down. A caller that needs either must see to it itself.
TEST(DocumentDetails, SetDetailsDefGivesIdsAndSharesNothingWithTheGivenDefinition)
{
    DETAILSDEF def;
    def.fileFields.Add(DetailsField("J", "School"));
    // The empty id must be filled in the job's copy alone, while the id "F" of the next field has
    // to survive, since stored values refer to fields by id.
    def.itemFields.Add(DetailsField("", "Lastname", DetailRoleLastName));
    def.itemFields.Add(DetailsField("F", "Firstname", DetailRoleFirstName));
    def.imageTags.pairs[1].text = QStringLiteral("@Pose");

    CTheDocument doc;
    FolderEventLog log(doc);
    doc.SetDetailsDef(def);
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_FALSE(doc.IsModified());

    ASSERT_EQ(doc.GetItemFields().GetCount(), 2);
    EXPECT_EQ(doc.GetItemFields().GetAt(0).id.size(), 25) << "a new object id for the empty one";
    EXPECT_EQ(doc.GetItemFields().GetAt(1).id, QStringLiteral("F"));
    EXPECT_TRUE(def.itemFields.GetAt(0).id.isEmpty()) << "the given definition keeps its own";
    EXPECT_TRUE(doc.GetFileFields().IsSameAs(def.fileFields));
    // Compares each of the four lists of the job with each of the four given ones, 16 pairs in
    // total, so a list shared under the wrong kind is found too. With a shared body, a later edit
    // on one side could show up on the other.
    for (const auto *list : {&doc.GetFileFields(), &doc.GetFolderFields(), &doc.GetItemFields(), &doc.GetImageFields()})
        for (const auto *given : {&def.fileFields, &def.folderFields, &def.itemFields, &def.imageFields})
            EXPECT_FALSE(list->SharesBodyWith(*given));
    EXPECT_EQ(doc.GetImageTags().pairs[1].text, QStringLiteral("@Pose"));
}

TEST(DocumentDetails, NewJobTakesTheWorkspaceOrTheDefaultDefinition)
{
    QTemporaryDir dir;
    DETAILSDEF own;
    // The id is left empty on purpose: the new job has to supply one, which the loop below checks.
    own.itemFields.Add(DetailsField("", "Player", DetailRoleWholeName));
    own.folderFields.Add(DetailsField("C", "Coach"));

    struct Case {
        const char *name;
        std::uint32_t flags;
        bool workspaceDefinition;
    } cases[] = {
        {"workspace keeps its own", 0, true},
        {"workspace asks for the default", JobWorkspace::UseDefaultDetails, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeJobApplication app;
        app.filesPath = dir.path();
        // These two settings make NewFile ask for a workspace and receive the code "TEAMS", which
        // is the key under which the workspace is stored below.
        app.askWorkspace = true;
        app.selectCode = QStringLiteral("TEAMS");
        JobWorkspace w;
        w.flags = c.flags;
        // This is a pointer to the local definition, which outlives each document in the loop. It
        // is set in both cases, so the flag alone must make the job pass over it.
        w.details = &own;
        app.workspaces[QStringLiteral("TEAMS")] = w;
        CTheDocument doc(&app);
        ASSERT_TRUE(doc.NewFile());
        const DETAILSDEF &expected = c.workspaceDefinition ? own : GetDefaultDetailsDef();
        // This check stops the test on a difference, because the loop below reads the job's list
        // by the positions of the expected one.
        ASSERT_EQ(doc.GetItemFields().GetCount(), expected.itemFields.GetCount());
        for (std::int32_t i = 0; i < expected.itemFields.GetCount(); ++i) {
            // Names are compared and ids are not, since a field without an id gets a new one in
            // the job.
            EXPECT_EQ(doc.GetItemFields().GetAt(i).name, expected.itemFields.GetAt(i).name);
            EXPECT_FALSE(doc.GetItemFields().GetAt(i).id.isEmpty());
        }
        EXPECT_EQ(doc.GetFolderFields().GetCount(), expected.folderFields.GetCount());
        EXPECT_FALSE(doc.IsModified());
        doc.CloseFile();
    }
}

// A value is copied when the target has a field with that id and no value for it. J1 keeps "Hill"
// because it is already set, J3 is left out because the target has no such field, and J2 takes
// "2026" once the other job has it.
TEST(DocumentDetails, MergeFileValuesCopiesOnlyMissingValuesOfOwnFields)
{
    CTheDocument doc;
    doc.FileFields().Add(DetailsField("J1", "School"));
    doc.FileFields().Add(DetailsField("J2", "Year"));
    CDetailsValues mine;
    mine.SetValue(QStringLiteral("J1"), Variant(QStringLiteral("Hill")));
    doc.SetFileValues(mine);
    doc.SetModified(false);

    CTheDocument other;
    CDetailsValues theirs;
    theirs.SetValue(QStringLiteral("J1"), Variant(QStringLiteral("Vale")));
    theirs.SetValue(QStringLiteral("J3"), Variant(QStringLiteral("extra")));
    other.SetFileValues(theirs);

    doc.MergeFileValues(other);
    // Nothing was missing that the other job could supply, so the merge must not mark the job as
    // modified.
    EXPECT_FALSE(doc.IsModified()) << "nothing to copy";

    theirs.SetValue(QStringLiteral("J2"), Variant(QStringLiteral("2026")));
    other.SetFileValues(theirs);
    doc.MergeFileValues(other);
    EXPECT_TRUE(doc.IsModified());
    const CDetailsValues got = doc.GetFileValues();
    EXPECT_EQ(got.GetValue(QStringLiteral("J1")), Variant(QStringLiteral("Hill")));
    EXPECT_EQ(got.GetValue(QStringLiteral("J2")), Variant(QStringLiteral("2026")));
    EXPECT_FALSE(got.HasValue(QStringLiteral("J3")));
    EXPECT_EQ(mine.GetValue(QStringLiteral("J2")).Type(), VT_EMPTY) << "the handle given before is not changed";
}

// Clearing goes further than the field lists: values, tags, extra details, folders, subjects and
// their home links go as well, so none is left that refers to a field id that is gone.
TEST(DocumentDetails, ClearDetailsEmptiesEverything)
{
    CTheDocument doc;
    doc.ItemFields().Add(DetailsField("L", "Lastname", DetailRoleLastName));
    doc.GetImageTags().pairs[1].text = QStringLiteral("@Pose");
    CDetailsValues v;
    v.SetValue(QStringLiteral("L"), Variant(QStringLiteral("Smith")));
    doc.SetFileValues(v);
    doc.GetExtraDetails().fields.Add(DetailsField("X", "Extra"));
    const QString f = doc.AddFolder(QString(), QStringLiteral("F"), {});
    const QString s = doc.AddItem(f, QStringLiteral("S"), v);
    // Reading the key first brings the name key into use before the clearing.
    EXPECT_EQ(doc.GetItemNameKey(s), QStringLiteral("Smith\t\t"));

    doc.ClearDetails();
    EXPECT_EQ(doc.GetItemFields().GetCount(), 0);
    EXPECT_TRUE(doc.GetImageTags() == CDetailsTags());
    EXPECT_TRUE(doc.GetFileValues().IsEmpty());
    EXPECT_EQ(doc.GetExtraDetails().fields.GetCount(), 0);
    EXPECT_TRUE(doc.GetFolderIds().empty());
    EXPECT_TRUE(doc.GetItemIds().empty());
    EXPECT_TRUE(doc.GetItemHomeLinks().IsEmpty());
    EXPECT_TRUE(doc.FindItemsByUniqueId(QStringLiteral("x")).empty());
}

TEST(DocumentDetails, EditingTheDefaultDefinitionSavesOnOkOnly)
{
    // The default definition is shared by the whole test program, and the test for new jobs reads
    // it too. This copy is taken before any edit so that it can be put back at the end.
    const DETAILSDEF saved = GetDefaultDetailsDef();
    FieldsApp app;
    app.edit = [](DETAILSDEF &d) {
        d.folderFields.Add(DetailsField("Q", "Quorum"));
        return false;
    };
    EditDefaultDetailFields(app);
    EXPECT_FALSE(GetDefaultDetailsDef().folderFields.HasName(QStringLiteral("Quorum")));

    app.edit = [](DETAILSDEF &d) {
        d.folderFields.Add(DetailsField("Q", "Quorum"));
        return true;
    };
    EditDefaultDetailFields(app);
    EXPECT_TRUE(GetDefaultDetailsDef().folderFields.HasName(QStringLiteral("Quorum")));
    // Dropping the definition held in memory makes the next read fetch it again. Without this step
    // the check would pass even if OK had changed nothing but the copy in memory.
    ResetDefaultDetailsDef();
    EXPECT_TRUE(GetDefaultDetailsDef().folderFields.HasName(QStringLiteral("Quorum"))) << "read back from the settings";
    // Reached even when a check above fails, because those checks do not end the test.
    SetDefaultDetailsDef(saved);
}
