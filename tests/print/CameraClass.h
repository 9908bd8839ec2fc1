#pragma once
// What the print tests of imported camera pictures share: a class folder with name fields, the
// image made from a file by the import, and the class's composite on the shared templates.

#include "composite/JobComposites.h"
#include "document/Document.h"
#include "images/ImagesList.h"
#include "tests/composite/PageFixture.h"

#include <QFileInfo>
#include <QString>

namespace cameraclass {

// A "Class 5" folder of a "School" folder, the job's subjects named by its name fields.
inline QString ClassFolder(CTheDocument &doc)
{
    pagefixture::UseNameFields(doc);
    const QString school = doc.AddFolder(QString(), QStringLiteral("School"), CDetailsValues());
    return doc.AddFolder(school, QStringLiteral("Class 5"), CDetailsValues());
}

// The image the import made of the file (by its name), null when there is none.
inline const CImagesList::IMAGE *ImportedImage(const CImagesList &list, const QString &file)
{
    const CImagesList::IMAGE *image = nullptr;
    for (int k = 0; k < list.GetCount(); ++k)
        if (QFileInfo(list.GetAt(k)->fileName).fileName() == QFileInfo(file).fileName())
            image = list.GetAt(k);
    return image;
}

// The class's composite "Class 5 photo" of the folder's subjects, on the shared templates.
inline QString ClassComposite(CTheDocument &doc, const QString &classFolder)
{
    CItemsSet items;
    items.foldersIn.Add(classFolder);
    const QString composite = JobComposites::Of(doc).AddComposite(QStringLiteral("Class 5 photo"), classFolder, items);
    pagefixture::UseDesigns(doc, composite, pagefixture::kPageTemplate, pagefixture::kBlockTemplate,
                            pagefixture::kBoardTemplate);
    return composite;
}

} // namespace cameraclass
