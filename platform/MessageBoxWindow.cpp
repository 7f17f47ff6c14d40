/*
 * Makes a modal box with no icon and one OK button the default; exec blocks until it is closed.
 */
#include "platform/MessageBoxWindow.h"

#include "platform/MessageBox.h"

#include <QMessageBox>

void ShowMessagesInBoxes() {
    SetDefaultMessageBoxFunction([](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
        box.exec();
    });
}
