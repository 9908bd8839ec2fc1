/*
 * Joins the stored filter values with a folder held in memory, and gives the process its one
 * head-guide settings object.
 */
#include "screens/images/ImagesOptions.h"

IMAGE_FILTER CImagesOptionsStore::GetImageFilter() const
{
    IMAGE_FILTER filter = Read().filter;
    filter.folder = m_folder;
    return filter;
}

void CImagesOptionsStore::SetImageFilter(const IMAGE_FILTER &filter)
{
    m_folder = filter.folder;
    IMAGE_FILTER stored = filter;
    // Cleared in the copy, so WriteFilter is never handed a folder.
    stored.folder.clear();
    WriteFilter(stored);
}

HEADGUIDE_DISPLAY &HeadGuideDisplay()
{
    static HEADGUIDE_DISPLAY display;
    return display;
}
