#pragma once
// "Graphic value" (dialog 622): chooses the picture of a picture-type detail field: a bitmap
// or vector file, a transparent colour picked on the picture or a mask, external editing, or
// no picture at all. The details screens open it on the field's graphic as loaded for
// display, and after OK remove the graphic (IsEmptyChoice) or store GetGraphicImages and
// GetFilePath with JobGraphics::UpdateGraphic (design/JobGraphics.h).
//
// The file dialog, the mask dialog and the external editor are GRAPHIC_DLG_SERVICES, handed
// in by whoever opens the dialog (the program's are made with its services; tests hand in
// their own). UI thread only; modal.

#include "controls/OwnerCtl.h"
#include "document/JobServices.h"

#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
namespace jvqImage {
class IBitmap;
class VectorPicture;
}

/// The shell's picture file dialog: a title and the folder to start in; false when cancelled.
class IFileGraphicOpenDlg
{
public:
    virtual ~IFileGraphicOpenDlg() = default;
    virtual bool ChooseGraphicFile(QWidget *parent, const QString &title, const QString &folder, QString &path) = 0;
};

/// The image screens' mask dialog on the current mask (may be none); false when cancelled.
class IImageMaskDlg
{
public:
    virtual ~IImageMaskDlg() = default;
    virtual bool EditMask(QWidget *parent, const std::shared_ptr<jvqImage::IBitmap> &mask,
                          std::shared_ptr<jvqImage::IBitmap> &result) = 0;
};

/// One pass of the external editor over a file (when file is not empty) or else the bitmap;
/// the changed picture, or null when nothing changed or the editor did not run.
class IGraphicEditor
{
public:
    virtual ~IGraphicEditor() = default;
    virtual std::shared_ptr<jvqImage::IBitmap> Edit(QWidget *parent, const QString &file,
                                                    const std::shared_ptr<jvqImage::IBitmap> &bitmap) = 0;
    /// False while the editor cannot run (no program chosen); the dialog's Edit button is
    /// then disabled.
    virtual bool Available() const { return true; }
};

/// The operator's own image editor, the program named by program() at each use (the option
/// "EditImageEXE"); unavailable while that is empty.
std::shared_ptr<IGraphicEditor> MakeExternalGraphicEditor(std::function<QString()> program);

/// A missing file dialog is the standard one; without a mask dialog or an available editor,
/// "Mask file ..." and "Edit" stay disabled.
struct GRAPHIC_DLG_SERVICES
{
    std::shared_ptr<IFileGraphicOpenDlg> fileOpen;
    std::shared_ptr<IImageMaskDlg> mask;
    std::shared_ptr<IGraphicEditor> editor;
};

class CGraphicDlg : public QDialog, public COwnerCtlOwner
{
public:
    enum : int {
        IDD = 622,
        IDC_PREVIEW = 3157,
        IDC_NO_MASK = 3158,
        IDC_HINT = 3159,
        IDC_SELECT_FILE = 3160,
        IDC_EMPTY = 3161,
        IDC_EDIT = 3162,
        IDC_FILE_TEXT = 3163,
        IDC_MASK_FILE = 3252,
    };

    CGraphicDlg(const GRAPHIC_CACHE_ENTRY &graphic, const GRAPHIC_DLG_SERVICES &services, QWidget *parent = nullptr);
    ~CGraphicDlg() override;

    bool IsEmptyChoice() const { return m_mode == GraphicKindNone; }
    GRAPHIC_IMAGES GetGraphicImages() const;
    QString GetFilePath() const { return m_fileText; }

    // The state the buttons follow.
    int Mode() const { return m_mode; }
    std::int32_t TransparentColour() const { return m_colour; }
    const std::shared_ptr<jvqImage::IBitmap> &Bitmap() const { return m_bitmap; }
    const std::shared_ptr<jvqImage::IBitmap> &Mask() const { return m_mask; }
    const QString &FullPath() const { return m_fullPath; }
    bool IsChanged() const { return m_changed; }
    /// Where the picture is drawn in a preview client rectangle; empty in mode 0.
    QRect PictureRect(const QRect &client) const;

    void Paint(COwnerCtl *ctl, QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override;
    void LButtonDown(COwnerCtl *ctl, unsigned flags, int x, int y) override;
    void accept() override;

private:
    void Build();
    void UpdateButtons();
    void Changed();
    void OnSelectFile();
    void OnMaskFile();
    void OnNoMask();
    void OnEdit();
    void OnEmpty();

    GRAPHIC_DLG_SERVICES m_services;
    int m_mode = GraphicKindNone;
    std::shared_ptr<jvqImage::IBitmap> m_bitmap;
    std::int32_t m_colour = -1;
    std::shared_ptr<jvqImage::IBitmap> m_mask;
    std::shared_ptr<jvqImage::VectorPicture> m_object;
    QString m_fullPath;
    QString m_fileText;
    bool m_changed = false;
    // The bitmap at the picture rectangle's size, for picking colours; made on the first click.
    QImage m_previewPixels;

    QLabel *m_fileLabel = nullptr;
    QLabel *m_hint = nullptr;
    COwnerCtl *m_preview = nullptr;
    QPushButton *m_maskFile = nullptr;
    QPushButton *m_noMask = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_empty = nullptr;
    QPushButton *m_ok = nullptr;
};
