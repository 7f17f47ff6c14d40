#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

void ShowModalBox(QWidget *parent, const QString &title, const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

TMessageBoxFunction &CurrentFunction() {
    static TMessageBoxFunction function = ShowModalBox;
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
    CurrentFunction() = function ? std::move(function) : TMessageBoxFunction(ShowModalBox);
    return previous;
}

QString ApplicationTitle() {
    const QString &title = CurrentTitle();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void SetApplicationTitle(const QString &title) {
    CurrentTitle() = title;
}
