#pragma once
// The "Get next" test: which subjects still need work by the find requirements of CPoses.
// The subjects view walks its rows with it; auto get next asks it about the current subject.

#include <QString>

#include <vector>

class CPoses;
class CTheDocument;

/// The pose names a subject must hold: the offered names while "missing poses" is looked for,
/// else none.
std::vector<QString> RequiredPoses(const CPoses &poses);

/// True when the subject lacks a primary image among two or more, is marked for retouching, or
/// has images that together lack one of the required poses (each only when looked for; pose
/// names compare as pose names, so "07" satisfies "7"). A subject without images needs nothing
/// but its retouching.
bool SubjectNeedsWork(CTheDocument &doc, const CPoses &poses, const QString &subject,
                      const std::vector<QString> &required);

/// The row of the next subject needing work, searching from the row after searchPosition
/// (from row 0 when it is -1 or skipCurrent is off) and wrapping, so the row searched from is
/// tested last; -1 when none. Empty ids (rows of removed subjects) are never found.
int FindNextSubject(CTheDocument &doc, const CPoses &poses, const std::vector<QString> &rows, int searchPosition,
                    bool skipCurrent);
