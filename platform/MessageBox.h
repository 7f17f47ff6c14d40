#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every message box of the program goes through ShowMessageBox: a title, the text and an OK
// button. A program with windows shows them as modal boxes (ShowMessagesInBoxes), one without
// prints them to standard error. Tests put a recorder in its place, so nothing waits on a box.
using TMessageBoxFunction =
    std::function<void(QWidget *parent, const QString &title, const QString &text)>;

void ShowMessageBox(const QString &title, const QString &text, QWidget *parent = nullptr);
// A box titled with the application title, as the program's own reports are.
void ShowMessage(const QString &text, QWidget *parent = nullptr);

// Replaces how boxes are shown and returns the function in use before; an empty function
// brings back the default.
TMessageBoxFunction SetMessageBoxFunction(TMessageBoxFunction function);
// The default, in use from now on.
void SetDefaultMessageBoxFunction(TMessageBoxFunction function);

// The program's title as the user sees it on its boxes: a value of its own, since Qt's
// application display name would be appended to every window caption.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);
