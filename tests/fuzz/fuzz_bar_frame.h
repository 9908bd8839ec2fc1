#pragma once
// The mode frame of the settings fuzzer: two tool bars and a docked pane, each named as the
// bar layout needs. The seed writer saves the layout of the same frame.
#include <QDockWidget>
#include <QMainWindow>
#include <QToolBar>

#include <memory>

namespace fuzzsupport {

inline std::unique_ptr<QMainWindow> MakeBarFrame()
{
    auto frame = std::make_unique<QMainWindow>();
    QToolBar *tools = frame->addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("Tools"));
    auto *view = new QToolBar(QStringLiteral("View"), frame.get());
    view->setObjectName(QStringLiteral("View"));
    frame->addToolBar(Qt::LeftToolBarArea, view);
    auto *dock = new QDockWidget(QStringLiteral("List"), frame.get());
    dock->setObjectName(QStringLiteral("List"));
    frame->addDockWidget(Qt::RightDockWidgetArea, dock);
    return frame;
}

} // namespace fuzzsupport
