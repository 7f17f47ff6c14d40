/*
 * Keeps the showing function and the title in function-local statics, each made on first use.
 * ShowMessageBox calls whatever function is current, and ShowMessage adds the application title.
 * The default starts as printing to standard error. SetDefaultMessageBoxFunction replaces both the
 * default and the current function, while SetMessageBoxFunction swaps only the current one and
 * returns the previous so it can be put back.
 */
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// Without a display a message goes to standard error, one line each.
void PrintMessage(QWidget *, const QString &title, const QString &text) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
}

TMessageBoxFunction &DefaultFunction() {
    static TMessageBoxFunction function = PrintMessage;
    return function;
}

TMessageBoxFunction &CurrentFunction() {
    // Starts as a copy of the default, which calling DefaultFunction here makes first.
    static TMessageBoxFunction function = DefaultFunction();
    return function;
}

QString &CurrentTitle() {
    static QString title;
    return title;
}

} // namespace

void ShowMessageBox(const QString &title, const QString &text, QWidget *parent) {
    CurrentFunction()(parent, title, text);
}

void ShowMessage(const QString &text, QWidget *parent) {
    ShowMessageBox(ApplicationTitle(), text, parent);
}

TMessageBoxFunction SetMessageBoxFunction(TMessageBoxFunction function) {
    TMessageBoxFunction previous = CurrentFunction();
    // An empty function falls back to the default as it is now, not as it was at start.
    CurrentFunction() = function ? std::move(function) : DefaultFunction();
    return previous;
}

void SetDefaultMessageBoxFunction(TMessageBoxFunction function) {
    DefaultFunction() = std::move(function);
    CurrentFunction() = DefaultFunction();
}

QString ApplicationTitle() {
    const QString &title = CurrentTitle();
    // An empty title, the unset one included, gives Qt's application name.
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void SetApplicationTitle(const QString &title) {
    CurrentTitle() = title;
}
