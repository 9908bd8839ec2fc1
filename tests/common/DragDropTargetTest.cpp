/*
 * Sends Qt drag events to a widget and checks how CDragDropTarget turns them into its own virtual
 * calls. Register ties the target to the widget; from then on each event reaches a hook, and the
 * effect or result that hook returns decides whether the event is accepted and with which action.
 * RecordingTarget overrides the hooks, logs them in order and gives a settable answer.
 */
#include "common/DragDropTarget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingTarget : public CDragDropTarget
{
public:
    std::vector<std::string> calls;
    std::uint32_t lastKeys = 0;
    QPoint lastPoint;
    // Returned by both the enter and the over hook, so a test can change the target's mind between
    // events.
    DROPEFFECT answer = DROPEFFECT_COPY;
    DROPEFFECT OnDragEnter(QWidget *, const QMimeData *data, std::uint32_t keys, const QPoint &pt) override
    {
        calls.push_back("enter " + data->text().toStdString());
        lastKeys = keys;
        lastPoint = pt;
        return answer;
    }
    DROPEFFECT OnDragOver(QWidget *, const QMimeData *, std::uint32_t, const QPoint &) override
    {
        calls.push_back("over");
        return answer;
    }
    // Answers that no scrolling took place, so the move goes on to OnDragOver; the log shows the
    // pair for each move.
    DROPEFFECT OnDragScroll(QWidget *, std::uint32_t, const QPoint &) override
    {
        calls.push_back("scroll");
        return DROPEFFECT_NONE;
    }
    void OnDragLeave(QWidget *) override { calls.push_back("leave"); }
    bool OnDrop(QWidget *, const QMimeData *, DROPEFFECT effect, const QPoint &) override
    {
        // The effect is logged as a number, so the log also shows what the drop action was
        // translated to.
        calls.push_back("drop " + std::to_string(effect));
        return true;
    }
};

} // namespace

TEST(DragDropTarget, RegistersOnceAndForwardsEachDragEvent)
{
    RecordingTarget target;
    EXPECT_FALSE(target.Register(nullptr)); // a failure: the next call tries again
    QWidget view;
    EXPECT_TRUE(target.Register(&view));
    EXPECT_TRUE(target.Register(&view)); // registered once, true twice
    EXPECT_TRUE(view.acceptDrops());

    QMimeData data;
    data.setText("IMG_0001");
    // Copy and move are both offered; the target's answer picks copy. The left button becomes bit
    // 0x01 and Control bit 0x08 in the key mask.
    QDragEnterEvent enter(QPoint(4, 6), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ControlModifier);
    // sendEvent delivers before it returns, so the event can be inspected on the next line.
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_EQ(target.lastKeys, 0x01u | 0x08u);
    EXPECT_EQ(target.lastPoint, QPoint(4, 6));

    QDragMoveEvent move(QPoint(5, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_TRUE(move.isAccepted());

    target.answer = DROPEFFECT_NONE;
    QDragMoveEvent refused(QPoint(5, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &refused);
    EXPECT_FALSE(refused.isAccepted());

    // A drop is judged by OnDrop's result alone: it is accepted although the last move was
    // refused. Its move action arrives as effect 2.
    QDropEvent drop(QPointF(5, 7), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(drop.isAccepted());

    target.answer = DROPEFFECT_LINK;
    QDragEnterEvent again(QPoint(1, 1), Qt::LinkAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &again);
    EXPECT_EQ(again.dropAction(), Qt::LinkAction);
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);

    // Two moves give two "scroll", "over" pairs, the refused one included. Entering asks for no
    // scroll.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter IMG_0001", "scroll", "over", "scroll", "over", "drop 2",
                                                     "enter IMG_0001", "leave"}));
}

TEST(DragDropTarget, DefaultsRefuseEverything)
{
    // The base class is used directly, without overrides. Registration still succeeds, but the
    // default hooks turn down both the enter and the drop.
    CDragDropTarget target;
    QWidget view;
    ASSERT_TRUE(target.Register(&view));
    QMimeData data;
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_FALSE(drop.isAccepted());
}
