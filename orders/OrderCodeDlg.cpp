/*
 * Drives one edit box through the parts of an order code: m_mode says which part the box holds.
 * The command keys come through eventFilter to HandleKey, which commits the old part into
 * m_packageCode or m_orderText, loads the box for the next one and refreshes; plain typing comes
 * through textChanged and only refreshes. Refresh rebuilds prompt, hints and preview from the
 * members, and WriteControls shows them. Commit appends for the modes after PackageCode, so a part
 * must be committed once, while the mode it was typed in is still set.
 */
#include "orders/OrderCodeDlg.h"

#include "common/ObjectID.h"
#include "orders/Order.h"
#include "orders/OrderStrings.h"
#include "platform/ui/DialogLayout.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

COrderCodeDlg::COrderCodeDlg(bool startsWithPackage, QWidget *parent)
    : QDialog(parent), m_startsWithPackage(startsWithPackage)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(OrderString(OrderStr::OrderCaption));
    ui::DialogLayout layout(this);
    m_promptLabel = layout(new QLabel(this), IDC_PROMPT, 7, 7, 176, 8);
    m_edit = layout(new QLineEdit(this), IDC_CODE, 7, 18, 80, 12);
    layout.Label(QStringLiteral("then press"), 93, 20, 60);
    m_hintsLabel = layout(new QLabel(this), IDC_HINTS, 7, 36, 176, 72);
    m_hintsLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *line = layout(new QFrame(this), "line", 7, 112, 176, 2);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_previewLabel = layout(new QLabel(this), IDC_PREVIEW, 7, 118, 176, 20);
    m_previewLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_previewLabel->setWordWrap(true);
    layout.FixedSize(190, 144);

    m_edit->installEventFilter(this);
    // Typing updates the hints at once. m_writing keeps out the text WriteControls sets itself,
    // m_started the time before the constructor is done.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        if (!m_writing && m_started)
            Refresh();
    });

    m_mode = m_startsWithPackage ? PackageCode : Layout;
    Refresh();
    m_started = true;
}

void COrderCodeDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The command keys are caught by the filter on the edit box, so they work only while it has
    // the focus.
    m_edit->setFocus();
}

void COrderCodeDlg::ReadControls()
{
    m_editText = m_edit->text();
}

void COrderCodeDlg::WriteControls()
{
    m_writing = true;
    m_promptLabel->setText(m_prompt);
    // Refresh comes through here on each typed character; setting the same text again would move
    // the cursor to the end and drop the selection.
    if (m_edit->text() != m_editText)
        m_edit->setText(m_editText);
    m_hintsLabel->setText(m_hints);
    m_previewLabel->setText(m_preview);
    m_writing = false;
}

// Adds the current field with its separator. Layout "12", Tab, item "X", dot, copies "2", Enter
// gives "/P12", then "/P12%X", then "/P12%X.2". An empty layout or item adds nothing. The package
// code is replaced, not appended, so it can be edited again later.
void COrderCodeDlg::Commit()
{
    switch (m_mode) {
    case PackageCode:
        m_packageCode = m_editText;
        break;
    case Layout:
        if (!m_editText.isEmpty())
            m_orderText += QStringLiteral("/P") + m_editText;
        break;
    case Item:
        if (!m_editText.isEmpty())
            m_orderText += QLatin1Char('%') + m_editText;
        break;
    default: {
        const std::int32_t copies = LeadingNumber(m_editText);
        // A count below 2 is not written: an item has one copy unless the code says otherwise.
        if (copies >= 2)
            m_orderText += QStringLiteral(".%1").arg(copies);
        break;
    }
    }
}

void COrderCodeDlg::ChangeMode(const QString &text, int mode)
{
    ReadControls();
    Commit();
    // Must follow Commit. The slash key passes m_packageCode itself by reference, so when the
    // package code is already being edited, Commit stores the typed text first and the same text
    // returns to the box.
    m_editText = text;
    m_mode = mode;
    Reselect();
}

// The new text has to reach the box before Refresh, which starts by reading the box and would
// otherwise bring the old text back. Selecting it lets the first digit replace a preset "1";
// unselected, typing 2 would make 12.
void COrderCodeDlg::Reselect()
{
    WriteControls();
    Refresh();
    m_edit->selectAll();
}

