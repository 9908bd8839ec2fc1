#pragma once
// Every dialog the designer's frame and view open goes through one interface, handed to the
// frame, the view and the page tweak when they are built, so the program runs the real dialogs
// and tests answer with doubles. CDesignerRealDialogs runs every dialog of this library and
// answers the two mask dialogs (they belong to the Images screen) as cancelled; the program
// hands in ProgramDesignerDialogs (app/ProgramServices.cpp), which adds the mask dialogs.
//
// UI thread only.

#include "design/CutMarks.h"
#include "design/DesignSizes.h"
#include "common/geometry/JvqFrame.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDesignEffects;
class CDesignTemplate;
class QWidget;

namespace components {
class BarcodeObject;
}
namespace jvqImage {
class CurvedTextObject;
class FillObject;
class IBitmap;
class IDesignAttribute;
class IFrameObject;
class TextObject;
} // namespace jvqImage

/// One "based on" choice of the object usage dialog with its conditions.
struct DESIGN_USAGE_CHOICE {
    QString basedOn;
    QStringList conditions;
};

class IDesignerDialogs
{
public:
    virtual ~IDesignerDialogs() = default;

    /// The new-template dialog: the chosen kind, or -1 when cancelled.
    virtual int ChooseTemplateKind(QWidget *parent) = 0;
    virtual bool CanChooseTemplateKind() const { return true; }

    // The object dialogs; each edits the object it is given and answers true on OK.
    virtual bool EditText(const std::shared_ptr<jvqImage::TextObject> &text, std::uint32_t restrictions, QWidget *parent) = 0;
    virtual bool EditCurvedText(const std::shared_ptr<jvqImage::CurvedTextObject> &text, std::uint32_t restrictions,
                                QWidget *parent) = 0;
    virtual bool EditBarcode(const std::shared_ptr<components::BarcodeObject> &barcode, QWidget *parent) = 0;
    virtual bool EditLabeledHolder(const std::shared_ptr<jvqImage::IDesignAttribute> &holder, QWidget *parent) = 0;
    virtual bool EditBlocksArea(const std::shared_ptr<jvqImage::IFrameObject> &area, QWidget *parent) = 0;
    virtual bool EditFill(const std::shared_ptr<jvqImage::FillObject> &fill, QWidget *parent) = 0;

    /// "Set Bitmap Mask": edits the bitmap's key colour in place.
    virtual bool EditBitmapMask(const std::shared_ptr<jvqImage::IBitmap> &bitmap, QWidget *parent) = 0;
    /// The image mask dialog edits a copy; on OK `result` holds the new mask.
    virtual bool EditImageMask(const std::shared_ptr<jvqImage::IBitmap> &mask, std::shared_ptr<jvqImage::IBitmap> &result,
                               QWidget *parent) = 0;
    /// The effects dialog on the model; `preview` is called whenever the model changed.
    virtual bool EditEffects(CDesignEffects &model, QWidget *parent, std::function<void()> preview) = 0;

    /// The graphic file to open (the filter is in the MFC form), empty when cancelled.
    virtual QString AskGraphicFile(const QString &filter, const QString &folder, QWidget *parent) = 0;

    virtual bool EditCutMarks(CUTMARKS &marks, QWidget *parent) = 0;
    virtual bool EditTemplateProperties(CDesignTemplate &design, QWidget *parent) = 0;
    virtual bool EditDesignerOptions(QWidget *parent) = 0;

    /// The object usage dialog: indices -1 for none.
    virtual bool EditObjectUsage(const std::vector<DESIGN_USAGE_CHOICE> &choices, int &basedOn, int &condition,
                                 bool &watermark, QWidget *parent) = 0;
    virtual bool CanEditObjectUsage() const { return true; }
    /// The extra sizes dialog on a copy of the sizes; true unless cancelled.
    virtual bool EditExtraSizes(const jvqImage::TJvqSize &size, EXTRA_SIZES &sizes, QWidget *parent) = 0;
    virtual bool CanEditExtraSizes() const { return true; }
};

/// The dialogs of this library, run modally. The mask dialogs belong to the Images screen:
/// this class answers "cancelled" for them, and the program's own dialogs run them.
class CDesignerRealDialogs : public IDesignerDialogs
{
public:
    int ChooseTemplateKind(QWidget *parent) override;
    bool EditText(const std::shared_ptr<jvqImage::TextObject> &text, std::uint32_t restrictions, QWidget *parent) override;
    bool EditCurvedText(const std::shared_ptr<jvqImage::CurvedTextObject> &text, std::uint32_t restrictions,
                        QWidget *parent) override;
    bool EditBarcode(const std::shared_ptr<components::BarcodeObject> &barcode, QWidget *parent) override;
    bool EditLabeledHolder(const std::shared_ptr<jvqImage::IDesignAttribute> &holder, QWidget *parent) override;
    bool EditBlocksArea(const std::shared_ptr<jvqImage::IFrameObject> &area, QWidget *parent) override;
    bool EditFill(const std::shared_ptr<jvqImage::FillObject> &fill, QWidget *parent) override;
    bool EditBitmapMask(const std::shared_ptr<jvqImage::IBitmap> &bitmap, QWidget *parent) override;
    bool EditImageMask(const std::shared_ptr<jvqImage::IBitmap> &mask, std::shared_ptr<jvqImage::IBitmap> &result,
                       QWidget *parent) override;
    bool EditEffects(CDesignEffects &model, QWidget *parent, std::function<void()> preview) override;
    QString AskGraphicFile(const QString &filter, const QString &folder, QWidget *parent) override;
    bool EditCutMarks(CUTMARKS &marks, QWidget *parent) override;
    bool EditTemplateProperties(CDesignTemplate &design, QWidget *parent) override;
    bool EditDesignerOptions(QWidget *parent) override;
    bool EditObjectUsage(const std::vector<DESIGN_USAGE_CHOICE> &choices, int &basedOn, int &condition, bool &watermark,
                         QWidget *parent) override;
    bool EditExtraSizes(const jvqImage::TJvqSize &size, EXTRA_SIZES &sizes, QWidget *parent) override;
};
