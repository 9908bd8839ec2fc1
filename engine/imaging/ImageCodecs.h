#pragma once
// Reading and writing picture files. JPEG goes through libjpeg-turbo (reduced-scale decode),
// BMP through our own DIB reader, PNG, TIFF and TGA reads through Qt's image plugins, and
// TGA, PCX and PICT writes through our own small writers. Every read is bounded by a pixel
// limit and is all-or-nothing: damaged data gives an error, never a partly decoded picture.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <vector>

namespace jvqImage {

// Save and format codes of the bitmap and image-file objects.
enum FormatCode : int {
    FormatUnknown = 0,
    FormatPcx = 1,
    FormatTiff = 3,
    FormatTga = 4,
    FormatBmp = 6,
    FormatJpeg = 10,
    FormatPict = 56,
    FormatPng = 75,
    FormatCmykTiff = 85, // separated TIFF, 4 x 8 bits; at 8 bits FormatTiff of the grey picture
};

// Who names a file by its format code. The writers name fewer formats than the engine writes.
enum class ExtensionUse : int {
    File,       // the engine's own: "tif" for 3 and 85, "tga" for 4, "bmp" for 6, "jpg" for 10,
                // "pct" for 56, "png" for 75; empty for any other code
    HotFolder,  // the hot folder's files: TIFF, TGA, BMP, JPEG and PNG by name, "jpg" for any other code
    PrintSetup, // the print setup's extension field: TIFF, TGA, BMP, JPEG and PNG; empty for any other
    Export,     // the export types' files: every code the engine names but TGA; empty for any other
};

// The extension of a picture file written in a format code, without the dot, as `use` names it.
QString FormatFileExtension(int format, ExtensionUse use = ExtensionUse::File);

// The pixel limit every decode honours (whole picture, in pixels). A process-wide setting
// because Qt's own allocation limit, which we keep in step with it, is one too.
qint64 MaxPixels();
void SetMaxPixels(qint64 pixels);
constexpr qint64 DefaultMaxPixels = 400LL * 1000 * 1000;

// Transparency kinds a file can carry.
enum TransparencyKind : int { TransparencyNone = 0, TransparencyColor = 2, TransparencyMask = 3 };

struct DecodedPicture {
    QImage image;           // RGB888, Grayscale8 or Indexed8
    int kind = TransparencyNone;
    QRgb color = 0;         // kind 2: the transparent colour
    QImage mask;            // kind 3: Grayscale8, 255 shows
    QByteArray jpegSource;  // the file's bytes when it is a JPEG decoded whole
    int format = FormatUnknown;
};

// Done so far and total, reported as decoding goes on; may be empty.
using ProgressFn = std::function<void(int done, int total)>;

// Format by the first bytes (and the file name for TGA, which has no signature).
int DetectFormat(const QByteArray &head, const QString &fileName = QString());

// Decodes file bytes. page: which page of a multi-page file (-1: the largest);
// denominator: JPEG DCT scale 1, 2, 4 or 8 (other formats decode whole).
bool DecodePicture(const QByteArray &bytes, const QString &fileName, int page, int denominator,
                   DecodedPicture &out, QString *error = nullptr, const ProgressFn &progress = {});

// Why a decode of a file in a format code failed, in a sentence for the operator: detail is
// the reason DecodePicture gave.
QString PictureFailureText(int format, const QString &detail);

// Sizes of the pages of a file (one entry for single-picture files); empty when unreadable.
QList<QSize> PictureSizes(const QByteArray &bytes, const QString &fileName);

struct EncodeRequest {
    QImage image;
    int kind = TransparencyNone;
    QRgb color = 0;
    QImage mask;
    int format = FormatJpeg;
    int bits = 24;   // 24, 8 or 0 (as held)
    int quality = 75;
};

// The file bytes for a save code; empty with a reason for codes we do not write.
QByteArray EncodePicture(const EncodeRequest &request, QString *error = nullptr);

// JPEG quality for a save option: 0 → 75, 1 → 50, 2 → 90, 3 → 100, 4..100 itself.
int JpegQualityForOption(int option);

class FileSyncBatch;

// Writes the bytes to a temporary file beside path and renames it over path only after a
// complete write, so a failed save leaves the old file as it was. The bytes are forced to the
// disk before the rename; with a batch they are not, and the file is added to the batch,
// whose Finish makes it durable with the run's other files.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         FileSyncBatch *batch = nullptr);

// The files of one run (an export) forced to the disk together at its end instead of one by
// one as each is written: a sync per file costs milliseconds each, while one pass at the end
// finds most of the data already written back. Until Finish, a crash may lose files of the
// run; a file written through WriteFileAtomically is still whole or absent under its name.
// One thread at a time.
class FileSyncBatch
{
public:
    // A file written (or closed) without a sync of its own.
    void Add(const QString &path);
    // Forces every file added, then each folder holding one and the folders between it and
    // root (root included; none above the holding folders when root is empty), to the disk,
    // each once. False with the first failure ("<path>: <system text>") in error; every
    // file is tried even so. Empties the batch.
    bool Finish(const QString &root = QString(), QString *error = nullptr);
    bool IsEmpty() const { return m_files.empty(); }

private:
    std::vector<QString> m_files;
};

// While alive, the bitmap saves (IBitmap::SaveFile) made on this thread go into batch
// instead of forcing each file to the disk.
class ScopedSaveBatch
{
public:
    explicit ScopedSaveBatch(FileSyncBatch &batch);
    ~ScopedSaveBatch();
    ScopedSaveBatch(const ScopedSaveBatch &) = delete;
    ScopedSaveBatch &operator=(const ScopedSaveBatch &) = delete;
    // The batch of this thread's saves; null outside a scope.
    static FileSyncBatch *Current();

private:
    FileSyncBatch *m_previous;
};

// The call that forces an open file (folder false: its data, as fdatasync) or folder (as
// fsync) to the disk; 0 or -1 with errno, as those. Tests put theirs in to count or fail
// them; null puts the system's back. Returns the call it replaces.
using FileSyncCall = int (*)(int fd, bool folder);
FileSyncCall InstallFileSyncCall(FileSyncCall call);

} // namespace jvqImage
