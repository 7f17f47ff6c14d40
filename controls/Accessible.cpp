/*
 * Describes the three drawn controls to Qt's accessibility layer. The factory answers for
 * TLcdDisplay, TKnob and TArrowKey objects with an interface built on that widget. The display
 * offers a read-only text interface over its readout. The knob adds increase and decrease actions.
 * The arrow pad makes one child interface per arrow only when it is first asked for, registers it
 * with Qt and deletes it again when the pad's interface goes. Each arrow child holds its pad
 * through a QPointer, so it turns invalid once the pad is destroyed.
 */
#include "controls/Accessible.h"

#include "controls/Knob.h"
#include "controls/LcdDisplay.h"
#include "controls/arrowkey.h"

#include <QKeySequence>
#include <QWidget>

// ---- The display ------------------------------------------------------------------------------

TLcdDisplayAccessible::TLcdDisplayAccessible(TLcdDisplay *display)
    : QAccessibleWidget(display, QAccessible::StaticText) {}

// The cast holds because the factory builds this interface only for a TLcdDisplay.
TLcdDisplay *TLcdDisplayAccessible::Display() const {
    return static_cast<TLcdDisplay *>(widget());
}

// Only the name is the readout; the description and other texts come from the widget as usual.
QString TLcdDisplayAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name)
        return Display()->ReadoutText();
    return QAccessibleWidget::text(t);
}

