#pragma once
// The two mask dialogs, each a modal run over imaging-engine bitmaps with a colour-managed
// preview:
//
// "Set Mask" (CImageMaskDlg) chooses and turns a mask bitmap: load a file, none, rotate a
// quarter either way, mirror. It works on a copy; the caller's mask is never changed, and
// the caller takes GetMask after IDOK. A "&Load" that fails (a file the engine cannot read,
// a truncated file, a mask that cannot be prepared) is reported and keeps the mask, the
// preview and the buttons as they were: the new bitmap becomes the working mask only once
// it has loaded and been prepared.
//
// "Set Bitmap Mask" (CBitmapMaskDlg) makes a bitmap transparent, by a key colour clicked on
// its preview or by a mask chosen through "Set Mask". It shows the result on a working copy;
// only OK changes the caller's bitmap, by the last action taken.
//
// UI thread only.

#include "controls/OwnerCtl.h"

#include <QByteArray>
#include <QDialog>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>

class QPushButton;
class IImageMaskDlg;
namespace jvqImage {
class IBitmap;
}

/// The number of palette entries of a packed device-independent bitmap whose header starts
/// at `header` (a BITMAPINFOHEADER of `size` bytes or more): the used-colour count when it
/// is not 0, else 2, 16 or 256 for 1, 4 or 8 bits a pixel, else 0. A short header gives 0.
int DibNumColors(const std::uint8_t *header, std::size_t size);

/// The folder "&Load" starts in and remembers (the program's is the image masks folder of the
/// search paths), handed to each dialog that opens "Set Mask"; without it the folder lives as
/// long as the dialog.
struct MASK_FOLDER_ACCESS
{
    std::function<QString()> get;
    std::function<void(const QString &)> set;
};

class CImageMaskDlg : public QDialog, public COwnerCtlOwner
{
public:
    enum : int {
        IDD = 642,
        IDC_PREVIEW = 3242,
        IDC_LOAD = 3243,
        IDC_ROTATE_CW = 3244,
        IDC_ROTATE_CCW = 3245,
        IDC_FLIP_X = 3246,
        IDC_FLIP_Y = 3247,
        IDC_NONE = 3248,
    };

    /// With a mask, the dialog works on a copy of it. Failing to make the copy raises
    /// ComError.
    explicit CImageMaskDlg(const std::shared_ptr<jvqImage::IBitmap> &mask, MASK_FOLDER_ACCESS folder = {},
                           QWidget *parent = nullptr);
    ~CImageMaskDlg() override;

    /// IDOK or IDCANCEL.
    int DoModal();
    /// The working mask (shared), null when the dialog ended with no mask.
    std::shared_ptr<jvqImage::IBitmap> GetMask() const { return m_mask; }

    /// Where the mask is drawn inside a preview client rectangle; empty without a mask.
    QRect PreviewRect(const QRect &client) const;
    COwnerCtl *Preview() const { return m_preview; }
    QPushButton *Button(int id) const;

    void Paint(COwnerCtl *ctl, QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override;

    // The buttons' handlers.
    void OnLoad();
    void OnNone();
    void OnRotate(float turns);
    void OnFlip(bool x);

private:
    void UpdateButtons();
    void Changed();

    COwnerCtl *m_preview = nullptr;
    std::shared_ptr<jvqImage::IBitmap> m_mask;
    MASK_FOLDER_ACCESS m_folder;
    /// The folder without access to one.
    QString m_ownFolder;
};

class CBitmapMaskDlg : public QDialog, public COwnerCtlOwner
{
public:
    enum : int {
        IDD = 615,
        IDC_PREVIEW = 3135,
        IDC_RESET = 3136,
        IDC_FROM_FILE = 3249,
    };
    enum Action { ActionNone = 0, ActionKeyColour = 1, ActionMaskFromFile = 2, ActionReset = 3 };

    /// Keeps the caller's bitmap (may be null: DoModal then ends at once with IDCANCEL) and
    /// prepares the working copy and the preview's pixels. "From file" opens "Set Mask" on
    /// the mask folder.
    explicit CBitmapMaskDlg(const std::shared_ptr<jvqImage::IBitmap> &bitmap, MASK_FOLDER_ACCESS maskFolder = {},
                            QWidget *parent = nullptr);
    ~CBitmapMaskDlg() override;

    /// IDOK after OK has changed the caller's bitmap by the last action; IDCANCEL after
    /// Cancel, and at once when there is no usable bitmap.
    int DoModal();
    /// False when there is no bitmap or the working copy or preview could not be made.
    bool IsUsable() const { return m_working != nullptr; }

    int LastAction() const { return m_action; }
    /// The key colour picked last (0x00BBGGRR).
    std::uint32_t KeyColour() const { return m_key; }
    const std::shared_ptr<jvqImage::IBitmap> &WorkingCopy() const { return m_working; }
    const std::shared_ptr<jvqImage::IBitmap> &ChosenMask() const { return m_chosenMask; }

    QRect PreviewRect(const QRect &client) const;
    COwnerCtl *Preview() const { return m_preview; }
    QPushButton *Button(int id) const;

    void Paint(COwnerCtl *ctl, QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override;
    void LButtonDown(COwnerCtl *ctl, unsigned flags, int x, int y) override;
    void MouseMove(COwnerCtl *, unsigned, int, int) override {}

    void OnReset();
    void OnFromFile();
    void accept() override;

private:
    bool Prepare();

    COwnerCtl *m_preview = nullptr;
    std::shared_ptr<jvqImage::IBitmap> m_bitmap;
    std::shared_ptr<jvqImage::IBitmap> m_working;
    std::shared_ptr<jvqImage::IBitmap> m_chosenMask;
    // The caller's bitmap at the preview rectangle's size, a packed 24-bit DIB.
    QByteArray m_previewBits;
    int m_action = ActionNone;
    std::uint32_t m_key = 0;
    MASK_FOLDER_ACCESS m_maskFolder;
};

/// "Set Mask" on the mask folder, as the graphic dialog's "Mask file ..." reaches it.
std::shared_ptr<IImageMaskDlg> MakeImageMaskDialog(MASK_FOLDER_ACCESS folder);
