#pragma once
// Linking freshly imported images to subjects once an import from disk has ended.
//
// While an import runs, the import dialog records one IMPORTED_KEY per image it added
// (AddImportedKey, in the order the images were added). When the import ends, finished or
// stopped, RunPostImport matches every image whose EXIF data carried a subject key with the
// subject of that unique identifier (creating the subject for a key no subject has yet),
// applies the image's directive tokens to it, and, when ImportCreateSubject is set, gives
// every image without a key a subject of its own. Order directives go to the job's orders
// service (CTheDocument::GetOrdersService, its order edits); a job without one takes none.
//
// Key tokens: a key may carry the prefix "/%S" (any case). A directive is a token of at
// least three characters starting "/%"; its third character selects it: D field%value sets
// a detail field, O code(count) appends an order count times (empty code removes the
// order), R flag sets or clears the retouch flag. Other tokens are ignored.
//
// UI thread only; the document is the import dialog's.

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CTheDocument;
class QWidget;

namespace jvqImage {
class IImageFile;
}

/// One image added by an import, waiting to be matched.
struct IMPORTED_KEY
{
    QString imageId; // CObjectID text of the new image
    QString key;     // subject key read from EXIF; empty when none
    QStringList tokens;
};

/// The subject key and further tokens of an EXIF UserComment (tag 37510): tokens are
/// separated by runs of ",", ";" and "&"; the first is the key.
void ParseUserCommentKeys(const QString &text, QString &key, QStringList &tokens);
/// The "Auxiliary" entry of an EXIF ImageDescription (tag 270, "name=value;..."): the first
/// comma-separated piece, cut at a trailing "(...)", replaces the key; every further piece,
/// an empty one included, is appended to the tokens.
void ParseImageDescriptionKeys(const QString &text, QString &key, QStringList &tokens);
/// Both tags of the file last opened in the object, UserComment first. Nothing is read when
/// the object has no EXIF interface or the file no such tags. Runs on the import worker.
void ReadImportExifKeys(const std::shared_ptr<jvqImage::IImageFile> &file, QString &key, QStringList &tokens);

/// The "Details From Images" choices of the subject data exchange: which subject fields get
/// the image number, the image's name and its file name when subjects are made for images.
struct DetailsFromImagesSettings
{
    bool UseImageNo = false;
    QString ImageNoField;
    bool UseImageTag = false;
    QString ImageTagField;
    bool UseImageFilename = false;
    QString ImageFilenameField;
};

/// Where the matching reads the "Details From Images" choices when it makes subjects (the
/// program's are the subject data exchange's); an empty one makes subjects with no fields
/// filled.
using DetailsFromImagesSource = std::function<DetailsFromImagesSettings()>;

/// The import dialog's list of imported images and its key-to-subject cache.
class CImportMatching
{
public:
    CImportMatching(CTheDocument &document, DetailsFromImagesSource detailsFromImages);

    /// Empties the list and the cache; called when an import starts.
    void Clear();
    /// Records one image added by the running import.
    void AddImportedKey(const QString &imageId, const QString &key, const QStringList &tokens);
    const std::vector<IMPORTED_KEY> &ImportedKeys() const { return m_keys; }

    /// The whole post-import step, bracketed by the image, subject and match multiple
    /// begin/end events; the window (may be null) is disabled meanwhile. An error of a
    /// document operation is shown and ends the step; the brackets are closed and the window
    /// enabled on every exit.
    void RunPostImport(QWidget *window);
    /// Matching by key; handled entries leave the list.
    void MatchImportedImages();
    /// One new subject per remaining image that still exists; the entries stay.
    void CreateSubjectsForImages();

private:
    void ApplyToken(const QString &subjectId, const QString &token);

    CTheDocument &m_document;
    DetailsFromImagesSource m_detailsFromImages;
    std::vector<IMPORTED_KEY> m_keys;
    std::map<QString, QString> m_subjectOfKey; // key (case counts) -> subject made here
};
