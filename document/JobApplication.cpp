/*
 * Answers save prompts from a preset name; a cancelled prompt leaves path unchanged.
 */
#include "document/JobApplication.h"

bool HeadlessJobApplication::PromptForJobFileName(const QString &, bool save, QString &path)
{
    if (!save || nextSavePath.isEmpty())
        return false;
    path = nextSavePath;
    nextSavePath.clear();
    return true;
}
