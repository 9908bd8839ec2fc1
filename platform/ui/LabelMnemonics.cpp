/*
 * Links labels that carry a mnemonic to the controls they name. An event filter on the application
 * sees a window's show event and walks that window's widget tree, where such a label gets the next
 * suitable sibling as its buddy, so the order of the child list decides the pairing. Stripping
 * mnemonics for display is a separate text function that reads doubled ampersands the same way.
 */
#include "platform/ui/LabelMnemonics.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

namespace ui {
namespace {

bool HasMnemonic(const QString &text)
{
    // Stops before the last character, so a trailing "&" does not count. In "A&&B&C" the pair is
    // skipped and "&C" gives true.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return true;
        ++i; // "&&" is a literal ampersand
    }
    return false;
}

bool TakesFocus(const QWidget *w)
{
    return !qobject_cast<const QLabel *>(w) && !qobject_cast<const QGroupBox *>(w) && (w->focusPolicy() & Qt::TabFocus);
}

class MnemonicFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow())
                AssignLabelBuddies(w);
        }
        // False lets the show event carry on to the window.
        return false;
    }
};

} // namespace

QString MnemonicFreeText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // "A&&B &C" becomes "A&B C"; a lone "&" at the end is dropped as well.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                shown += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        shown += text[i];
    }
    return shown;
}

void AssignLabelBuddies(QWidget *root)
{
    if (!root)
        return;
    const QObjectList &children = root->children();
    for (qsizetype i = 0; i < children.size(); ++i) {
        auto *label = qobject_cast<QLabel *>(children[i]);
        if (label && !label->buddy() && label->textFormat() != Qt::RichText && HasMnemonic(label->text())) {
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                auto *next = qobject_cast<QWidget *>(children[j]);
                if (next && !next->isWindow() && TakesFocus(next)) {
                    label->setBuddy(next);
                    break;
                }
            }
        }
        // Nested windows are left to their own show event.
        if (auto *child = qobject_cast<QWidget *>(children[i]); child && !child->isWindow())
            AssignLabelBuddies(child);
    }
}

void InstallLabelMnemonics()
{
    static MnemonicFilter *filter = nullptr;
    if (filter || !qApp)
        return;
    filter = new MnemonicFilter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace ui
