#pragma once
// The one way the program shows a message box. Flags and answers keep the classic numeric
// values because the program's tables and callers are written in them. The box goes
// through the dialog seam (DialogSeam.h), so tests answer it; a call from a thread other
// than the UI thread is carried to the UI thread and waits for the answer.

#include <QString>

class QWidget;

// Buttons.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
// Icons.
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONHAND = MB_ICONERROR;
constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr unsigned MB_ICONMASK = 0xF0;
// Default button.
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;
// Modality and placement.
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The flags of the program's error box.
constexpr unsigned ErrorBoxFlags = MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST;

// Shows a box and returns the button pressed (IDOK …). An empty caption becomes the
// application's name. Any thread.
int ShowMessageBox(const QString &text, const QString &caption, unsigned flags, QWidget *parent = nullptr);
// The error box: critical, modal, on top, captioned with the given caption or the
// application's name. Any thread.
void ShowErrorBox(const QString &text, const QString &caption = QString());

// The application's name as captions show it (QCoreApplication::applicationName(),
// "Quorvantelle" when none is set).
QString ApplicationCaption();
