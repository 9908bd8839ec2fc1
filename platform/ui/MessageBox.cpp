/*
 * Fills in a message box request, with the application's name for an empty caption, and hands it
 * to the current dialogs on the UI thread.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/DialogSeam.h"
#include "platform/ui/UiThread.h"

#include <QCoreApplication>

QString ApplicationCaption()
{
    const QString name = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    return name.isEmpty() ? QStringLiteral("Quorvantelle") : name;
}

int ShowMessageBox(const QString &text, const QString &caption, unsigned flags, QWidget *parent)
{
    ui::MessageBoxRequest request;
    request.text = text;
    request.caption = caption.isEmpty() ? ApplicationCaption() : caption;
    request.flags = flags;
    request.parent = parent;
    // The request can be captured by reference because this call returns only once the answer is
    // there.
    return ui::RunOnUiThread([&] { return ui::CurrentDialogs().MessageBox(request); });
}

void ShowErrorBox(const QString &text, const QString &caption)
{
    ShowMessageBox(text, caption, ErrorBoxFlags, nullptr);
}
