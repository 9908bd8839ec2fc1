/*
 * Answers whether one image passes the filter. IsShown looks up the image's match row once,
 * applies the folder restriction, then hands the mode to ModeTest and turns the answer round if
 * the filter is inverted. Tests that need a row or a subject fail for an image without one. The
 * map of primary rows is built on the first primary test and kept for the tester's lifetime.
 */
#include "screens/images/ImageFilter.h"

#include "document/Document.h"
#include "document/MatchTable.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"

CImageFilterTester::CImageFilterTester(CTheDocument &doc, IMAGE_FILTER filter) : m_doc(doc), m_filter(std::move(filter))
{
}

bool CImageFilterTester::IsShown(const QString &imageId)
{
    const QString rowId = m_doc.GetMatchIdForImage(imageId);
    if (!m_filter.folder.isEmpty()) {
        // The folder restriction is not inverted by "(not)": outside the folder is hidden.
        if (rowId.isEmpty() || !m_doc.IsMatchedWithSubject(rowId) ||
            !m_doc.IsItemInFolder(m_doc.GetMatchedSubjectId(rowId), m_filter.folder))
            return false;
    }
    // Modes without a test return before the inversion, so "(not)" has no effect on them: "all"
    // with invert set still shows the image instead of hiding everything.
    switch (m_filter.mode) {
    case ImageFilterMatched:
    case ImageFilterUsing:
    case ImageFilterPose:
    case ImageFilterTagged:
    case ImageFilterDuplicates:
    case ImageFilterSubjectsOrdered:
    case ImageFilterRetouch: break;
    default: return true; // all, ordered from, and values no test knows
    }
    const bool result = ModeTest(imageId, rowId);
    return m_filter.invert ? !result : result;
}

// Tagged and duplicates go by the image id alone; the other tests need a row. An image without a
// row therefore fails "matched" and, once IsShown inverts that, appears under "(not) matched".
bool CImageFilterTester::ModeTest(const QString &imageId, const QString &rowId)
{
    switch (m_filter.mode) {
    case ImageFilterMatched: return !rowId.isEmpty() && m_doc.IsMatched(rowId);
    case ImageFilterUsing: {
        if (rowId.isEmpty())
            return false;
        if (m_filter.usingPrimary) {
            // A row matched with a folder or a text is never a subject's primary image, and
            // its poses do not count either.
            if (!m_doc.IsMatchedWithSubject(rowId))
                return false;
            if (IsPrimaryRow(m_doc.GetMatchedSubjectId(rowId), rowId))
                return true;
        }
        // With neither primary nor poses chosen, no image passes, so the inverted filter shows
        // each one the folder lets through.
        return m_filter.usingPoses && CarriesPoses(rowId);
    }
    case ImageFilterPose:
        return !rowId.isEmpty() && !m_filter.pose.isEmpty()
               && JobImageLinks::Of(m_doc).GetImagePoses(imageId).count(m_filter.pose) != 0;
    case ImageFilterTagged: return JobImageAdjustments::Of(m_doc).IsImageTagged(imageId);
    case ImageFilterDuplicates: return JobImageOperations::Of(m_doc).IsImageDuplicate(imageId);
    case ImageFilterSubjectsOrdered:
        return !rowId.isEmpty() && m_doc.IsMatchedWithSubject(rowId)
               && m_doc.ItemHasOrdered(m_doc.GetMatchedSubjectId(rowId));
    case ImageFilterRetouch:
        return !rowId.isEmpty() && m_doc.IsMatchedWithSubject(rowId)
               && m_doc.GetItemRetouch(m_doc.GetMatchedSubjectId(rowId));
    default: return true;
    }
}

bool CImageFilterTester::CarriesPoses(const QString &rowId)
{
    // Names are separated by tabs, and one made only of spaces does not count: "\t \t" carries no
    // pose.
    const QString poses = m_doc.GetMatchTable().Lookup(rowId).poses;
    for (const QString &name : poses.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
        if (!name.trimmed().isEmpty())
            return true;
    return false;
}

bool CImageFilterTester::IsPrimaryRow(const QString &subjectId, const QString &rowId)
{
    // The optional tells "not built yet" from "built but empty", so a table without subject rows
    // is not walked again for each image.
    if (!m_primaryRows) {
        // One pass in table order: per subject its first and last row, and its first and
        // last row flagged primary.
        struct Marks {
            QString first, last, firstFlagged, lastFlagged;
        };
        std::map<QString, Marks> marks;
        for (const CMatchTable::MATCH &row : m_doc.GetMatchTable().Rows()) {
            if (row.with.kind != CMatchTable::KindSubject)
                continue;
            Marks &m = marks[row.with.id];
            if (m.first.isEmpty())
                m.first = row.id;
            m.last = row.id;
            if (row.flags & CMatchTable::FlagPrimary) {
                if (m.firstFlagged.isEmpty())
                    m.firstFlagged = row.id;
                m.lastFlagged = row.id;
            }
        }
        const bool first = m_doc.IsPrimaryImageFirst();
        m_primaryRows.emplace();
        // A flagged row wins over an unflagged one. With rows r1, r2 (flagged), r3 (flagged) and
        // r4, the result is r2 when the first counts and r3 when the last does; with no flags it
        // is r1 or r4.
        for (const auto &[subject, m] : marks) {
            const QString &flagged = first ? m.firstFlagged : m.lastFlagged;
            (*m_primaryRows)[subject] = !flagged.isEmpty() ? flagged : (first ? m.first : m.last);
        }
    }
    const auto it = m_primaryRows->find(subjectId);
    return it != m_primaryRows->end() && it->second == rowId;
}

bool IsImageShownByFilter(CTheDocument &doc, const IMAGE_FILTER &filter, const QString &imageId)
{
    return CImageFilterTester(doc, filter).IsShown(imageId);
}
