/*
 * Describes an LED button to assistive technology and registers the factory through which Qt gets
 * that description for each such widget. Every answer reads the button when it is asked, so
 * caption, LED and pressed look are current. The press action goes through Click, so a disabled
 * button is not clicked.
 */
#include "platform/TorrybtnAccessible.h"

#include "platform/Torrybtn.h"

TTorryButtonAccessible::TTorryButtonAccessible(TTorryButton *button)
    : QAccessibleWidget(button, QAccessible::Button) {}

TTorryButton *TTorryButtonAccessible::Button() const {
    return static_cast<TTorryButton *>(widget());
}

QString TTorryButtonAccessible::text(QAccessible::Text t) const {
    // The caption names the button unless it was given a name of its own.
    if (t == QAccessible::Name && Button()->accessibleName().isEmpty())
        return Button()->Caption().simplified();
    return QAccessibleWidget::text(t);
}

QAccessible::State TTorryButtonAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // The LED is the button's state: lit is checked.
    state.checkable = true;
    state.checked = Button()->LedOn();
    state.pressed = Button()->Pressed();
    return state;
}

QStringList TTorryButtonAccessible::actionNames() const {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
}

void TTorryButtonAccessible::doAction(const QString &actionName) {
    if (actionName == pressAction())
        Button()->Click();
    else
        QAccessibleWidget::doAction(actionName);
}

namespace {

QAccessibleInterface *TorryButtonAccessibleFactory(const QString &className, QObject *object) {
    // qobject_cast confirms what the class name says; a null return lets Qt try its other
    // factories.
    if (className == QLatin1String("TTorryButton"))
        if (auto *button = qobject_cast<TTorryButton *>(object))
            return new TTorryButtonAccessible(button);
    return nullptr;
}

} // namespace

void InstallTorryButtonAccessibility() {
    QAccessible::installFactory(TorryButtonAccessibleFactory);
}
