/*
 * Sets up the application before any window exists and catches each ERuleViolation that escapes an
 * event handler through notify, so a broken rule shows its message instead of ending the program.
 * The constructor installs the panel's fonts, message boxes and accessibility for drawn controls.
 * ShowRuleViolation keeps the messages whose box is open in a shared list, so the same message
 * raised meanwhile is dropped.
 */
#include "panel/Application.h"

#include "controls/Accessible.h"
#include "platform/MessageBox.h"
#include "platform/MessageBoxWindow.h"
#include "platform/RuleViolation.h"
#include "platform/TorrybtnAccessible.h"

#include <QFont>
#include <QIcon>
#include <QStringList>

namespace {

// Messages now on screen; a message stays here only while its ShowMessage call has not returned.
QStringList shownMessages;

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
    InstallPanelFonts();
    ShowMessagesInBoxes();
    // Screen readers know the drawn controls as the standard ones they stand for.
    InstallControlsAccessibility();
    InstallTorryButtonAccessibility();
    // The desktop entry and icon the installation puts in place.
    setDesktopFileName(QStringLiteral("veltrane"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("veltrane")));
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const ERuleViolation &e) {
        ShowRuleViolation(e.Message());
        // False tells Qt the event went unhandled; the exception goes no further.
        return false;
    }
}

void TApplication::ShowRuleViolation(const QString &message) {
    if (shownMessages.contains(message))
        return;
    shownMessages << message;
    ShowMessage(message);
    // Removed after ShowMessage returns, so the same message raised later is shown again.
    shownMessages.removeOne(message);
}

void InstallPanelFonts() {
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                QStringLiteral("DejaVu Sans")});
}
