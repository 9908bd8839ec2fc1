#include "shell/CutAtEdge.h"

#include <QScrollArea>

namespace {

// Asks for the room its content wants: a bar of fixed size has no size hint of its own.
class CutAtEdgeRoom : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QWidget *content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        return content->sizeHint().expandedTo(content->minimumSize());
    }
};

} // namespace

QScrollArea *MakeCutAtEdge(QWidget *content, QWidget *parent)
{
    auto *room = new CutAtEdgeRoom(parent);
    room->setFrameShape(QFrame::NoFrame);
    room->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    room->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    room->setFocusPolicy(Qt::NoFocus);
    room->setWidgetResizable(true);
    room->setWidget(content);
    if (!content->objectName().isEmpty())
        room->setObjectName(content->objectName() + QStringLiteral("Room"));
    return room;
}
