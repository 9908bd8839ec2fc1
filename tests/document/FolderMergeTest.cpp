// Merging the folders of another job: matching by id, by unique id or name, filling empty
// values, creating the rest under the right parent.
#include "FakeJobApplication.h"
#include "TokenTestDoubles.h"

#include "document/Document.h"
#include "document/DocumentFoldersEvents.h"
#include "document/MergeMaps.h"
#include "tests/support/EventLines.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tokentest;

namespace {

// Records the folder events a job fires, by kind and id.
struct FolderEventLog : EventLines {
    FolderEventLog()
    {
        // Only these two kinds are registered here. The cases compare whole lines such as "add
        // OC", in firing order.
        Record<AddFolderEvent>([](AddFolderEvent &e) { return QStringLiteral("add ") + e.id; });
        Record<FolderChangedEvent>([](FolderChangedEvent &e) { return QStringLiteral("changed ") + e.id; });
    }
};

// A field left out of the list gets no entry at all, which is how the cases describe a folder with
// nothing filled in. Field ids are read as Latin-1 and the texts as UTF-8.
CDetailsValues Values(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    CDetailsValues values;
    for (const auto &[field, text] : entries)
        values.SetValue(QString::fromLatin1(field), Variant(QString::fromUtf8(text)));
    return values;
}

QString Text(const CDetailsValues &values, const char *field)
{
    return values.GetValue(QString::fromLatin1(field)).Text();
}

// Two jobs with the same folder fields under different ids (Teacher, Room, and a unique
// id field when asked), and the field map the merge of the field lists would make.
struct Jobs
{
    // The applications are declared before the documents that hold their addresses. Members are
    // destroyed in reverse order, so each application outlives its document; keep this order.
    FakeJobApplication ownApp, otherApp;
    CTheDocument own{&ownApp};
    CTheDocument other{&otherApp};
    MERGE_MAPS map;
    FolderEventLog log;

    explicit Jobs(bool uniqueIds)
    {
        // EXPECT and not ASSERT, because the fatal forms of GoogleTest cannot be used in a
        // constructor.
        EXPECT_TRUE(own.NewFile());
        EXPECT_TRUE(other.NewFile());
        DETAILSDEF ownDef, otherDef;
        ownDef.folderFields.Add(Field(QStringLiteral("t"), QStringLiteral("Teacher")));
        ownDef.folderFields.Add(Field(QStringLiteral("r"), QStringLiteral("Room")));
        otherDef.folderFields.Add(Field(QStringLiteral("ot"), QStringLiteral("Teacher")));
        otherDef.folderFields.Add(Field(QStringLiteral("or"), QStringLiteral("Room")));
        if (uniqueIds) {
            ownDef.folderFields.Add(Field(QStringLiteral("u"), QStringLiteral("Code"), DetailFieldText, DetailRoleUniqueId));
            otherDef.folderFields.Add(Field(QStringLiteral("ou"), QStringLiteral("Code"), DetailFieldText, DetailRoleUniqueId));
            // Without this entry the code of a folder created by the merge would have no field to
            // land in; the unique-id case expects "Y2" to arrive from "ou" in "u".
            map.folderFieldMap[QStringLiteral("ou")] = QStringLiteral("u");
        }
        own.SetDetailsDef(ownDef);
        other.SetDetailsDef(otherDef);
        // The map leads from the other job's field id to this job's, so a Teacher stored under
        // "ot" there is filled in under "t" here.
        map.folderFieldMap[QStringLiteral("ot")] = QStringLiteral("t");
        map.folderFieldMap[QStringLiteral("or")] = QStringLiteral("r");
    }

