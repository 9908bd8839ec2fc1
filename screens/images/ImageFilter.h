#pragma once
// The one test of the image filter, shared by the Images mode's view (which images get a
// cell) and the filter bar. A tester made for one filter answers for many images of one job
// state: the primary row of every subject is found in one pass over the match table, the
// first time an image needs it.
//
// UI thread only; a tester must not outlive a change of the match table.

#include "screens/images/ImagesOptions.h"

#include <QString>

#include <map>
#include <optional>

class CTheDocument;

class CImageFilterTester
{
public:
    CImageFilterTester(CTheDocument &doc, IMAGE_FILTER filter);
    bool IsShown(const QString &imageId);

private:
    bool ModeTest(const QString &imageId, const QString &rowId);
    bool IsPrimaryRow(const QString &subjectId, const QString &rowId);
    bool CarriesPoses(const QString &rowId);

    CTheDocument &m_doc;
    IMAGE_FILTER m_filter;
    /// Subject id → its primary row id, filled on first need.
    std::optional<std::map<QString, QString>> m_primaryRows;
};

/// The filter's answer for one image.
bool IsImageShownByFilter(CTheDocument &doc, const IMAGE_FILTER &filter, const QString &imageId);
