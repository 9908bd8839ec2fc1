#pragma once
// Export types and their writers. An export type (CExportType) is what the user picks on the
// wizard's first page: it answers which pages and image options apply and makes the writer
// (CExportTo) that the export run drives over the chosen subjects. Types are made from the
// definition files by the type catalogue and held by shared pointers; a writer is owned by
// the caller of CreateExportTo for one run. UI thread only.

#include "common/Sharpen.h"
#include "document/ItemsSet.h"
#include "platform/com/Variant.h"

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

class CExport;
class CExportTo;
class IItemsSortComparer;
struct CROPSCALE;
namespace jvqImage {
class IBitmap;
class IBitmapEvents;
class FileSyncBatch;
} // namespace jvqImage

using ExportBitmapPtr = std::shared_ptr<jvqImage::IBitmap>;

/// What a writer's ExportItem writes as the file of a picture without mask or background at
/// a crop: made on a worker thread from a picture of its own (any thread); empty bytes when
/// it makes none, and the writer then makes the file at its turn. Engine failures may raise.
using ExportPictureFileMaker = std::function<QByteArray(const ExportBitmapPtr &bitmap, const CROPSCALE &crop)>;

/// An export type; the answers of the base are those of a type that asks for nothing.
class CExportType
{
public:
    virtual ~CExportType() = default;
    virtual QString GetName() const = 0;
    /// The name/id page offers the id field.
    virtual bool UsesSubjectId() const { return true; }
    virtual bool NeedsLabInfo() const { return false; }
    virtual bool NeedsGrouping() const { return false; }
    virtual bool NeedsSchoolFields() const { return false; }
    virtual bool AllowsBlackAndWhite() const { return false; }
    /// Black and white fixed by the definition.
    virtual bool IsBlackAndWhite() const { return false; }
    virtual bool AllowsLarger() const { return false; }
    virtual bool AllowsDosNames() const { return false; }
    /// The images choice (primary only, with poses, all) applies.
    virtual bool AllowsPoseImages() const { return false; }
    /// A new writer for the run; the caller owns it. Out of memory throws.
    virtual std::unique_ptr<CExportTo> CreateExportTo(CExport &run) const = 0;
};

/// The writer of one export run. The run calls Begin, GetItemsSet, GetSort, then per subject
/// IncludesSubjectsWithoutImages, ExportsPoseImages and ExportItem for each image (or once
/// with no bitmap), then End, and destroys it.
class CExportTo
{
public:
    explicit CExportTo(CExport &run) : m_export(&run) {}
    virtual ~CExportTo() = default;
    CExportTo(const CExportTo &) = delete;
    CExportTo &operator=(const CExportTo &) = delete;

    /// Prepares folders and files; false stops the run before any subject (the writer has
    /// told the user why).
    virtual bool Begin();
    /// completed is false when the run was aborted.
    virtual void End(bool completed);
    virtual void GetSort(CItemsSort &sort) const;
    /// The comparer of GetSort's keys of type KeyOwn and above, owned by the writer; null
    /// when the order has none.
    virtual IItemsSortComparer *GetSortComparer() { return nullptr; }
    virtual void GetItemsSet(CItemsSet &set) const;
    virtual bool ExportsPoseImages() const { return false; }
    virtual bool IncludesSubjectsWithoutImages() const { return false; }
    /// One subject with one image, or with none (null bitmap). False: the subject's other
    /// images are skipped.
    virtual bool ExportItem(const QString &item, const ExportBitmapPtr &bitmap, const ExportBitmapPtr &mask,
                            const ExportBitmapPtr &background, const CROPSCALE &crop, bool flag) = 0;
    /// The size ExportItem cuts and scales every picture to, so that the run may decode a
    /// picture only as large as that needs; empty when the writer keeps a picture's own size
    /// or sharpens it (sharpening works in pixels).
    virtual QSize PictureSize() const { return QSize(); }
    /// The maker of this run's picture files off the UI thread; empty when the writer makes
    /// them only in ExportItem. Asked once the run has begun; the settings it reads are those
    /// of the run.
    virtual ExportPictureFileMaker PictureFileMaker() const { return {}; }
    /// The bytes the maker made of bitmap at crop, for the next ExportItem: when that call
    /// gets the same bitmap and crop with no mask and no background, it writes these bytes as
    /// the picture's file instead of making them again. A null bitmap withdraws the offer.
    void OfferPictureFile(ExportBitmapPtr bitmap, const CROPSCALE &crop, QByteArray bytes);
    /// True once the user answered Abort to one of the writer's boxes (an image that cannot
    /// be written): the run stops after the subject in hand as if its own Abort was pressed.
    bool AbortRequested() const { return m_abortRequested; }
    /// The run's listener for the progress of each image file's save.
    void SetBitmapEvents(std::shared_ptr<jvqImage::IBitmapEvents> sink) { m_bitmapEvents = std::move(sink); }
    /// The run's batch of files to force to the disk at its end: the writer's files go into it
    /// instead of being forced one by one (null: each picture file is forced as it is saved).
    void SetFileSyncBatch(jvqImage::FileSyncBatch *batch) { m_syncBatch = batch; }
    /// The folder every file of the run lies below; empty when the writer has none.
    virtual QString OutputFolder() const { return QString(); }
    /// What the operator is told about the output once the run is over, one line each (a
    /// text file written in UTF-8, and why).
    const QStringList &Notes() const { return m_notes; }
    /// Why the last ExportItem that returned false failed, in words for the run's closing
    /// count ("the folder ... could not be made"); empty when the writer gave none. Taking
    /// it forgets it.
    QString TakeFailure() { return std::exchange(m_failure, QString()); }

protected:
    /// The offered bytes when ExportItem's picture is the offered one (see OfferPictureFile);
    /// else empty. Takes them either way.
    QByteArray TakePictureFile(const ExportBitmapPtr &bitmap, const ExportBitmapPtr &mask,
                               const ExportBitmapPtr &background, const CROPSCALE &crop);

