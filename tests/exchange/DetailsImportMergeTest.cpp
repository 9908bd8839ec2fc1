// Merging an imported line into an existing subject under the four merge policies.
#include "exchange/DetailsImportMerge.h"
#include "exchange/DetailsImportSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs MergeImportedValues and MergeImportedLabel over tables of cases, each giving a policy, the
// state before and the state expected after. The policy is not an argument: a test writes it to
// "different" in the shared settings before the call. Both functions edit the existing data in
// place and return whether that counts as a change, so result and flag are checked together.
const QString kA = QStringLiteral("{A}");
const QString kB = QStringLiteral("{B}");
const QString kC = QStringLiteral("{C}");

CDetailsFields MergeFields()
{
    CDetailsFields fields;
    for (const QString &id : {kA, kB, kC}) {
        CDetailsFields::FIELD f;
        f.id = id;
        f.name = id.mid(1, 1);
        fields.Add(f);
    }
    return fields;
}

// Text values by field id; a field not named has no entry.
CDetailsValues Values(std::initializer_list<std::pair<QString, const char *>> entries)
{
    CDetailsValues values;
    for (const auto &[id, text] : entries)
        values.SetValue(id, Variant(QString::fromLatin1(text)));
    return values;
}

// Settings are one object shared by the whole test program, so the policy a test leaves behind is
// reset here, even after a failed check.
struct DetailsImportMergeTest : ::testing::Test {
    void TearDown() override { GetDetailsImportSettings() = DetailsImportSettings(); }
};

TEST_F(DetailsImportMergeTest, ValuesByPolicy)
{
    const CDetailsFields fields = MergeFields();
    const CDetailsValues some = Values({{kA, "old"}, {kB, "keep"}});
    const CDetailsValues imported = Values({{kA, "new"}, {kC, "added"}});
    struct Case {
        int policy;
        CDetailsValues existing;
        CDetailsValues expected;
        bool changed;
    };
    // Policy 0 leaves a subject that has values alone, 1 replaces the whole set (B disappears), 2
    // fills only the gaps, 3 overwrites but keeps B, which the import lacks. The second row for 2
    // finds A and C both filled, so nothing changes.
    const Case cases[] = {
        {0, some, some, false},
        {0, CDetailsValues(), imported, true},
        {1, some, imported, true},
        {2, some, Values({{kA, "old"}, {kB, "keep"}, {kC, "added"}}), true},
        {2, Values({{kA, "x"}, {kC, "y"}}), Values({{kA, "x"}, {kC, "y"}}), false},
        {3, some, Values({{kA, "new"}, {kB, "keep"}, {kC, "added"}}), true},
    };
    for (const Case &c : cases) {
        GetDetailsImportSettings().different = c.policy;
        // The merge writes into its argument, so it gets a copy; the case itself is const.
        CDetailsValues existing = c.existing;
        EXPECT_EQ(MergeImportedValues(fields, existing, imported), c.changed) << "policy " << c.policy;
        EXPECT_EQ(existing, c.expected) << "policy " << c.policy;
    }

    // Policy 0 takes even an empty import into a subject without values, as a change.
    GetDetailsImportSettings().different = 0;
    CDetailsValues none;
    EXPECT_TRUE(MergeImportedValues(fields, none, CDetailsValues()));

    // An imported value for a field outside the subject list is not taken by 2 and 3.
    for (int policy : {2, 3}) {
        GetDetailsImportSettings().different = policy;
        CDetailsValues existing;
        // Since the subject is empty, no old value can block {Z}; only its absence from the field
        // list does.
        EXPECT_FALSE(MergeImportedValues(fields, existing, Values({{QStringLiteral("{Z}"), "z"}})));
        EXPECT_TRUE(existing.IsEmpty());
    }
}

TEST_F(DetailsImportMergeTest, LabelByPolicy)
{
    struct Case {
        int policy;
        const char *existing;
        const char *imported;
        const char *expected;
    };
    // An empty imported label separates 1 from 3: policy 1 clears "old", policy 3 keeps it.
    const Case cases[] = {
        {0, "old", "new", "old"}, {0, "", "new", "new"},  {0, "", "", ""},
        {1, "old", "new", "new"}, {1, "old", "", ""},
        {2, "old", "new", "old"}, {2, "", "new", "new"},  {2, "", "", ""},
        {3, "old", "new", "new"}, {3, "old", "", "old"},  {3, "new", "new", "new"},
    };
    for (const Case &c : cases) {
        GetDetailsImportSettings().different = c.policy;
        QString label = QString::fromLatin1(c.existing);
        const bool changed = MergeImportedLabel(label, QString::fromLatin1(c.imported));
        EXPECT_EQ(label, QString::fromLatin1(c.expected)) << c.policy << " " << c.existing << "/" << c.imported;
        // For labels the flag simply means that the text differs: "new" over "new" is no change,
        // nor is empty over empty under policy 0, unlike the empty value sets above.
        EXPECT_EQ(changed, std::strcmp(c.existing, c.expected) != 0) << c.policy << " " << c.existing;
    }
}

} // namespace
