#pragma once
// Editing images in the operator's own image editor (the option "EditImageEXE"). A CEditImage
// collects the files to hand over (the operator's own files, or the job's bitmaps written to
// private temporary TIFF files), starts the editor once with all of them, waits in a modeless
// dialog until the operator presses Continue, and then says which files the editor changed.
// It lives for one editing pass; its temporary files and their folder go with it.
//
// UI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ctime>
#include <memory>
#include <vector>

class CTheDocument;
struct ID_LIST;
namespace jvqImage {
class IBitmap;
}

/// What a file looked like at one moment; a file that could not be read has valid false.
struct EDIT_FILE_STATUS {
    bool valid = false;
    // Nanosecond resolution: an editor that saves within the same second is still seen.
    timespec modified{};
    long long size = 0;
};

class CEditImage
{
public:
    /// Dialog 680: waits for the operator, who presses Continue (or Esc) once the editor has
    /// saved. Neither closes the dialog; the waiting flag is cleared and the pass goes on.
    class CWaitDlg : public QDialog
    {
    public:
        enum : int { IDD = 680 };
        explicit CWaitDlg(QWidget *parent = nullptr);
        void accept() override;
        void reject() override;
        bool waiting = true;
    };

    struct ITEM {
        bool temporary = false;
        QString path;
        EDIT_FILE_STATUS before;
        EDIT_FILE_STATUS after;
    };

    /// program: the editor to start; empty means none is set.
    explicit CEditImage(const QString &program);
    ~CEditImage();
    CEditImage(const CEditImage &) = delete;
    CEditImage &operator=(const CEditImage &) = delete;

    /// Hands over an existing file of the operator's, edited in place.
    void AddFile(const QString &path);
    /// Writes the bitmap to a new TIFF file of this pass's own and hands that over. The file is
    /// made exclusively, readable by the user alone, in a folder of its own; a file that cannot
    /// be made throws E_CANNOT_CREATE_FILE.
    void AddBitmap(const std::shared_ptr<jvqImage::IBitmap> &bitmap);
    /// Starts the editor with every file, waits for Continue and takes the files' statuses;
    /// false (after an error box) when the editor could not be started.
    bool Run(QWidget *parent);
    /// The item's file as a new bitmap when the editor changed it; null when unchanged or when
    /// the changed file does not load.
    std::shared_ptr<jvqImage::IBitmap> GetChangedBitmap(std::size_t index);

    const std::vector<ITEM> &Items() const { return m_items; }
    /// The folder that holds this pass's temporary files; empty until the first AddBitmap.
    QString TemporaryFolder() const;

private:
    QString m_program;
    std::vector<ITEM> m_items;
    std::unique_ptr<QTemporaryDir> m_folder;
};

/// True when an external image editor is set (the option "EditImageEXE").
bool HasImageEditor(CTheDocument &doc);
/// One editing pass over the job's images in the external editor: a preview-only image's own
/// file is edited in place, a stored one goes out as a temporary TIFF; the changed ones are
/// taken back as the images' bitmaps. A preview-only image whose file cannot be found shows a
/// warning and starts nothing.
void EditImages(CTheDocument &doc, const ID_LIST &ids);
void EditImage(CTheDocument &doc, const QString &id);

/// The file's status now.
EDIT_FILE_STATUS GetEditFileStatus(const QString &path);

/// Starts the program with the arguments, each passed as it is (no shell reads them), in the
/// folder given, or else the program's own folder. On failure shows "Application: %s\nError:
/// %s" with the program and the reason and answers false.
bool StartEditorProcess(const QString &program, const QStringList &arguments, const QString &folder);
