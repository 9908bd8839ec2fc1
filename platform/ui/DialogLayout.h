#pragma once
// Builds a dialog's controls at the rectangles of its template: every rectangle is in dialog
// units of the dialog's font, and every control is named by its template id, so tests find
// each control by name. The common kinds of control (group box, radio button, check box,
// edit field, label, the OK and Cancel buttons) have the sizes the templates give them, so
// a dialog lists only what differs.
//
// UI thread only.

#include "platform/ui/DialogFit.h"
#include "platform/ui/DialogUnits.h"

#include <QRect>
#include <QString>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace ui {

/// A control's template id. A number names the control by its digits (zero or below leaves
/// it unnamed, as the templates' static controls are); a text names it as it stands.
struct ControlId {
    ControlId(int id) : number(id), name(id > 0 ? QString::number(id) : QString()) {}
    ControlId(const QString &text) : name(text) {}
    ControlId(const char *text) : name(QString::fromLatin1(text)) {}

    int number = 0;
    QString name;
};

/// Places the widget at a template rectangle already in pixels, marked as placed so the
/// dialog fits it to its text when shown (DialogFit.h).
void SetTemplateGeometry(QWidget *widget, const QRect &pixels);

/// Names the widget and places it at the template rectangle, in dialog units of its
/// parent's font.
void PlaceControl(QWidget *widget, const ControlId &id, const QRect &dialogUnits);

template <class W>
W *Place(W *widget, const ControlId &id, int x, int y, int w, int h)
{
    PlaceControl(widget, id, QRect(x, y, w, h));
    return widget;
}

class DialogLayout
{
public:
    /// Called for every control given a number, for dialogs that also keep the number on
    /// the control (the program's control-id property).
    using NumberedControl = std::function<void(QWidget *control, int id)>;

    /// Measures the base units from the dialog's font once, as the dialog is built.
    explicit DialogLayout(QWidget *dialog, NumberedControl numbered = {});

    const DialogBaseUnits &Units() const { return m_units; }
    QRect Rect(int x, int y, int w, int h) const;

    /// Names the control and places it; returns it.
    template <class W>
    W *operator()(W *control, const ControlId &id, int x, int y, int w, int h) const
    {
        PlaceAt(control, id, QRect(x, y, w, h));
        return control;
    }

    QGroupBox *Group(const QString &title, const ControlId &id, int x, int y, int w, int h) const;
    /// A radio button 10 units high, added to the group with the given id value.
    QRadioButton *Radio(QButtonGroup *buttons, const QString &text, const ControlId &id, int value, int x, int y,
                        int w) const;
    /// A check box 10 units high.
    QCheckBox *Check(const QString &text, const ControlId &id, int x, int y, int w) const;
    /// An edit field 12 units high.
    QLineEdit *Edit(const ControlId &id, int x, int y, int w) const;
    /// A push button that never becomes the default by taking the focus (the dialogs whose
    /// Enter key belongs to one button only).
    QPushButton *Button(const QString &text, const ControlId &id, int x, int y, int w, int h) const;
    /// An unnamed static text, 8 units high unless given.
    QLabel *Label(const QString &text, int x, int y, int w, int h = 8) const;

    struct OkCancelButtons {
        QPushButton *ok = nullptr;
        QPushButton *cancel = nullptr;
    };
    /// "OK" (id 1) and "Cancel" (id 2), 50 by 14 units at their template places; they accept
    /// and reject the dialog. OK is the default button unless the template says otherwise.
    OkCancelButtons OkCancel(int okX, int okY, int cancelX, int cancelY, bool okIsDefault = true) const;

    /// The dialog's fixed size from the template's width and height.
    void FixedSize(int w, int h) const;

private:
    void PlaceAt(QWidget *control, const ControlId &id, const QRect &dialogUnits) const;

    QWidget *m_dialog;
    DialogBaseUnits m_units;
    NumberedControl m_numbered;
};

/// The whole-number check of a dialog field (surrounding blanks allowed). False after the
/// message "Please enter an integer." with the field focused and its text selected, so the
/// dialog stays open on it.
bool ReadIntegerField(QLineEdit *field, int &value, QWidget *parent);

} // namespace ui
