#pragma once

// The arrows of the arrow pad, apart from the pad: the panel model steps and moves its digit
// cursors by them without knowing the widget.

#include <QObject>

// The arrows of the pad; abNone where no arrow is meant.
// In a namespace of its own so that Designer and the window descriptions can name the members.
namespace ArrowButtons {
Q_NAMESPACE
enum TArrowButton : quint8 { abNone, abLeft, abTop, abRight, abBottom };
Q_ENUM_NS(TArrowButton)
} // namespace ArrowButtons
using ArrowButtons::TArrowButton;
using enum ArrowButtons::TArrowButton;