    QString Own(const QString &id, const QString &name, const CDetailsValues &values, const QString &parent = {})
    {
        CFoldersList::FOLDER folder;
        folder.id = id;
        folder.name = name;
        folder.values = values;
        return own.InsertFolder(folder, parent);
    }
    // Returns the id that InsertFolder gives back, so a call can stand as the parent argument of
    // another. The inner folder is then inserted first, as arguments are evaluated before the
    // call.
    QString Other(const QString &id, const QString &name, const CDetailsValues &values, const QString &parent = {})
    {
        CFoldersList::FOLDER folder;
        folder.id = id;
        folder.name = name;
        folder.values = values;
        return other.InsertFolder(folder, parent);
    }
    void Merge()
    {
        // Attached only around the merge: the folders inserted by setUp leave no lines, and the
        // log holds just what the merge fired.
        own.Attach(&log);
        own.MergeFolders(other, map);
        own.Detach(&log);
    }
    QString MapOf(const char *otherId) const
    {
        return MERGE_MAPS::Lookup(map.folderIdMap, QString::fromLatin1(otherId));
    }
};

// One row of the table: setUp fills both jobs before the merge, and check looks at this job, the
// id map and the log after it. uniqueIds has to be known earlier still, since the Jobs constructor
// builds the field definitions from it.
struct Case
{
    const char *name;
    bool uniqueIds;
    std::function<void(Jobs &)> setUp;
    std::function<void(Jobs &)> check;
};

const Case kCases[] = {
    {"matched by id whatever its name", false,
     [](Jobs &j) {
         // This job lacks a Teacher but has Room 12, while the other offers Jones and 99. The
         // empty Teacher takes Jones, Room stays 12, and the name stays Alpha because the shared
         // id alone makes the match.
         j.Own(QStringLiteral("F1"), QStringLiteral("Alpha"), Values({{"r", "12"}}));
         j.Other(QStringLiteral("F1"), QStringLiteral("Beta"), Values({{"ot", "Jones"}, {"or", "99"}}));
     },
     [](Jobs &j) {
         EXPECT_EQ(j.MapOf("F1"), QStringLiteral("F1"));
         EXPECT_EQ(j.own.GetFolderIds().size(), 1u);
         EXPECT_EQ(j.own.GetFolderName(QStringLiteral("F1")), QStringLiteral("Alpha"));
         EXPECT_EQ(Text(j.own.GetFolderValues(QStringLiteral("F1")), "t"), QStringLiteral("Jones"));
         EXPECT_EQ(Text(j.own.GetFolderValues(QStringLiteral("F1")), "r"), QStringLiteral("12"));
         // Two values were offered and one was taken, and the folder is reported once.
         EXPECT_EQ(j.log.lines, QStringList{QStringLiteral("changed F1")});
     }},
    {"matched by name ignoring case: empty values filled, filled ones kept", false,
     [](Jobs &j) {
         // The ids G and OG differ, so only the name can bring the two together. Each side holds
         // one value the other can test: Smith must survive Jones, and the missing Room must
         // become 12.
         j.Own(QStringLiteral("G"), QStringLiteral("GRADE 1"), Values({{"t", "Smith"}}));
         j.Other(QStringLiteral("OG"), QStringLiteral("Grade 1"), Values({{"ot", "Jones"}, {"or", "12"}}));
     },
     [](Jobs &j) {
         EXPECT_EQ(j.MapOf("OG"), QStringLiteral("G"));
         // A matched folder must not also be created under the id it had in the other job.
         EXPECT_FALSE(j.own.FolderExists(QStringLiteral("OG")));
         EXPECT_EQ(Text(j.own.GetFolderValues(QStringLiteral("G")), "t"), QStringLiteral("Smith"));
         EXPECT_EQ(Text(j.own.GetFolderValues(QStringLiteral("G")), "r"), QStringLiteral("12"));
         EXPECT_EQ(j.log.lines, QStringList{QStringLiteral("changed G")});
     }},
    {"matched with nothing to fill raises no event", false,
     [](Jobs &j) {
         j.Own(QStringLiteral("G"), QStringLiteral("Grade 1"), Values({{"t", "Smith"}, {"r", "12"}}));
         // Only a Teacher is offered and this job already has one, so the match is recorded in the
         // id map but nothing is written.
         j.Other(QStringLiteral("OG"), QStringLiteral("grade 1"), Values({{"ot", "Jones"}}));
     },
     [](Jobs &j) {
         EXPECT_EQ(j.MapOf("OG"), QStringLiteral("G"));
         EXPECT_EQ(Text(j.own.GetFolderValues(QStringLiteral("G")), "t"), QStringLiteral("Smith"));
         EXPECT_TRUE(j.log.lines.isEmpty());
     }},
    {"the first of two folders with the same text gets the match", false,
     [](Jobs &j) {
         // B goes in before A although its id sorts after it. Expecting the match on B shows that
         // the order of the folder list decides, not the order of the ids.
         j.Own(QStringLiteral("B"), QStringLiteral("Twins"), {});
         j.Own(QStringLiteral("A"), QStringLiteral("TWINS"), {});
         j.Other(QStringLiteral("O"), QStringLiteral("twins"), Values({{"ot", "Lee"}}));
     },
     [](Jobs &j) {
         EXPECT_EQ(j.MapOf("O"), QStringLiteral("B"));
         EXPECT_EQ(Text(j.own.GetFolderValues(QStringLiteral("B")), "t"), QStringLiteral("Lee"));
         EXPECT_TRUE(j.own.GetFolderValues(QStringLiteral("A")).IsEmpty());
     }},
    {"a new child goes under the folder its parent matched", false,
     [](Jobs &j) {
         j.Own(QStringLiteral("G"), QStringLiteral("Grade 1"), {});
         // The inner call inserts OG and hands its id over as the parent of OC. OG then matches G
         // by name, so the parent link of OC has to be translated from OG to G on the way.
         j.Other(QStringLiteral("OC"), QStringLiteral("Team"), Values({{"ot", "Kay"}}),
                 j.Other(QStringLiteral("OG"), QStringLiteral("Grade 1"), {}));
     },
     [](Jobs &j) {
         EXPECT_EQ(j.MapOf("OG"), QStringLiteral("G"));
         // Nothing in this job has the id OC or the name Team, so the folder is created and keeps
         // its id.
         EXPECT_EQ(j.MapOf("OC"), QStringLiteral("OC"));
         ASSERT_TRUE(j.own.FolderExists(QStringLiteral("OC")));
         EXPECT_EQ(j.own.GetFolderName(QStringLiteral("OC")), QStringLiteral("Team"));
         EXPECT_EQ(j.own.GetParentFolderId(QStringLiteral("OC")), QStringLiteral("G"));
         const CDetailsValues values = j.own.GetFolderValues(QStringLiteral("OC"));
         EXPECT_EQ(Text(values, "t"), QStringLiteral("Kay"));
         // Every mapped field gets an entry, also one the other folder had no value for.
         EXPECT_TRUE(values.HasValue(QStringLiteral("r")));
         // OG brought no values, so its match with G adds no line of its own.
         EXPECT_EQ(j.log.lines, QStringList{QStringLiteral("add OC")});
     }},
    {"a child listed before its parent still finds it", false,
     [](Jobs &j) {
         // OC names its parent before OP exists in the list. A merge that simply followed the list
         // would have no place to put OC, so OP has to be created first, and the log below checks
         // exactly that order.
         j.Other(QStringLiteral("OC"), QStringLiteral("Team"), {}, QStringLiteral("OP"));
         j.Other(QStringLiteral("OP"), QStringLiteral("Sports"), {});
     },
     [](Jobs &j) {
         EXPECT_EQ(j.own.GetParentFolderId(QStringLiteral("OC")), QStringLiteral("OP"));
         EXPECT_EQ(j.own.GetParentFolderId(QStringLiteral("OP")), QString());
         EXPECT_EQ(j.log.lines, (QStringList{QStringLiteral("add OP"), QStringLiteral("add OC")}));
     }},
    {"a parent link to a folder the other job lacks gets an empty folder at the root", false,
     [](Jobs &j) {
         // ZZ is never inserted in the other job. The merge still makes a nameless folder for it,
         // so that OC does not end up with a parent this job lacks.
         j.Other(QStringLiteral("OC"), QStringLiteral("Orphan"), {}, QStringLiteral("ZZ"));
     },
     [](Jobs &j) {
         ASSERT_TRUE(j.own.FolderExists(QStringLiteral("ZZ")));
         EXPECT_EQ(j.own.GetFolderName(QStringLiteral("ZZ")), QString());
         EXPECT_EQ(j.own.GetParentFolderId(QStringLiteral("ZZ")), QString());
         EXPECT_EQ(j.own.GetParentFolderId(QStringLiteral("OC")), QStringLiteral("ZZ"));
         // The made-up parent is entered in the id map like a real folder.
         EXPECT_EQ(j.MapOf("ZZ"), QStringLiteral("ZZ"));
         EXPECT_EQ(j.MapOf("OC"), QStringLiteral("OC"));
     }},
    {"an empty name is never matched by text", false,
     [](Jobs &j) {
         // E1 and E2 are both nameless. If empty texts could match, E2 would be merged into E1 and
         // lost as a folder of its own.
         j.Own(QStringLiteral("E1"), QString(), {});
         j.Other(QStringLiteral("E2"), QString(), {});
         j.Other(QStringLiteral("E1"), QString(), Values({{"ot", "Byrd"}}));
     },
     [](Jobs &j) {
         EXPECT_EQ(j.MapOf("E2"), QStringLiteral("E2"));
         EXPECT_TRUE(j.own.FolderExists(QStringLiteral("E2")));
         EXPECT_EQ(j.MapOf("E1"), QStringLiteral("E1")); // its id still matches
         EXPECT_EQ(Text(j.own.GetFolderValues(QStringLiteral("E1")), "t"), QStringLiteral("Byrd"));
         // Empty names must stay out of both text indexes; one entry under the empty text would
         // let unrelated nameless folders meet.
         EXPECT_TRUE(j.map.otherFolderTexts.empty());
         EXPECT_TRUE(j.map.ownFoldersByText.empty());
     }},
    {"with a unique-id field the unique id is the text, else the name", true,
     [](Jobs &j) {
         // A goes by its code X1, and B, having no code, by its name Music. In the other job "x1"
         // finds A despite its different name, "MUSIC" finds B, and OR goes by Y2, so its name
         // Room A is not compared and it is created as new.
         j.Own(QStringLiteral("A"), QStringLiteral("Room A"), Values({{"u", "X1"}}));
         j.Own(QStringLiteral("B"), QStringLiteral("Music"), {});
         j.Other(QStringLiteral("OA"), QStringLiteral("Another name"), Values({{"ou", "x1"}, {"ot", "Ames"}}));
         j.Other(QStringLiteral("OR"), QStringLiteral("Room A"), Values({{"ou", "Y2"}}));
         j.Other(QStringLiteral("OB"), QStringLiteral("MUSIC"), {});
     },
     [](Jobs &j) {
         EXPECT_EQ(j.MapOf("OA"), QStringLiteral("A"));
         EXPECT_EQ(j.MapOf("OR"), QStringLiteral("OR")); // same name, other unique id
         EXPECT_EQ(j.MapOf("OB"), QStringLiteral("B"));
         EXPECT_EQ(Text(j.own.GetFolderValues(QStringLiteral("A")), "t"), QStringLiteral("Ames"));
         EXPECT_EQ(Text(j.own.GetFolderValues(QStringLiteral("OR")), "u"), QStringLiteral("Y2"));
     }},
};

class FolderMerge : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(FolderMerge, EdgeCases)
{
    const Case &c = GetParam();
    Jobs jobs(c.uniqueIds);
    // The order is fixed: the merge reads what setUp inserted, and check reads the id map that
    // only the merge fills.
    c.setUp(jobs);
    jobs.Merge();
    c.check(jobs);
    // Every folder of the other job has its stand-in in this job.
    const ID_LIST otherIds = jobs.other.GetFolderIds();
    for (const QString &id : otherIds.Items())
        EXPECT_TRUE(jobs.own.FolderExists(MERGE_MAPS::Lookup(jobs.map.folderIdMap, id))) << id.toStdString();
}

// Tests are named by position, such as "case0", because GoogleTest does not accept spaces or
// punctuation in these names. A row put in the middle of the table renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, FolderMerge, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return "case" + std::to_string(info.index); });

TEST(FolderMergeDetails, CreatedFolderSharesTheOtherFoldersExtraDetails)
{
    Jobs jobs(false);
    CFoldersList::FOLDER folder;
    folder.id = QStringLiteral("X");
    folder.name = QStringLiteral("Extra");
    // These fields belong to this one folder and are not among the job's folder fields, so "p" has
    // no entry in the field map and must arrive under its own id.
    folder.details.fields.Add(Field(QStringLiteral("p"), QStringLiteral("Private")));
    folder.details.values.SetValue(QStringLiteral("p"), Variant(QStringLiteral("v")));
    jobs.other.InsertFolder(folder, QString());
    jobs.Merge();
    const auto &merged = jobs.own.GetFoldersList().GetFolder(QStringLiteral("X")).details;
    EXPECT_EQ(merged.values.GetValue(QStringLiteral("p")).Text(), QStringLiteral("v"));
    // The equal text above would also hold for a copy; this line asks that both folders use one
    // and the same body.
    EXPECT_TRUE(merged.values.SharesBodyWith(jobs.other.GetFoldersList().GetFolder(QStringLiteral("X")).details.values));
}

TEST(FolderMergeDetails, OtherJobsLoopingTreeIsCutInsteadOfRecursingForever)
{
    Jobs jobs(false);
    jobs.Other(QStringLiteral("A"), QStringLiteral("A"), {});
    jobs.Other(QStringLiteral("B"), QStringLiteral("B"), {}, QStringLiteral("A"));
    jobs.other.MoveFolder(QStringLiteral("A"), QStringLiteral("B")); // A under B under A
    jobs.Merge();
    // Reaching this line shows that the merge came to an end. Cutting the loop may cost a parent
    // link but neither of the folders.
    ASSERT_TRUE(jobs.own.FolderExists(QStringLiteral("A")));
    ASSERT_TRUE(jobs.own.FolderExists(QStringLiteral("B")));
    // One of the two lands at the root, so this job's tree has no loop.
    EXPECT_TRUE(jobs.own.GetParentFolderId(QStringLiteral("A")).isEmpty()
                || jobs.own.GetParentFolderId(QStringLiteral("B")).isEmpty());
}