    CExport *m_export;
    int m_counter = 0; // the last number given to an image file
    /// Image file names (without extension) met so far, compared ignoring case: names that
    /// differ only in case are one file on CD and FAT media.
    std::map<QString, int, bool (*)(const QString &, const QString &)> m_nameCounts{&NameLess};
    bool m_abortRequested = false;
    QStringList m_notes;
    QString m_failure; // see TakeFailure
    std::shared_ptr<jvqImage::IBitmapEvents> m_bitmapEvents;
    jvqImage::FileSyncBatch *m_syncBatch = nullptr;

private:
    struct OfferedFile;
    std::shared_ptr<OfferedFile> m_offered;
    static bool NameLess(const QString &a, const QString &b);
};

/// The base of the concrete writers: a type, the picture options and one text file with the
/// column writer shared by every writer.
class CTxtExportTo : public CExportTo
{
public:
    /// A text file whose write failures raise CMyException (the run reports it). Text goes
    /// in as Windows-1252 while every character fits, byte for byte what peers have always
    /// read; from the first character the code page lacks, the file is written again from
    /// its start in UTF-8 behind the byte-order mark, so no character is lost (the readers of
    /// lab files and of PSPA CDs take the mark).
    class CTxtFile
    {
    public:
        ~CTxtFile() { Close(); }
        /// Creates (replacing) the file; false with the system's text in error.
        bool Create(const QString &path, QString *error = nullptr);
        bool IsOpen() const { return m_file.isOpen(); }
        void Write(const QByteArray &bytes);
        void WriteText(const QString &text);
        void Close();
        QString FileName() const { return m_file.fileName(); }
        /// The file turned UTF-8; FirstMisfit is the value that made it.
        bool IsUtf8() const { return m_utf8; }
        /// The first value (a text between tabs and line ends) holding a character that
        /// Windows-1252 lacks, or the file's first value when StartsLikeMark; empty while the
        /// file is Windows-1252.
        QString FirstMisfit() const { return m_misfit; }
        /// The file turned UTF-8 because its Windows-1252 bytes would have begun with UTF-8's
        /// mark (its text begins "\u00ef\u00bb\u00bf"), which every reader takes for the mark.
        bool StartsLikeMark() const { return m_startsLikeMark; }

    private:
        QFile m_file;
        bool m_utf8 = false;
        bool m_startsLikeMark = false;
        QString m_written; // the text so far while the file may still turn UTF-8
        QString m_misfit;
    };

    CTxtExportTo(CExport &run, const CExportType &type) : CExportTo(run), m_type(&type) {}

    void GetItemsSet(CItemsSet &set) const override;

    /// The subject's line, or one line per order entry when splitOrders is set.
    bool WriteItemLines(CTxtFile &file, const QString &item, const QString &columns, const QString &imageName,
                        const QString &imageFolder, const QString &imageVolume, bool splitOrders);
    /// Expands the column template for the subject and writes it with CR LF.
    bool WriteItemLine(CTxtFile &file, const QString &item, const QString &columns, const QString &imageName,
                       const QString &imageFolder, const QString &imageVolume, const QString &order);

    /// The type's size when the writer does not sharpen; empty otherwise (see PictureSize).
    QSize UnsharpenedSize(int width, int height) const;
    QString OutputFolder() const override { return m_root; }

protected:
    /// The "Path" setting with a separator, then the cleaned export name with one (an empty
    /// name adds no level). Also remembers the "Path" setting as the folder that nothing
    /// may leave.
    QString ExportFolderPath();
    /// Makes every missing folder of the path, which must lie inside the export path (or be
    /// it); otherwise "Unable to create directory ..." is shown and false returned.
    bool MakeFolder(const QString &path);
    /// Creates the text file inside the export path; failure shows the system's text.
    bool CreateTextFile(CTxtFile &file, const QString &path);
    /// Closes the text file; one that turned UTF-8 is named in the run's notes, with the
    /// value that made it.
    void CloseTextFile(CTxtFile &file);
    /// Saves the picture inside the export path. A failure asks Abort, Retry or Ignore:
    /// Retry saves again, Ignore gives false, Abort also sets AbortRequested.
    bool SaveImage(const QString &path, const ExportBitmapPtr &image, int format, int bits, int dpi);
    /// Writes a picture's file made ahead (PictureFileMaker) as SaveImage saves one, with the
    /// same question on failure.
    bool SaveImageBytes(const QString &path, const QByteArray &bytes);
    /// Runs save for the file at path inside the export path; a failure asks Abort, Retry
    /// or Ignore as SaveImage says.
    bool SaveAskingAgain(const QString &path, const std::function<bool()> &save);

