// Writes a picture of the knob and the arrow pad, each idle, hovered, pressed, focused and
// disabled, drawn by the real controls on the panel's background.
//
//     shot_knob_arrowpad [docs/knob-arrowpad.png]

#include "controls/Knob.h"
#include "controls/arrowkey.h"
#include "tools/PictureTool.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <memory>

namespace {

enum class Look { Idle, Hovered, Pressed, Focused, Disabled };

const Look Looks[] = {Look::Idle, Look::Hovered, Look::Pressed, Look::Focused, Look::Disabled};
const char *const LookNames[] = {"idle", "hovered", "pressed", "focused", "disabled"};

// Cell is both the side of each window Grab makes and the size of a grid cell, so a grab fills its
// cell exactly; the sheet is 150 + 5 × 120 = 750 by 28 + 4 × 120 = 508 logical pixels.
constexpr int Cell = 120;
constexpr int LabelWidth = 150;
constexpr int HeaderHeight = 28;

// Only a press carries its button in the held set, so a move sent with NoButton hovers without
// dragging; the event is delivered at once, before Grab goes on.
void SendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Puts a control in the given look the way a user would, and grabs it with the panel around.
QPixmap Grab(const std::function<QWidget *(QWidget *)> &make, Look look, QPoint target) {
    // The window owns the control made into it and takes it along when Grab returns; only the
    // pixmap is kept.
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(Cell, Cell);
    window->setAutoFillBackground(true);
    window->setPalette(QPalette(ToQColor(clBtnFace)));
    QWidget *control = make(window.get());
    // Centres the control in the cell: a 97-pixel knob sits at 11, an 81-pixel pad at 19.
    control->move((Cell - control->width()) / 2, (Cell - control->height()) / 2);
    window->show();
    // An active window hands the focus to its first control; only the looks that come with
    // the focus (a press takes it) get one.
    if (look == Look::Pressed || look == Look::Focused)
        QApplication::setActiveWindow(window.get());
    // A press is preceded by a move to the same point so the control first sees the pointer there;
    // no release follows, so the grab shows the button still held.
    switch (look) {
    case Look::Idle:
        break;
    case Look::Hovered:
        SendMouse(control, QEvent::MouseMove, target, Qt::NoButton);
        break;
    case Look::Pressed:
        SendMouse(control, QEvent::MouseMove, target, Qt::NoButton);
        SendMouse(control, QEvent::MouseButtonPress, target, Qt::LeftButton);
        break;
    case Look::Focused:
        control->setFocus(Qt::TabFocusReason);
        break;
    case Look::Disabled:
        control->setEnabled(false);
        break;
    }
    return window->grab();
}

QWidget *MakeKnob(QWidget *parent, TColor color, quint16 pageSize, TIndicatorType indicator) {
    auto *knob = new TKnob(parent);
    knob->resize(97, 97);
    knob->SetMin(0);
    knob->SetMax(0);
    knob->SetPageSize(pageSize);
    knob->SetShadow(true);
    knob->SetShadowColor(color);
    knob->SetIndicatorType(indicator);
    knob->SetPosition(30);
    return knob;
}

QWidget *MakePad(QWidget *parent, TColor color, TColor arrows) {
    auto *pad = new TArrowKey(parent);
    pad->resize(81, 81);
    pad->SetShadow(true);
    pad->SetShadowColor(color);
    pad->SetFocusColor(arrows);
    return pad;
}

// One row of the sheet; make is called once per look, since every look gets a new window.
struct Row {
    const char *name;
    std::function<QWidget *(QWidget *)> make;
    QPoint target; // where the pointer hovers and presses, in the control
};

} // namespace

int main(int argc, char **argv) {
    return RunPictureTool(argc, argv, "docs/knob-arrowpad.png", [](QApplication &app) {
        const TColor maroon = RGBColor(128, 0, 0), navy = RGBColor(0, 0, 128);
        const TColor red = RGBColor(255, 0, 0), blue = RGBColor(0, 0, 255);
        const Row rows[] = {
            {"Knob, dot", [=](QWidget *p) { return MakeKnob(p, maroon, 10, itCircle); }, {80, 60}},
            {"Arrow pad", [=](QWidget *p) { return MakePad(p, maroon, red); }, {40, 12}},
            {"Knob, line", [=](QWidget *p) { return MakeKnob(p, navy, 5, itLine); }, {80, 60}},
            {"Arrow pad", [=](QWidget *p) { return MakePad(p, navy, blue); }, {68, 40}},
        };

        // The image holds device pixels but takes the screen's ratio, so the painter and Grab's
        // pixmaps both work in the logical sizes above.
        const qreal ratio = app.devicePixelRatio();
        const int columns = int(std::size(Looks));
        const QSize size(LabelWidth + columns * Cell, HeaderHeight + int(std::size(rows)) * Cell);
        QImage image(size * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(ToQColor(clBtnFace));

        QPainter painter(&image);
        QFont font("Liberation Sans");
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Column c of the header and of every row uses index c of Looks and LookNames, so those
        // two arrays must stay in the same order.
        for (int c = 0; c < columns; ++c)
            painter.drawText(QRect(LabelWidth + c * Cell, 0, Cell, HeaderHeight), Qt::AlignCenter,
                             LookNames[c]);
        int y = HeaderHeight;
        for (const Row &row : rows) {
            painter.drawText(QRect(8, y, LabelWidth - 8, Cell), Qt::AlignVCenter | Qt::AlignLeft,
                             row.name);
            for (int c = 0; c < columns; ++c)
                painter.drawPixmap(LabelWidth + c * Cell, y, Grab(row.make, Looks[c], row.target));
            y += Cell;
        }
        // Ends the painting before the image is handed back to be saved.
        painter.end();

        return image;
    });
}
