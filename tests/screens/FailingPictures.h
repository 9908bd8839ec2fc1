#pragma once
// A job whose stored pictures cannot be read any more (their storages gone from the job
// file, the bitmap cache emptied): every look at a picture throws the image store's error,
// as a damaged job does. And a pass of real input over a widget, for the screens' checks
// that no such error leaves a Qt event handler.
#include "document/Document.h"
#include "images/BitmapCache.h"
#include "images/ImageStore.h"
#include "images/ImagesList.h"
#include "images/JobImages.h"
#include "images/JobStoredBitmaps.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

namespace failing_pictures {

inline void BreakStoredPictures(CTheDocument &doc)
{
    const IStoragePtr images = JobStoredBitmaps::Of(doc).OpenImagesStorage();
    CImagesList &list = JobImages::Of(doc).GetImagesList();
    for (int i = 0; i < list.GetCount(); ++i)
        images->DestroyElement(MakeImageStorageName(list.GetAt(i)->id));
    JobImages::Of(doc).GetBitmapCache().RemoveAll();
}

/// Paints the widget, then clicks, double-clicks, drags, turns the wheel and presses keys at
/// `at`, as the window system delivers them.
inline void ExerciseHandlers(QWidget *widget, QPoint at)
{
    widget->update();
    QApplication::processEvents();
    (void)widget->grab();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseClick(widget, Qt::RightButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseMove(widget, at + QPoint(30, 20));
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at + QPoint(30, 20));
    QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_End, Qt::Key_Home, Qt::Key_Space, Qt::Key_Return})
        QTest::keyClick(widget, key);
    widget->resize(widget->size() + QSize(10, 10));
    QApplication::processEvents();
    (void)widget->grab();
}

} // namespace failing_pictures