// Without this, clients could not find the text interface this class also implements.
void *TLcdDisplayAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void TLcdDisplayAccessible::selection(int, int *startOffset, int *endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

// Offsets outside the readout give an empty text; for "-60.0 dBm" (9 characters), text(0, 5) is
// "-60.0" and text(0, 10) is empty.
QString TLcdDisplayAccessible::text(int startOffset, int endOffset) const {
    const QString all = Display()->ReadoutText();
    if (startOffset < 0 || endOffset > all.size() || startOffset > endOffset)
        return QString();
    return all.mid(startOffset, endOffset - startOffset);
}

int TLcdDisplayAccessible::characterCount() const {
    return int(Display()->ReadoutText().size());
}

QRect TLcdDisplayAccessible::characterRect(int) const {
    // The words are not drawn as such; the display as a whole stands for each of them.
    return rect();
}

// No character can be located from a point, since the readout's characters have no rectangles of
// their own.
int TLcdDisplayAccessible::offsetAtPoint(const QPoint &) const {
    return -1;
}

// A single run with no attributes covers the whole readout, whatever the offset.
QString TLcdDisplayAccessible::attributes(int, int *startOffset, int *endOffset) const {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

// ---- The knob ---------------------------------------------------------------------------------

TKnobAccessible::TKnobAccessible(TKnob *knob) : QAccessibleWidget(knob, QAccessible::Dial) {}

// Increase and decrease come before whatever actions the base class adds.
QStringList TKnobAccessible::actionNames() const {
    return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
}

// Step does nothing while the knob is disabled, so these actions do nothing then either.
void TKnobAccessible::doAction(const QString &actionName) {
    auto *knob = static_cast<TKnob *>(widget());
    if (actionName == increaseAction())
        knob->Step(1);
    else if (actionName == decreaseAction())
        knob->Step(-1);
    else
        QAccessibleWidget::doAction(actionName);
}

// Up and Down are the keys that KnobKeyStep turns into +1 and -1.
QStringList TKnobAccessible::keyBindingsForAction(const QString &actionName) const {
    if (actionName == increaseAction())
        return {QKeySequence(Qt::Key_Up).toString(QKeySequence::NativeText)};
    if (actionName == decreaseAction())
        return {QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

// ---- The arrow pad ----------------------------------------------------------------------------

QString ArrowName(TArrowButton arrow) {
    switch (arrow) {
    case abLeft:
        return QStringLiteral("Left");
    case abTop:
        return QStringLiteral("Up");
    case abRight:
        return QStringLiteral("Right");
    case abBottom:
        return QStringLiteral("Down");
    default:
        return QString();
    }
}

namespace {

int ArrowKeyOf(TArrowButton arrow) {
    switch (arrow) {
    case abLeft:
        return Qt::Key_Left;
    case abTop:
        return Qt::Key_Up;
    case abRight:
        return Qt::Key_Right;
    case abBottom:
        return Qt::Key_Down;
    default:
        return 0;
    }
}

} // namespace

TArrowKeyAccessible::TArrowKeyAccessible(TArrowKey *pad)
    : QAccessibleWidget(pad, QAccessible::Grouping) {}

// The registered children belong to Qt's interface cache, so they are removed by id here.
TArrowKeyAccessible::~TArrowKeyAccessible() {
    for (QAccessible::Id id : std::as_const(children_))
        QAccessible::deleteAccessibleInterface(id);
}

TArrowKey *TArrowKeyAccessible::Pad() const {
    return static_cast<TArrowKey *>(widget());
}

// An index with no stored id gets its interface made and registered now; later calls return the
// same interface.
QAccessibleInterface *TArrowKeyAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const QAccessible::Id id = children_.value(index))
        return QAccessible::accessibleInterface(id);
    auto *arrow = new TArrowAccessible(Pad(), Arrows[index]);
    children_.insert(index, QAccessible::registerAccessibleInterface(arrow));
    return arrow;
}

// Only children already made can match; any other interface gives -1.
int TArrowKeyAccessible::indexOfChild(const QAccessibleInterface *child) const {
    for (int index = 0; index < childCount(); ++index)
        if (children_.value(index) &&
            QAccessible::accessibleInterface(children_.value(index)) == child)
            return index;
    return -1;
}

// Qt passes screen coordinates, which are mapped into the pad's own before ButtonAt is asked; a
// point on no arrow gives nullptr.
QAccessibleInterface *TArrowKeyAccessible::childAt(int x, int y) const {
    const QPoint local = Pad()->mapFromGlobal(QPoint(x, y));
    const TArrowButton arrow = Pad()->ButtonAt(local.x(), local.y());
    for (int index = 0; index < childCount(); ++index)
        if (Arrows[index] == arrow)
            return child(index);
    return nullptr;
}

TArrowAccessible::TArrowAccessible(TArrowKey *pad, TArrowButton arrow) : pad_(pad), arrow_(arrow) {}

// Once the pad is destroyed, the arrow reports no window, no parent, no rectangle and an invalid
// state.
QWindow *TArrowAccessible::window() const {
    return pad_ ? pad_->window()->windowHandle() : nullptr;
}

QAccessibleInterface *TArrowAccessible::parent() const {
    return pad_ ? QAccessible::queryAccessibleInterface(pad_.data()) : nullptr;
}

QString TArrowAccessible::text(QAccessible::Text t) const {
    return t == QAccessible::Name ? ArrowName(arrow_) : QString();
}

QRect TArrowAccessible::rect() const {
    // With no pad left there is nothing to measure, so the rectangle is empty.
    if (!pad_)
        return QRect();
    // The arrow with its shadow, and a little room around them.
    const QRect arrow = ArrowTriangle(arrow_, pad_->size(), QPoint(-1, -1)).boundingRect() |
                        ArrowTriangle(arrow_, pad_->size(), QPoint(1, 1)).boundingRect();
    // Grown by two pixels on each side and moved to screen coordinates, as assistive technology
    // expects.
    return arrow.adjusted(-2, -2, 2, 2).translated(pad_->mapToGlobal(QPoint(0, 0)));
}

QAccessible::State TArrowAccessible::state() const {
    QAccessible::State state;
    if (!pad_) {
        state.invalid = true;
        return state;
    }
    state.disabled = !pad_->isEnabled();
    state.invisible = !pad_->isVisible();
    // Pressed only while the pad's current button is this arrow.
    state.pressed = pad_->Button() == arrow_;
    return state;
}

// Only the action interface is offered; every other kind gives nullptr.
void *TArrowAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList TArrowAccessible::actionNames() const {
    return {pressAction()};
}

void TArrowAccessible::doAction(const QString &actionName) {
    // Press is called only while the pad still exists and only for the press action.
    if (pad_ && actionName == pressAction())
        pad_->Press(arrow_);
}

QStringList TArrowAccessible::keyBindingsForAction(const QString &actionName) const {
    if (actionName != pressAction())
        return {};
    // Each arrow is bound to the cursor key of the same direction.
    return {QKeySequence(ArrowKeyOf(arrow_)).toString(QKeySequence::NativeText)};
}

// ---- The factory ------------------------------------------------------------------------------

namespace {

QAccessibleInterface *ControlsAccessibleFactory(const QString &className, QObject *object) {
    // Asked once for each class up the object's inheritance; a class derived from one of the
    // controls is answered at its control's name.
    if (className == QLatin1String("TLcdDisplay"))
        if (auto *display = qobject_cast<TLcdDisplay *>(object))
            return new TLcdDisplayAccessible(display);
    if (className == QLatin1String("TKnob"))
        if (auto *knob = qobject_cast<TKnob *>(object))
            return new TKnobAccessible(knob);
    if (className == QLatin1String("TArrowKey"))
        if (auto *pad = qobject_cast<TArrowKey *>(object))
            return new TArrowKeyAccessible(pad);
    return nullptr;
}

} // namespace

void InstallControlsAccessibility() {
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(ControlsAccessibleFactory);
}
