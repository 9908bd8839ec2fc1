#pragma once
// A dialog's controls in tests: found by their numeric id (a control's object name), and
// clicked with a real mouse click where the control takes it.
#include <QCheckBox>
#include <QPoint>
#include <QRadioButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

/// The child of `parent` named by the id; fails the test (and gives null) when there is none.
template <class T = QWidget>
T *ControlOf(const QWidget &parent, int id)
{
    T *control = parent.findChild<T *>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

/// A real left click where the control takes it: a check box or radio button on its
/// indicator (its centre may lie past its text), any other control at its centre.
inline void ClickControl(QWidget *control)
{
    ASSERT_NE(control, nullptr);
    const bool indicator = qobject_cast<QRadioButton *>(control) || qobject_cast<QCheckBox *>(control);
    QTest::mouseClick(control, Qt::LeftButton, {},
                      indicator ? QPoint(6, control->height() / 2) : control->rect().center());
}
