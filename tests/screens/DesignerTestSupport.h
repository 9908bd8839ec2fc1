#pragma once
// Helpers of the designer dialogs' tests: answering a menu list's popup and typing into edits.
#include "support/DialogControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>

namespace designer_test {

// Answers the next popup menu with the entry of that text (Escape when there is none),
// recording every entry offered.
inline std::shared_ptr<QStringList> ChooseFromNextMenu(const QString &text)
{
    auto offered = std::make_shared<QStringList>();
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, text, offered] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        poll->deleteLater();
        for (QAction *action : menu->actions())
            offered->append(action->text());
        for (QAction *action : menu->actions()) {
            if (action->text() == text) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    poll->start();
    return offered;
}

// Replaces an edit's text by typing (an empty text clears it).
inline void Retype(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

} // namespace designer_test
