#pragma once

// What the drawn controls tell assistive technology (screen readers, through AT-SPI on Linux and
// UI Automation on Windows): each is described as the standard control it stands for.

#include "types/ArrowButton.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class TArrowKey;
class TKnob;
class TLcdDisplay;

// The display is static text: what it shows, with its point and units ("-60.0 dBm"). Its
// description (the window's accessible description, else its tooltip) says what it shows.
class TLcdDisplayAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TLcdDisplayAccessible(TLcdDisplay *display);

    QString text(QAccessible::Text t) const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // The text, read only; it has no caret and no selection.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
    TLcdDisplay *Display() const;
};

// The knob is a dial, named by the window after what it edits; its increase and decrease
// actions turn it by one step, as a notch of the wheel does.
class TKnobAccessible : public QAccessibleWidget {
public:
    explicit TKnobAccessible(TKnob *knob);

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;
};

// The arrow pad is a group of four buttons, "Left", "Up", "Right" and "Down".
class TArrowKeyAccessible : public QAccessibleWidget {
public:
    explicit TArrowKeyAccessible(TArrowKey *pad);
    ~TArrowKeyAccessible() override;

    int childCount() const override { return 4; }
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;

    // The arrows in the order of the children.
    static constexpr TArrowButton Arrows[4] = {abLeft, abTop, abRight, abBottom};

private:
    TArrowKey *Pad() const;
    mutable QHash<int, QAccessible::Id> children_;
};

// One arrow of a pad: a button whose press does what a press of the arrow does.
class TArrowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TArrowAccessible(TArrowKey *pad, TArrowButton arrow);

    bool isValid() const override { return !pad_.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    TArrowButton Arrow() const { return arrow_; }

private:
    QPointer<TArrowKey> pad_;
    TArrowButton arrow_;
};

// The spoken name of an arrow: "Left", "Up", "Right", "Down"; empty for none.
QString ArrowName(TArrowButton arrow);

// Makes the drawn controls known to assistive technology; once per program, before the first
// window is shown (calling it again does no harm).
void InstallControlsAccessibility();
