#pragma once
// A tool bar's picture buttons as the screens' tests check them: each command button shows
// its picture alone (no text beside or under it), the picture is really drawn, and every
// command has a picture of its own.
#include <QAction>
#include <QImage>
#include <QString>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

/// The command id and tool tip of every command button of the bar, in order. Fails the test
/// for a button without a picture, one that shows text, a picture with 12 or fewer inked
/// pixels at 16 x 15, and two buttons with the same picture.
inline std::vector<std::pair<int, QString>> CheckedToolBarPictures(QToolBar *bar)
{
    std::vector<std::pair<int, QString>> shown;
    std::vector<QImage> pictures;
    for (QAction *action : bar->actions()) {
        if (!action->data().isValid())
            continue;
        shown.emplace_back(action->data().toInt(), action->toolTip());
        SCOPED_TRACE(action->toolTip().toStdString());
        EXPECT_FALSE(action->icon().isNull());
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
        EXPECT_TRUE(button);
        if (button) {
            EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
        const QImage picture = action->icon().pixmap(QSize(16, 15)).toImage().convertToFormat(QImage::Format_ARGB32);
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                inked += qAlpha(picture.pixel(x, y)) > 128;
        EXPECT_GT(inked, 12);
        pictures.push_back(picture);
    }
    for (std::size_t i = 0; i < pictures.size(); ++i)
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_NE(pictures[i], pictures[j]) << i << " " << j;
    return shown;
}
