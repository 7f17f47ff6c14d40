#pragma once

#include <QColor>
#include <QRect>
#include <QtGlobal>

// A colour as the panel stores it: red in the low byte, then green, then blue. A value with the
// top bit set names an entry of the system colour scheme by the index in its low byte.
using TColor = quint32;

constexpr TColor SystemColorFlag = 0x80000000u;
constexpr TColor clActiveCaption = SystemColorFlag | 2;
constexpr TColor clWindow = SystemColorFlag | 5;
constexpr TColor clWindowText = SystemColorFlag | 8;
constexpr TColor clBtnFace = SystemColorFlag | 15;
constexpr TColor clBtnShadow = SystemColorFlag | 16;
constexpr TColor clBtnText = SystemColorFlag | 18;
constexpr TColor clBtnHighlight = SystemColorFlag | 20;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clWhite = 0xFFFFFF;

constexpr TColor RGBColor(int r, int g, int b) {
    return TColor(r & 0xFF) | TColor(g & 0xFF) << 8 | TColor(b & 0xFF) << 16;
}

constexpr bool IsSystemColor(TColor color) {
    return (color & SystemColorFlag) != 0;
}

// The screen colour of a panel colour; system colours come from the application's palette.
QColor ToQColor(TColor color);
// The plain red-green-blue value of a panel colour (system colours resolved).
TColor ColorToRGB(TColor color);
TColor FromQColor(const QColor &color);

// i/n of the way from c1 to c2, each of the four bytes on its own (n > 0, 0 <= i <= n).
TColor MixColor(TColor c1, TColor c2, int n, int i);
// i/n of the way from rectangle a to rectangle b, each of left, top, right, bottom on its own.
// Rectangles are (left, top, right, bottom) with right and bottom exclusive.
QRect InterpolateRect(const QRect &a, const QRect &b, int n, int i);
