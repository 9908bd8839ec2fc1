#pragma once
// The built-in bitmap-dump component "Hot folder": every printed page becomes a file in one
// folder that a lab's software watches. A file is named after the page's file title with
// the format's extension; it never leaves the folder and never replaces a file there (a
// taken name gets " (2)", " (3)", ...). Files are written under hidden temporary names and
// take their real names only when the job ends with commit, so a watcher never sees half a
// job; a job ended without commit, or a file reported as not written, leaves nothing.
//
// Settings (property bag): folder, format (the engine's format code), dpi, quality, medium
// (roll width in inches, 0 for none), colour profile and sharpening. UI thread only.

#include "engine/components/BitmapDump.h"
#include "engine/imaging/ImageCodecs.h"

#include <QString>

#include <vector>

namespace components {

/// Our class id of the hot folder component.
inline constexpr CLSID CLSID_HotFolderDump{0x6F3C2A91, 0x4B7E, 0x4D25, {0x9A, 0x1C, 0x3E, 0x8B, 0x5D, 0x7F, 0x2C, 0x64}};

class HotFolderDump : public IBitmapDump,
                      public IBitmapDumpSettings,
                      public IBitmapDumpMedia,
                      public IBitmapDumpErrorInfo,
                      public IPersistPropertyBag
{
public:
    struct Properties
    {
        QString folder;
        int format = jvqImage::FormatJpeg;
        int dpi = 300;
        int quality = 90;
        double medium = 0; // roll width in inches; 0: no roll
        QString profile;
        bool sharpen = false;
        int kernel = 3;
        int strength = 100;

        bool operator==(const Properties &) const = default;
    };

    HotFolderDump() = default;
    ~HotFolderDump() override;

    Properties &Props() { return m_props; }

    // IBitmapDump
    HRESULT GetOutputFormat(BITMAPDUMP_OUTPUT_FORMAT *format) override;
    HRESULT StartJob(const QString &applicationTitle, const QString &jobTitle) override;
    HRESULT StartPage(const QString &pageName, int pieces) override;
    HRESULT OutputFile(const QString &pageName, const QString &fileTitle, const QString &pageName2, float width,
                       float height, int copies, QString *path) override;
    HRESULT FileDone(const QString &path, int ok) override;
    HRESULT EndPage(int ok) override;
    HRESULT EndJob(int commit) override;
    // IBitmapDumpErrorInfo
    QString GetErrorDescription() override { return m_error; }
    // IBitmapDumpMedia: a roll of the medium's width limiting the bitmap's width.
    HRESULT GetMedia(BITMAPDUMP_MEDIA *media) override;
    // IBitmapDumpSettings
    HRESULT Setup(QWidget *parent) override;
    HRESULT GetColorProfile(QString *profile) override;
    HRESULT SetColorProfile(const QString &profile) override;
    HRESULT GetFormatSettings(Variant *settings) override;
    HRESULT GetSharpening(std::int16_t *on, std::int16_t *kernel, std::int16_t *strength) override;
    // IPersistPropertyBag
    HRESULT GetClassID(CLSID *clsid) override;
    HRESULT Load(IPropertyBag *bag, IErrorLog *errorLog) override;
    HRESULT Save(IPropertyBag *bag, bool clearDirty, bool saveAllProperties) override;

private:
    struct PendingFile
    {
        QString temp;  // the hidden name the file is written under
        QString final; // the name it takes on commit
        bool done = false;
    };
    HRESULT Fail(HRESULT hr, const QString &description);
    bool NameTaken(const QString &path) const;
    void DropPending();

    Properties m_props;
    QString m_jobFolder;
    std::vector<PendingFile> m_pending;
    QString m_error;
};

/// Adds the hot folder to the program's components, in the bitmap-dump category.
void RegisterHotFolderComponent();

} // namespace components