void COrderCodeDlg::Refresh()
{
    ReadControls();
    m_prompt.clear();
    m_hints.clear();
    switch (m_mode) {
    case PackageCode:
        m_prompt = QStringLiteral("Set package code");
        break;
    case Layout:
        m_prompt = QStringLiteral("Set portrait pack layout");
        break;
    case Item:
        m_prompt = QStringLiteral("Set portrait pack item");
        break;
    default:
        m_prompt = QStringLiteral("Set copies");
        break;
    }
    const bool layoutTyped = m_mode == Layout && !m_editText.isEmpty();
    const bool layoutEmpty = m_mode == Layout && m_editText.isEmpty();
    if (layoutTyped)
        m_hints += QStringLiteral("Tab to set item");
    if (layoutTyped || m_mode == Item) {
        if (m_mode == Layout)
            m_hints += QStringLiteral(", ");
        m_hints += QStringLiteral("dot to set copies");
    }
    if ((m_mode == Layout || m_mode == Item) && !m_hints.isEmpty())
        m_hints += QLatin1Char('\n');
    if (!layoutEmpty) {
        // Relies on the order of the Mode values: Layout, Item and PackCopies lie between
        // PackageCode and the two group modes.
        if (m_mode == PackageCode)
            m_hints += QStringLiteral("Tab to add portrait pack\n");
        else if (m_mode <= PackCopies)
            m_hints += QStringLiteral("Ctrl+P to add another portrait pack\n");
        else
            m_hints += QStringLiteral("Ctrl+P to add portrait pack\n");
    }
    if (m_mode != CompositeCopies)
        m_hints += QStringLiteral("Ctrl+C to add composite group\n");
    if (m_mode != GroupCopies)
        m_hints += QStringLiteral("Ctrl+G to add traditional group\n");
    if (m_mode != PackageCode && m_packageCode.isEmpty())
        m_hints += QStringLiteral("/ to set package code\n");
    if (!m_packageCode.isEmpty() || !m_orderText.isEmpty() || (m_mode != Layout && !m_editText.isEmpty()))
        m_hints += QStringLiteral("Enter to accept\n");
    m_hints += QStringLiteral("Esc to cancel");

    // The order as it will be stored: the program's order rules apply, and the entries
    // parsed before a rejected part are shown.
    ORDER order;
    // Only committed parts are parsed, so a layout being typed shows in the preview after Tab, dot
    // or another key has committed it.
    order.Parse(m_packageCode + m_orderText);
    m_preview = order.Format();
    WriteControls();
}

bool COrderCodeDlg::HandleKey(QKeyEvent *key)
{
    const int k = key->key();
    const bool ctrl = key->modifiers().testFlag(Qt::ControlModifier);
    const QString typed = key->text();
    const QChar c = typed.size() == 1 ? typed[0] : QChar();
    ReadControls();

    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        accept();
        return true;
    }
    // Consumed in each mode, even where it does nothing, so that Tab does not move the focus away
    // from the edit box.
    if (k == Qt::Key_Tab && !ctrl) {
        switch (m_mode) {
        case PackageCode:
        case PackCopies:
            ChangeMode(QString(), Layout);
            break;
        case Layout:
            if (m_editText.isEmpty())
                Reselect();
            else
                ChangeMode(QString(), Item);
            break;
        case Item:
            ChangeMode(QStringLiteral("1"), PackCopies);
            break;
        default:
            break;
        }
        return true;
    }
    if (k == Qt::Key_Slash) {
        // Either keyboard's slash: edit the package code.
        ChangeMode(m_packageCode, PackageCode);
        return true;
    }
    if (ctrl && k == Qt::Key_P) {
        if (m_mode == Layout && m_editText.isEmpty())
            return false;
        ChangeMode(QString(), Layout);
        return true;
    }
    if (ctrl && k == Qt::Key_C) {
        if (m_mode == CompositeCopies)
            return false;
        // ChangeMode does not fit here: "/C" has to go in after the old field and before the
        // copies. The group thus counts as ordered at once, and leaving the "1" as it is adds
        // nothing more.
        ReadControls();
        Commit();
        m_orderText += QStringLiteral("/C");
        m_editText = QStringLiteral("1");
        m_mode = CompositeCopies;
        Reselect();
        return true;
    }
    if (ctrl && k == Qt::Key_G) {
        if (m_mode == GroupCopies)
            return false;
        ReadControls();
        Commit();
        m_orderText += QStringLiteral("/G");
        m_editText = QStringLiteral("1");
        m_mode = GroupCopies;
        Reselect();
        return true;
    }
    if (ctrl || c.isNull())
        return false;
    // The dot leads from a pack to its copies and from there to the next pack, so 12 . 2 . 14 and
    // Enter give "/P12.2/P14".
    if (c == QLatin1Char('.')) {
        switch (m_mode) {
        case Layout:
            if (m_editText.isEmpty())
                Reselect();
            else
                ChangeMode(QStringLiteral("1"), PackCopies);
            break;
        case Item:
            ChangeMode(QStringLiteral("1"), PackCopies);
            break;
        case PackCopies:
            ChangeMode(QString(), Layout);
            break;
        default:
            break;
        }
        return true;
    }
    if (c == QLatin1Char('%'))
        return true;
    if (m_mode >= PackCopies && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
        return true; // only digits reach the copies (backspace included)
    return false;
}

bool COrderCodeDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Ctrl+C and the slash belong to the dialog, before the edit box's own copy.
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->modifiers().testFlag(Qt::ControlModifier) &&
                (key->key() == Qt::Key_C || key->key() == Qt::Key_P || key->key() == Qt::Key_G)) {
                // Accepting the override makes Qt send the combination on as a normal KeyPress,
                // which HandleKey then gets, instead of firing a shortcut.
                event->accept();
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (HandleKey(key))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The field still in the box is committed here, so GetOrderCode is complete only afterwards. A
// second call would append that field again.
void COrderCodeDlg::accept()
{
    ReadControls();
    Commit();
    QDialog::accept();
}
