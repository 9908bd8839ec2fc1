/*
 * Scales template positions from dialog units to pixels and marks each widget as placed. The typed
 * helpers create a control as a child of the dialog and pass it through operator() to PlaceAt,
 * which names, numbers and positions it with the base units measured in the constructor. The free
 * PlaceControl has no such state and works from the parent's font at each call. OkCancel also
 * wires its buttons to the dialog.
 */
#include "platform/ui/DialogLayout.h"

#include "platform/ui/DialogFit.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace ui {

namespace {

// Enter in a dialog whose template names no default button: OK answers it all the same, as in
// any dialog; OK only keeps the plain border. A push button with the focus still takes Enter for
// itself.
class EnterGivesOk : public QObject {
public:
    // Parented to the dialog, so the filter is deleted along with it.
    EnterGivesOk(QDialog *dialog, QPushButton *ok) : QObject(dialog), m_ok(ok) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter arrives with KeypadModifier set, so that one is masked out; with Shift,
        // Ctrl or Alt held the key goes on to the dialog.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !m_ok->isVisible() || !m_ok->isEnabled())
            return false;
        // click() emits clicked, which OkCancel has connected to accept; returning true then keeps
        // the key from the dialog's own handler.
        m_ok->click();
        return true;
    }

private:
    QPushButton *m_ok;
};

void Name(QWidget *control, const ControlId &id)
{
    if (!id.name.isEmpty())
        control->setObjectName(id.name);
}

} // namespace

void SetTemplateGeometry(QWidget *widget, const QRect &pixels)
{
    MarkTemplatePlaced(widget);
    widget->setGeometry(pixels);
}

void PlaceControl(QWidget *widget, const ControlId &id, const QRect &dialogUnits)
{
    Name(widget, id);
    MarkTemplatePlaced(widget);
    // The widget needs a parent before this call, as the parent's font sets the scale.
    widget->setGeometry(DialogRectToPixels(dialogUnits, widget->parentWidget()->font()));
}

// A font set on the dialog later does not change m_units, so set it first.
DialogLayout::DialogLayout(QWidget *dialog, NumberedControl numbered)
    : m_dialog(dialog), m_units(MeasureDialogBaseUnits(dialog->font())), m_numbered(std::move(numbered))
{
}

QRect DialogLayout::Rect(int x, int y, int w, int h) const
{
    return DialogRectToPixels(QRect(x, y, w, h), m_units);
}

void DialogLayout::PlaceAt(QWidget *control, const ControlId &id, const QRect &dialogUnits) const
{
    Name(control, id);
    // Text ids keep number 0 and skip the callback; calling an empty std::function would throw.
    if (id.number > 0 && m_numbered)
        m_numbered(control, id.number);
    MarkTemplatePlaced(control);
    control->setGeometry(DialogRectToPixels(dialogUnits, m_units));
}

QGroupBox *DialogLayout::Group(const QString &title, const ControlId &id, int x, int y, int w, int h) const
{
    return (*this)(new QGroupBox(title, m_dialog), id, x, y, w, h);
}

QRadioButton *DialogLayout::Radio(QButtonGroup *buttons, const QString &text, const ControlId &id, int value, int x,
                                  int y, int w) const
{
    auto *button = (*this)(new QRadioButton(text, m_dialog), id, x, y, w, 10);
    // Radio buttons here are all direct children of the dialog, so the QButtonGroup, not the
    // parent, separates one exclusive set from another.
    buttons->addButton(button, value);
    return button;
}

QCheckBox *DialogLayout::Check(const QString &text, const ControlId &id, int x, int y, int w) const
{
    return (*this)(new QCheckBox(text, m_dialog), id, x, y, w, 10);
}

QLineEdit *DialogLayout::Edit(const ControlId &id, int x, int y, int w) const
{
    return (*this)(new QLineEdit(m_dialog), id, x, y, w, 12);
}

QPushButton *DialogLayout::Button(const QString &text, const ControlId &id, int x, int y, int w, int h) const
{
    auto *button = (*this)(new QPushButton(text, m_dialog), id, x, y, w, h);
    button->setAutoDefault(false);
    return button;
}

QLabel *DialogLayout::Label(const QString &text, int x, int y, int w, int h) const
{
    return (*this)(new QLabel(text, m_dialog), QString(), x, y, w, h);
}

DialogLayout::OkCancelButtons DialogLayout::OkCancel(int okX, int okY, int cancelX, int cancelY, bool okIsDefault) const
{
    OkCancelButtons buttons;
    buttons.ok = (*this)(new QPushButton(QStringLiteral("OK"), m_dialog), 1, okX, okY, 50, 14);
    if (okIsDefault)
        buttons.ok->setDefault(true);
    buttons.cancel = (*this)(new QPushButton(QStringLiteral("Cancel"), m_dialog), 2, cancelX, cancelY, 50, 14);
    // On a plain QWidget the buttons are placed but left unconnected.
    if (auto *dialog = qobject_cast<QDialog *>(m_dialog)) {
        QObject::connect(buttons.ok, &QPushButton::clicked, dialog, &QDialog::accept);
        QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
        if (!okIsDefault)
            new EnterGivesOk(dialog, buttons.ok);
    }
    return buttons;
}

void DialogLayout::FixedSize(int w, int h) const
{
    m_dialog->setFixedSize(DialogRectToPixels(QRect(0, 0, w, h), m_units).size());
}

bool ReadIntegerField(QLineEdit *field, int &value, QWidget *parent)
{
    bool number = false;
    // " 42 " gives 42; an empty text, "4.5" or a number beyond int's range clears the flag, and
    // value keeps its old content.
    const int read = field->text().trimmed().toInt(&number);
    if (!number) {
        ShowMessageBox(QStringLiteral("Please enter an integer."), QString(), MB_OK | MB_ICONEXCLAMATION, parent);
        field->setFocus();
        field->selectAll();
        return false;
    }
    value = read;
    return true;
}

} // namespace ui
