/*
 * Converts panel colours to and from QColor, taking system colours from the application palette,
 * and provides the integer blends that the knob uses to shade its disc: a colour or a rectangle
 * i/n of the way between two ends.
 */
#include "controls/Color.h"

#include <QApplication>
#include <QPalette>

namespace {

// Any index not listed, including 15, gets the button face.
QPalette::ColorRole RoleOfSystemColor(int index) {
    switch (index) {
    case 2: // active caption
        return QPalette::Highlight;
    case 5: // window
        return QPalette::Base;
    case 8: // window text
        return QPalette::Text;
    case 16: // button shadow
        return QPalette::Dark;
    case 18: // button text
        return QPalette::ButtonText;
    case 20: // button highlight
        return QPalette::Light;
    case 15: // button face
    default:
        return QPalette::Button;
    }
}

// Integer division truncates toward zero: from 0 to 255 with n=4, i=1 gives 63; from 255 to 0
// gives 255 + (-63) = 192.
int Mix(int a, int b, int n, int i) {
    return a + ((b - a) * i) / n;
}

} // namespace

QColor ToQColor(TColor color) {
    if (IsSystemColor(color))
        return QApplication::palette().color(QPalette::Active, RoleOfSystemColor(color & 0xFF));
    // Red sits in the low byte, so clMaroon (0x000080) gives red 128, green 0 and blue 0.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor FromQColor(const QColor &color) {
    return RGBColor(color.red(), color.green(), color.blue());
}

TColor ColorToRGB(TColor color) {
    return IsSystemColor(color) ? FromQColor(ToQColor(color)) : color;
}

TColor MixColor(TColor c1, TColor c2, int n, int i) {
    TColor mixed = 0;
    // The top byte is mixed like the others, which is why the knob resolves system colours with
    // ColorToRGB before it mixes them.
    for (int shift = 0; shift < 32; shift += 8) {
        const int b1 = int((c1 >> shift) & 0xFF);
        const int b2 = int((c2 >> shift) & 0xFF);
        mixed |= TColor(Mix(b1, b2, n, i) & 0xFF) << shift;
    }
    return mixed;
}

QRect InterpolateRect(const QRect &a, const QRect &b, int n, int i) {
    const int left = Mix(a.left(), b.left(), n, i);
    const int top = Mix(a.top(), b.top(), n, i);
    // Right and bottom are taken as exclusive edges, and the -1 below turns them back into the
    // inclusive corners that QRect(QPoint, QPoint) takes; for example (0,0)-(10,10) halfway to
    // (4,4)-(4,4) gives left 2 and right 7, which is a width of 5.
    const int right = Mix(a.x() + a.width(), b.x() + b.width(), n, i);
    const int bottom = Mix(a.y() + a.height(), b.y() + b.height(), n, i);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}
