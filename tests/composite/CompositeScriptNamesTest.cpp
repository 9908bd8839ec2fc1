// A composite page's name text for pupils named in many scripts: the text item holds each
// name whole, as the subject's token source expands it.
#include "composite/CompositePage.h"
#include "composite/PageFrames.h"
#include "tests/composite/PageFixture.h"
#include "tests/support/ScriptNames.h"

#include "engine/imaging/TextObject.h"

#include <gtest/gtest.h>

namespace {

using CompositeScriptNames = pagefixture::ClassPage;

TEST_F(CompositeScriptNames, TheNameTextOfEverySubjectHoldsItsNameWhole)
{
    CTheDocument &doc = job.Doc();
    const std::vector<scriptnames::NAME_ROW> &rows = scriptnames::Rows();
    // The loops below index job.subjects by row, so the test has to stop here if there are more
    // names than subjects.
    ASSERT_LE(rows.size(), job.subjects.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        doc.SetItemValue(job.subjects[i], QStringLiteral("f1"), Variant(rows[i].first));
        doc.SetItemValue(job.subjects[i], QStringLiteral("f2"), Variant(rows[i].last));
    }
    // The page is created only after all names are set in the document, and each subject then
    // serves as the token source for its own text.
    CCompositePage page(&doc, job.composite);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        CCompositePage::CPageItemInfoSource subject(&page, job.subjects[i]);
        auto text = jvqImage::CreateTextObject();
        text->SetText(QStringLiteral("@Lastname, @Firstname / @name"));
        BuildObjectFrames(text, &subject, false);
        // With first name Ann and last name Lee the text must read "Lee, Ann / Ann Lee": @name
        // joins first and last with a space. Comparing the complete text catches a name that was
        // cut or reordered.
        EXPECT_EQ(text->GetText(0, -1), rows[i].last + QStringLiteral(", ") + rows[i].first + QStringLiteral(" / ")
                                            + rows[i].first + u' ' + rows[i].last)
            << rows[i].script;
    }
}

} // namespace
