#pragma once
// Drives the Form pages dialogs with real input: popup menus of menu lists answered by key,
// rows of button lists clicked by the mouse, and modal dialogs handled as they open.
#include "controls/ButtonListCtl.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace formsdriver {

/// Picks the entry with the text from the next popup menu that opens.
inline void AnswerMenu(const QString &text)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, text, tries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (++*tries > 400)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        for (QAction *a : menu->actions())
            if (a->text() == text) {
                menu->setActiveAction(a);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        menu->close();
    });
    poll->start();
}

/// Clicks the menu list and picks the entry with the text.
inline void ChooseFromMenuList(QWidget *menuList, const QString &text)
{
    AnswerMenu(text);
    QTest::mouseClick(menuList, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
}

/// The row's centre in the list's viewport; false when the row has no cell on screen.
inline bool RowCentre(CButtonListCtl *list, int row, QPoint &at)
{
    QRect cell;
    if (row < 0 || !list->GetCellRect(row, 0, &cell))
        return false;
    at = cell.center();
    return true;
}

inline void ClickKey(CButtonListCtl *list, const QString &key)
{
    QPoint at;
    ASSERT_TRUE(RowCentre(list, list->RowOfKey(key), at)) << qPrintable(key);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

inline void DoubleClickKey(CButtonListCtl *list, const QString &key)
{
    QPoint at;
    ASSERT_TRUE(RowCentre(list, list->RowOfKey(key), at)) << qPrintable(key);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

/// The keys of the list's rows, top to bottom.
inline std::vector<QString> Keys(CButtonListCtl *list)
{
    std::vector<QString> keys;
    for (int row = list->GetFixedRowCount(); row < list->GetRowCount(); ++row)
        keys.push_back(list->GetRowValue(row).Text());
    return keys;
}

/// The keys of the selected rows.
inline std::vector<QString> SelectedKeys(CButtonListCtl *list)
{
    std::vector<QString> keys;
    for (int row = list->GetFixedRowCount(); row < list->GetRowCount(); ++row)
        if (list->IsRowSelected(row))
            keys.push_back(list->GetRowValue(row).Text());
    return keys;
}

/// Runs `step` on each modal dialog of type T as it opens, in order; a step must end its
/// dialog. Keeps polling until `steps` is used up.
template <class T>
void HandleModals(std::vector<std::function<void(T &)>> steps)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    auto queue = std::make_shared<std::vector<std::function<void(T &)>>>(std::move(steps));
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, queue, tries] {
        if (queue->empty() || ++*tries > 4000) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget());
        // A dialog reopened in the same place is a new object without the mark.
        if (!dialog || dialog->property("formsdriverHandled").toBool() || !dialog->isVisible())
            return;
        dialog->setProperty("formsdriverHandled", true);
        auto step = queue->front();
        queue->erase(queue->begin());
        step(*dialog);
    });
    poll->start();
}

} // namespace formsdriver
