#pragma once

#include <QApplication>

// The program's application: the one place where a broken rule of the program
// (ERuleViolation) ends up. Whatever handler raised it stops there; the message is shown and
// the program goes on.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows a rule violation's message. While one is shown, the same message raised again
    // (by a timer tick running under the open box, say) is not stacked on top of it.
    static void ShowRuleViolation(const QString &message);
};

// The panel's fonts: the window description names "MS Sans Serif", which stands for the
// metric twin of Arial where the system has no font of that name.
void InstallPanelFonts();
