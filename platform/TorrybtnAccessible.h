#pragma once

// What an LED button tells assistive technology: a checkable button named by its caption,
// checked while its LED is lit, whose press action clicks it.

#include <QAccessibleWidget>

class TTorryButton;

class TTorryButtonAccessible : public QAccessibleWidget {
public:
    explicit TTorryButtonAccessible(TTorryButton *button);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    TTorryButton *Button() const;
};

// Makes the LED buttons known to assistive technology; once per program, before the first window
// is shown (calling it again does no harm).
void InstallTorryButtonAccessibility();
