#pragma once
// The wait cursor for the length of a scope, for the images view's longer commands.

#include <QApplication>

class ImagesWaitCursor
{
public:
    ImagesWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~ImagesWaitCursor() { QApplication::restoreOverrideCursor(); }
    ImagesWaitCursor(const ImagesWaitCursor &) = delete;
    ImagesWaitCursor &operator=(const ImagesWaitCursor &) = delete;
};
