#pragma once
// Fixtures of the designer view and frame tests: a dialogs double that records each dialog
// and answers it, templates made in code at a known size, and a view shown offscreen at the
// size the canvas measures are given for (a 10 x 8 inch page at 50 pixels an inch, its
// top-left at (20, 20)).
#include "design/Design.h"
#include "design/DesignSizes.h"
#include "common/MyException.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/ImageParse.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/DialogUnits.h"
#include "screens/designer/DesignImageView.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/designer/DesignerSettings.h"
#include "shell/MenuResources.h"
#include "shell/PreTranslate.h"

#include <QKeyEvent>

#include <QApplication>
#include <QMouseEvent>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>

namespace designer_view_test {

/// Answers every dialog from its hook (OK when no hook is set) and writes down each one;
/// handed to the view or frame a test builds.
class FakeDesignerDialogs : public IDesignerDialogs
{
public:

    int ChooseTemplateKind(QWidget *) override
    {
        calls << "kind";
        return kind;
    }
    bool EditText(const std::shared_ptr<jvqImage::TextObject> &text, std::uint32_t restrictions, QWidget *) override
    {
        calls << QStringLiteral("text%1").arg(restrictions);
        lastText = text;
        return onText ? onText(text) : answer;
    }
    bool EditCurvedText(const std::shared_ptr<jvqImage::CurvedTextObject> &, std::uint32_t, QWidget *) override
    {
        calls << "curved";
        return answer;
    }
    bool EditBarcode(const std::shared_ptr<components::BarcodeObject> &, QWidget *) override
    {
        calls << "barcode";
        return answer;
    }
    bool EditLabeledHolder(const std::shared_ptr<jvqImage::IDesignAttribute> &, QWidget *) override
    {
        calls << "labeled";
        return answer;
    }
    bool EditBlocksArea(const std::shared_ptr<jvqImage::IFrameObject> &, QWidget *) override
    {
        calls << "area";
        return answer;
    }
    bool EditFill(const std::shared_ptr<jvqImage::FillObject> &fill, QWidget *) override
    {
        calls << "fill";
        return onFill ? onFill(fill) : answer;
    }
    bool EditBitmapMask(const std::shared_ptr<jvqImage::IBitmap> &, QWidget *) override
    {
        calls << "bitmapMask";
        return maskAnswer;
    }
    bool EditImageMask(const std::shared_ptr<jvqImage::IBitmap> &, std::shared_ptr<jvqImage::IBitmap> &result,
                       QWidget *) override
    {
        calls << "imageMask";
        result = newMask;
        return maskAnswer;
    }
    bool EditEffects(CDesignEffects &model, QWidget *, std::function<void()> preview) override
    {
        calls << "effects";
        return onEffects ? onEffects(model, preview) : answer;
    }
    QString AskGraphicFile(const QString &filter, const QString &folder, QWidget *) override
    {
        calls << "file";
        filters << filter;
        folders << folder;
        return graphicFile;
    }
    bool EditCutMarks(CUTMARKS &, QWidget *) override
    {
        calls << "cutMarks";
        return answer;
    }
    bool EditTemplateProperties(CDesignTemplate &, QWidget *) override
    {
        calls << "properties";
        return answer;
    }
    bool EditDesignerOptions(QWidget *) override
    {
        calls << "options";
        return answer;
    }
    bool EditObjectUsage(const std::vector<DESIGN_USAGE_CHOICE> &offered, int &basedOn, int &condition, bool &watermark,
                         QWidget *) override
    {
        calls << QStringLiteral("usage %1/%2 %3").arg(basedOn).arg(condition).arg(watermark ? 1 : 0);
        choices = offered;
        if (!answer)
            return false;
        basedOn = usageBasedOn;
        condition = usageCondition;
        watermark = usageWatermark;
        return true;
    }
    bool EditExtraSizes(const jvqImage::TJvqSize &, EXTRA_SIZES &, QWidget *) override
    {
        calls << "extraSizes";
        return answer;
    }
    bool CanEditObjectUsage() const override { return canEditObjectUsage; }
    bool CanEditExtraSizes() const override { return canEditExtraSizes; }

