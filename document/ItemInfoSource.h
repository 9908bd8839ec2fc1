#pragma once
// CItemInfoSource: the tokens of one subject of the job (and optionally one of its images):
// built-in tokens (folder, image number and names, order, retouch, poses), then the
// subject's fields, its home folder's and each parent folder's fields, the job's fields,
// the image's fields, and last the job's own tokens.
//
// Built on the stack for as long as one text or page element is made: it reads the
// subject, folder and job values once, on its first question, and does not see later
// changes of the job. UI thread only.
#include "document/InfoSource.h"
#include "document/details/Details.h"

#include <QString>

class CTheDocument;

class CItemInfoSource : public CInfoSource
{
public:
    /// document may be null, and image empty (the subject's primary image is then used).
    CItemInfoSource(CTheDocument *document, const QString &item, const QString &image = QString());

    bool Resolve(const std::optional<QString> &qualifier, const QString &name, bool quoted, Variant &value,
                 std::int32_t mode, std::int32_t option) override;

private:
    void Prepare();
    // The text of a built-in token, empty when it has none for this subject.
    QString BuiltInText(const QString &name);
    // The first folder from the home folder up to the root whose fields answer.
    bool ResolveInFolders(const QString &name, bool quoted, Variant &value, std::int32_t mode, std::int32_t option);

    CTheDocument *m_document;
    QString m_item;
    QString m_image;
    QString m_folder;
    DETAILS m_itemDetails;
    DETAILS m_folderDetails;
    DETAILS m_imageDetails;
    DETAILS m_jobDetails;
    bool m_hasImageDetails = false;
    bool m_prepared = false;
};
