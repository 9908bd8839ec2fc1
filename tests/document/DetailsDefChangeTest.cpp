// Taking an edited detail definition into the job's.
#include "document/details/DetailsDefChange.h"
#include "document/details/DetailsEvents.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

CDetailsFields::FIELD DefChangeField(const char *id, const char *name)
{
    CDetailsFields::FIELD f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromLatin1(name);
    return f;
}

// Applies the edit and returns the type names of the announced events in the order they came. A
// type name may start with its length, as in "29DetailItemsFieldsChangedEvent", so leading digits
// are cut off.
QStringList Apply(DETAILSDEF &job, const DETAILSDEF &edited, DetailsDefChange &change)
{
    QStringList names;
    change = ApplyDetailsDef(job, edited, [&](Event &e) {
        QString name = QString::fromLatin1(typeid(e).name());
        name.remove(QRegularExpression(QStringLiteral("^[0-9]+")));
        names << name;
    });
    return names;
}

} // namespace

TEST(DetailsDefChange, OnlyWhatDiffersIsTakenAndAnnounced)
{
    DETAILSDEF job;
    job.itemFields.Add(DefChangeField("1", "Lastname"));
    job.folderFields.Add(DefChangeField("2", "Teacher"));

    DETAILSDEF same = job; // the dialog's untouched copies
    DetailsDefChange change;
    EXPECT_TRUE(Apply(job, same, change).isEmpty());
    EXPECT_FALSE(change.Any());

    DETAILSDEF edited = job;
    edited.itemFields.Add(DefChangeField("3", "Firstname"));
    // The event for the one list comes first, the general one for fields after it.
    EXPECT_EQ(Apply(job, edited, change),
              (QStringList{QStringLiteral("DetailItemsFieldsChangedEvent"), QStringLiteral("DetailFieldsChangedEvent")}));
    EXPECT_TRUE(change.subjectFieldsChanged);
    EXPECT_FALSE(change.tagsChanged);
    EXPECT_EQ(job.itemFields.GetCount(), 2);
    EXPECT_EQ(job.folderFields.GetCount(), 1);

    // Starting again from the job, which now has both item fields, leaves only the three edits
    // below as differences.
    edited = job;
    edited.fileFields.Add(DefChangeField("4", "School"));
    edited.imageTags.pairs[1].text = QStringLiteral("@Pose");
    edited.folderTags.pairs[2].text = QStringLiteral("@Name");
    // The image tag is edited before the folder tag, yet the folder event comes first: the order
    // is that of ApplyDetailsDef. Each general event comes once, after the particular ones.
    EXPECT_EQ(Apply(job, edited, change),
              (QStringList{QStringLiteral("DetailFileFieldsChangedEvent"), QStringLiteral("DetailFoldersTagsChangedEvent"),
                           QStringLiteral("DetailImagesTagsChangedEvent"), QStringLiteral("DetailFieldsChangedEvent"),
                           QStringLiteral("DetailTagsChangedEvent")}));
    // A changed file field does not count as a subject field change.
    EXPECT_FALSE(change.subjectFieldsChanged);
    EXPECT_EQ(job.imageTags.pairs[1].text, QStringLiteral("@Pose"));
}

TEST(DetailsDefChange, FixFieldIdsGivesIdsAndDetaches)
{
    CDetailsFields given;
    given.Add(DefChangeField("", "A"));
    given.Add(DefChangeField("7", "B"));
    CDetailsFields job = given;
    // The copy shares its body with the given list until here. Only the empty id is filled, with
    // 25 characters; "7" stays, and the given list keeps its empty id.
    FixFieldIds(job);
    EXPECT_FALSE(job.SharesBodyWith(given));
    EXPECT_EQ(job.GetAt(0).id.size(), 25);
    EXPECT_EQ(job.GetAt(1).id, QStringLiteral("7"));
    EXPECT_TRUE(given.GetAt(0).id.isEmpty());
}
