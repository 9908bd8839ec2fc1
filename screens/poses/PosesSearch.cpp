/*
 * Decides whether a subject still needs work under the find settings of CPoses, and searches a
 * list of row ids for the next such subject. FindNextSubject reads the required poses once and
 * passes them to SubjectNeedsWork for each row it tries.
 */
#include "screens/poses/PosesSearch.h"

#include "document/Document.h"
#include "screens/poses/Poses.h"

std::vector<QString> RequiredPoses(const CPoses &poses)
{
    return poses.GetFindRequiresPose() ? poses.GetOfferedPoses() : std::vector<QString>();
}

bool SubjectNeedsWork(CTheDocument &doc, const CPoses &poses, const QString &subject,
                      const std::vector<QString> &required)
{
    if (subject.isEmpty())
        return false;
    const bool primary = poses.GetFindRequiresPrimary();
    // With no required names there is nothing to miss, so the pose test is dropped and, unless
    // primaries are looked for, the image statistics are not fetched.
    const bool pose = poses.GetFindRequiresPose() && !required.empty();
    CTheDocument::ITEM_IMAGE_STATS stats;
    if (primary || pose)
        stats = doc.GetItemImageStats(subject);
    if (primary && stats.count > 1 && !stats.hasPrimary)
        return true;
    if (poses.GetFindRequiresRetouching() && doc.GetItemRetouch(subject))
        return true;
    if (pose && stats.count > 0) {
        const CTheDocument::POSE_SET have = doc.GetItemPoses(subject);
        for (const QString &name : required)
            if (!have.count(name))
                return true;
    }
    return false;
}

int FindNextSubject(CTheDocument &doc, const CPoses &poses, const std::vector<QString> &rows, int searchPosition,
                    bool skipCurrent)
{
    const int count = int(rows.size());
    if (count == 0)
        return -1;
    int start = 0;
    if (searchPosition != -1)
        start = skipCurrent ? searchPosition + 1 : searchPosition;
    const std::vector<QString> required = RequiredPoses(poses);
    for (int d = 0; d < count; ++d) {
        // Brings any start into range. With 5 rows and position 4 skipped, start is 5, so rows 0,
        // 1, 2, 3 and finally 4 are tried.
        const int row = ((start + d) % count + count) % count;
        if (SubjectNeedsWork(doc, poses, rows[std::size_t(row)], required))
            return row;
    }
    return -1;
}