    QStringList calls;
    bool answer = true;
    bool maskAnswer = true;
    int kind = 5;
    QString graphicFile;
    QStringList filters, folders;
    std::shared_ptr<jvqImage::IBitmap> newMask;
    std::shared_ptr<jvqImage::TextObject> lastText;
    std::function<bool(const std::shared_ptr<jvqImage::TextObject> &)> onText;
    std::function<bool(const std::shared_ptr<jvqImage::FillObject> &)> onFill;
    std::function<bool(CDesignEffects &, const std::function<void()> &)> onEffects;
    std::vector<DESIGN_USAGE_CHOICE> choices;
    int usageBasedOn = -1, usageCondition = -1;
    bool usageWatermark = false;
    bool canEditObjectUsage = true;
    bool canEditExtraSizes = true;
};

/// The dialogs lent to a frame for as long as the test keeps them (they must outlive the frame).
inline std::shared_ptr<IDesignerDialogs> Lent(IDesignerDialogs &dialogs)
{
    return std::shared_ptr<IDesignerDialogs>(std::shared_ptr<IDesignerDialogs>(), &dialogs);
}

/// Keys as the application passes them on: the focus widget and its parents first, then
/// the key table of `menuId` (0: none) run on `target`.
class KeyRouter : public QObject
{
public:
    KeyRouter(CCmdTarget &target, int menuId) : m_target(target), m_menuId(menuId) { qApp->installEventFilter(this); }
    ~KeyRouter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (PreTranslateKeyPress(watched, key))
            return true;
        const std::vector<AccelDef> *table = m_menuId ? FindAcceleratorResource(m_menuId) : nullptr;
        if (!table)
            return false;
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        for (const AccelDef &accel : *table) {
            if (accel.key == key->key() && accel.modifiers == mods) {
                sent.push_back(accel.command);
                ExecuteCommand(m_target, accel.command);
                return true;
            }
        }
        return false;
    }
    std::vector<int> sent;

private:
    CCmdTarget &m_target;
    int m_menuId;
};

/// A new template of the kind at 10 x 8 inches.
inline std::shared_ptr<CDesignTemplate> MakeTemplate(int kind)
{
    SetDesignDefaultSize(kind, jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
    auto design = NewDesignOfKind(kind);
    ResetDesignDefaultSizes();
    return design;
}

/// A solid fill placed at a frame given by its top-left corner and size.
inline std::shared_ptr<jvqImage::IFrameObject> AddFill(const std::shared_ptr<jvqImage::IImage> &page, double left,
                                                       double top, double w, double h, double turn = 0,
                                                       int units = jvqImage::UNITS_INCH)
{
    auto fill = jvqImage::CreateFill(0x0000ff);
    const jvqImage::Frame frame(units, left + w / 2, top + h / 2, w, h, turn);
    page->Add(fill, QString(), frame, jvqImage::Placement{1, frame});
    return fill;
}

inline void ViewPress(QWidget *w, QPoint at, Qt::KeyboardModifiers mods = {})
{
    QTest::mousePress(w, Qt::LeftButton, mods, at);
}
inline void ViewRelease(QWidget *w, QPoint at, Qt::KeyboardModifiers mods = {})
{
    QTest::mouseRelease(w, Qt::LeftButton, mods, at);
}
inline void ViewMoveTo(QWidget *w, QPoint at, Qt::KeyboardModifiers mods = {})
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &move);
}
inline void ViewDrag(QWidget *w, QPoint from, QPoint to)
{
    ViewPress(w, from);
    ViewMoveTo(w, (from + to) / 2);
    ViewMoveTo(w, to);
    ViewRelease(w, to);
}
/// The pixel of a page point given in inches.
inline QPoint At(double x, double y)
{
    return QPoint(20 + int(x * 50 + 0.5), 20 + int(y * 50 + 0.5));
}

/// A view bound to a design, shown offscreen at 528 x 428 (the canvas's measures).
class ViewFixture
{
public:
    explicit ViewFixture(std::shared_ptr<CDesignTemplate> bound = MakeTemplate(5)) : design(std::move(bound))
    {
        GetDesignerSettings() = DesignerSettings();
        GetDesignerSettings().snapToGrid = false;
        view.resize(528, 428);
        view.show();
        view.SetDesign(design.get());
        view.setFocus();
        QApplication::processEvents();
    }
    ~ViewFixture()
    {
        view.SetDesign(nullptr);
        GetDesignerSettings() = DesignerSettings();
    }

    /// Binds the design again: the objects added in code are then the start of the history.
    void Rebind() { view.SetDesign(design.get()); }
    std::shared_ptr<jvqImage::IImage> Page() const { return view.GetDesignImage(); }
    CImageCompositeCtrl *Canvas() const { return view.Canvas(); }
    bool Run(int id) { return ExecuteCommand(view, id); }
    CmdUI State(int id) { return QueryCommand(view, id); }
    /// Selects the page's children at these indices (1 the bottom child), in that order.
    void Select(const std::vector<int> &indices) { view.Canvas()->SelectItemsAt(indices); }
    jvqImage::Frame FrameAt(int child) const { return Page()->GetItemFrame(child); }

    FakeDesignerDialogs dialogs;
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs boxesInstalled{boxes};
    std::shared_ptr<CDesignTemplate> design;
    CDesignImageView view{dialogs};
};

} // namespace designer_view_test