    const CExportType *m_type;
    Variant m_imageSettings;              // empty: none
    SharpenValues m_sharpen{0, 3, 100};   // off
    QString m_root;                       // the export path; every file lies below it
    QString m_imagesFolder;               // absolute, ending in a separator
    CTxtFile m_file;
};

/// A lab type from an "Export" definition: one image per subject in its images folder and
/// one text file with a line per subject.
class STANDARD : public CExportType
{
public:
    STANDARD(const QString &name, int width, int height, int dpi, int format, int bits, int reference,
             const QString &columns, const QString &imagesFolder, const QString &textFilePath, bool usesGroup);

    QString GetName() const override { return m_name; }
    bool NeedsGrouping() const override { return m_usesGroup; }
    std::unique_ptr<CExportTo> CreateExportTo(CExport &run) const override;
    /// One text line per order entry.
    virtual bool SplitsOrders() const { return false; }

    class EXPORT_TO;

    QString m_name;
    int m_width;
    int m_height;
    int m_dpi;
    int m_format;
    int m_bits;
    int m_reference; // 1: image files named by the id field; else numbered
    QString m_columns;
    QString m_imagesFolder; // relative to the export folder; no trailing separator
    QString m_textFilePath; // relative to the export folder
    bool m_usesGroup;
};

/// The variant of the standard type that keeps subjects without images and writes a line
/// per order entry.
class MSP : public STANDARD
{
public:
    using STANDARD::STANDARD;
    std::unique_ptr<CExportTo> CreateExportTo(CExport &run) const override;
    bool SplitsOrders() const override { return true; }

    class EXPORT_TO;
};

/// A PSPA yearbook CD from an "Export-PSPA" definition: README.TXT, INDEX.TXT and a
/// sub-folder per group with its own index file.
class YEARBOOK : public CExportType
{
public:
    /// columns: the standard PSPA columns and the extra codes; extraNames: the extra
    /// fields' names with "^" between them; fieldCount: 10 and the number of extras;
    /// folder: the CD folder, no trailing separator.
    YEARBOOK(const QString &name, int width, int height, int dpi, int format, bool greyscale, int largeWidth,
             int largeHeight, int largeDpi, const QString &columns, const QString &extraNames, int fieldCount,
             bool hasId, const QString &folder);

    QString GetName() const override { return m_name; }
    bool UsesSubjectId() const override { return m_hasId; }
    bool NeedsLabInfo() const override { return true; }
    bool NeedsGrouping() const override { return true; }
    bool NeedsSchoolFields() const override { return true; }
    bool AllowsBlackAndWhite() const override { return true; }
    bool IsBlackAndWhite() const override { return m_greyscale; }
    bool AllowsLarger() const override;
    bool AllowsDosNames() const override { return true; }
    bool AllowsPoseImages() const override { return true; }
    std::unique_ptr<CExportTo> CreateExportTo(CExport &run) const override;

    class EXPORT_TO;

    QString m_name;
    int m_width;
    int m_height;
    int m_dpi;
    int m_format;
    bool m_greyscale;
    int m_largeWidth;
    int m_largeHeight;
    int m_largeDpi;
    QString m_columns;
    int m_firstStandardName = 0;
    QString m_extraNames;
    int m_fieldCount;
    bool m_hasId;
    QString m_folder;
    QString m_numbering = QStringLiteral("%.2d");
    bool m_groupIndexFiles = true;
};

/// A simple-photo CD: a sub-folder per id value, no group index files, one size.
class SIMPLEPHOTO : public YEARBOOK
{
public:
    SIMPLEPHOTO(const QString &name, int width, int height, int dpi, int format, const QString &columns,
                const QString &extraNames, int fieldCount, const QString &folder);

    bool AllowsBlackAndWhite() const override { return false; }
    bool IsBlackAndWhite() const override { return false; }
    bool AllowsLarger() const override { return false; }
    bool AllowsDosNames() const override { return false; }
    bool NeedsLabInfo() const override { return false; }
    bool NeedsGrouping() const override { return false; }
    bool NeedsSchoolFields() const override { return false; }
    std::unique_ptr<CExportTo> CreateExportTo(CExport &run) const override;

    class EXPORT_TO;
};
