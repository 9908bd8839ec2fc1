#include "shell/PreTranslate.h"

#include <QKeyEvent>
#include <QWidget>

bool PreTranslateKeyPress(QObject *target, QKeyEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(target);
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *hook = dynamic_cast<IPreTranslateKeys *>(w); hook && hook->PreTranslateKey(event))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}
