/*
 * Turns a designer request into one modal dialog run and reports how it closed. The usual path is
 * a dialog built on the stack, loaded with the caller's object, run with exec() and destroyed on
 * return, so nothing is kept between calls. Object editors pass the shared object into the dialog
 * and return only OK or cancel. Editors of plain values copy the dialog's values to the caller's
 * references after OK. The effects, options and file requests are passed on to other functions.
 */
#include "screens/designer/DesignerDialogs.h"

#include "design/Design.h"
#include "design/DesignDialogs.h"
#include "engine/components/Barcode.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/TextObject.h"
#include "platform/ui/DialogSeam.h"
#include "screens/designer/DesignEditTextDlg.h"
#include "screens/designer/DesignEffectsDlg.h"
#include "screens/designer/DesignObjectDlgs.h"
#include "screens/designer/DesignerSettings.h"
#include "screens/designer/ExtraSizesDlg.h"
#include "screens/designer/NewTemplateDlg.h"
#include "screens/designer/ObjectUsageDlg.h"

// The kind is read from the dialog after exec() has returned, while the dialog object is still
// alive. Any close other than OK gives -1, so callers must test for that before using the result
// as a kind.
int CDesignerRealDialogs::ChooseTemplateKind(QWidget *parent)
{
    CDesignNewDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return dialog.Kind();
}

// The object and its restrictions have to be set before exec(), because the dialog is constructed
// with a parent only. Curved text goes through the same dialog class by way of
// SetCurvedTextObject.
bool CDesignerRealDialogs::EditText(const std::shared_ptr<jvqImage::TextObject> &text, std::uint32_t restrictions,
                                    QWidget *parent)
{
    CDesignEditTextDlg dialog(parent);
    dialog.SetTextObject(text, restrictions);
    return dialog.exec() == QDialog::Accepted;
}

bool CDesignerRealDialogs::EditCurvedText(const std::shared_ptr<jvqImage::CurvedTextObject> &text,
                                          std::uint32_t restrictions, QWidget *parent)
{
    CDesignEditTextDlg dialog(parent);
    dialog.SetCurvedTextObject(text, restrictions);
    return dialog.exec() == QDialog::Accepted;
}

bool CDesignerRealDialogs::EditBarcode(const std::shared_ptr<components::BarcodeObject> &barcode, QWidget *parent)
{
    CDesignEditBarcodeDlg dialog(parent);
    dialog.SetBarcodeObject(barcode);
    return dialog.exec() == QDialog::Accepted;
}

bool CDesignerRealDialogs::EditLabeledHolder(const std::shared_ptr<jvqImage::IDesignAttribute> &holder, QWidget *parent)
{
    CDesignEditAttributeDlg dialog(parent);
    dialog.SetHolderObject(holder);
    return dialog.exec() == QDialog::Accepted;
}

bool CDesignerRealDialogs::EditBlocksArea(const std::shared_ptr<jvqImage::IFrameObject> &area, QWidget *parent)
{
    CDesignBlocksAreaDlg dialog(parent);
    dialog.SetAreaObject(area);
    return dialog.exec() == QDialog::Accepted;
}

bool CDesignerRealDialogs::EditFill(const std::shared_ptr<jvqImage::FillObject> &fill, QWidget *parent)
{
    CDesignEditFillDlg dialog(parent);
    dialog.SetFillObject(fill);
    return dialog.exec() == QDialog::Accepted;
}

// Returns false at once and leaves the bitmap untouched, which a caller cannot tell from a user
// pressing Cancel.
bool CDesignerRealDialogs::EditBitmapMask(const std::shared_ptr<jvqImage::IBitmap> &, QWidget *)
{
    return false;
}

// The result reference is not assigned here, so it still holds whatever the caller put in it.
bool CDesignerRealDialogs::EditImageMask(const std::shared_ptr<jvqImage::IBitmap> &, std::shared_ptr<jvqImage::IBitmap> &,
                                         QWidget *)
{
    return false;
}

bool CDesignerRealDialogs::EditEffects(CDesignEffects &model, QWidget *parent, std::function<void()> preview)
{
    return RunEffectsDialog(model, parent, std::move(preview));
}

// A cancelled dialog and an answer with no files both come back as an empty string, so callers
// need one test only. When there are several files the first is taken.
QString CDesignerRealDialogs::AskGraphicFile(const QString &filter, const QString &folder, QWidget *parent)
{
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::OpenFile;
    request.directory = folder;
    // The filter arrives in the MFC form and is converted here, before the request reaches the
    // file dialog.
    request.filter = ui::QtFileFilter(filter);
    request.confirmOverwrite = true;
    request.parent = parent;
    const auto answer = ui::CurrentDialogs().FileDialog(request);
    if (!answer || answer->files.isEmpty())
        return QString();
    return answer->files.front();
}

bool CDesignerRealDialogs::EditCutMarks(CUTMARKS &marks, QWidget *parent)
{
    CDesignCutMarksDlg dialog(marks, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's marks are assigned only after OK; the dialog is asked for them before it goes
    // out of scope.
    marks = dialog.Marks();
    return true;
}

bool CDesignerRealDialogs::EditTemplateProperties(CDesignTemplate &design, QWidget *parent)
{
    CDesignPropertiesDlg dialog(design, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool CDesignerRealDialogs::EditDesignerOptions(QWidget *parent)
{
    return RunDesignerOptionsDialog(parent);
}

// The three references supply the starting selection and receive the new one, all together and
// only after OK.
bool CDesignerRealDialogs::EditObjectUsage(const std::vector<DESIGN_USAGE_CHOICE> &choices, int &basedOn,
                                           int &condition, bool &watermark, QWidget *parent)
{
    IMAGE_USE_CHOICES list;
    // The choices are copied in their given order without skipping any, because basedOn and
    // condition are indices: with basedOn 1 the caller means choices[1], and the dialog's list
    // must agree.
    for (const DESIGN_USAGE_CHOICE &choice : choices) {
        IMAGE_USE_CHOICE entry;
        entry.basedOn = choice.basedOn;
        for (const QString &text : choice.conditions)
            entry.conditions.push_back(text);
        list.push_back(entry);
    }
    CImageUseDlg dialog(list, basedOn, condition, watermark, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    basedOn = dialog.BasedOn();
    condition = dialog.Condition();
    watermark = dialog.Watermark();
    return true;
}

// The dialog edits its own copy of the sizes, and the caller's list is replaced as a whole after
// OK.
bool CDesignerRealDialogs::EditExtraSizes(const jvqImage::TJvqSize &size, EXTRA_SIZES &sizes, QWidget *parent)
{
    CDesignExtraSizesDlg dialog(size, sizes, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    sizes = dialog.Sizes();
    return true;
}
