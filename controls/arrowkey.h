#pragma once

#include "controls/Color.h"
#include "controls/Knob.h"
#include "types/ArrowButton.h"

#include <QPolygon>
#include <QTimer>
#include <QWidget>
#include <utility>

// ---------------------------------------------------------------------------------------------
// The pad's geometry, apart from any window.

// The arrow under a point of a pad of the given size: the circle just inside the rim, cut into
// four quarters by its diagonals. Points outside it or on a diagonal hit no arrow.
TArrowButton ArrowButtonAt(QPoint point, QSize size);

// The arrow an arrow key presses, abNone for other keys.
TArrowButton ArrowOfKey(int key);

// The triangle of an arrow, placed at the arrow's centre moved by `offset`: (-1, -1) for the
// arrow itself, (+1, +1) for its shadow.
QPolygon ArrowTriangle(TArrowButton arrow, QSize size, QPoint offset);

// The upper-left and lower-right ends of the grooves, two pixels inside the circle's
// 45-degree points; the grooves run between the corners of the square they span.
std::pair<QPoint, QPoint> GrooveEnds(QSize size);

// ---------------------------------------------------------------------------------------------

// A round four-way pad. A press of an arrow, with the left mouse button or an arrow key, is
// reported once through OnChange; the pressed arrow looks pushed in, the one under the pointer
// lighter.
class TArrowKey : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Shadow READ Shadow WRITE SetShadow)
    Q_PROPERTY(quint32 ShadowColor READ ShadowColor WRITE SetShadowColor)
    Q_PROPERTY(TArrowButton Button READ Button WRITE SetButton)
    Q_PROPERTY(quint32 FocusColor READ FocusColor WRITE SetFocusColor)

public:
    // How long an arrow pressed with a key stays drawn pushed in.
    static constexpr int KeyPressLook = 50;

    explicit TArrowKey(QWidget *parent = nullptr);
    ~TArrowKey() override;

    bool Shadow() const { return shadow_; }
    void SetShadow(bool value);
    TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(TColor value);
    // The arrow held down. Changing it to an arrow raises OnChange; going back to abNone not.
    TArrowButton Button() const { return button_; }
    void SetButton(TArrowButton value);
    // Colour of the arrows.
    TColor FocusColor() const { return focusColor_; }
    void SetFocusColor(TColor value);
    // The arrow under the mouse pointer.
    TArrowButton Hover() const { return hover_; }

    TArrowButton ButtonAt(int X, int Y) const { return ArrowButtonAt(QPoint(X, Y), size()); }

    // Presses an arrow as its key does: reported once, drawn pushed in for a moment. A disabled
    // pad takes no press.
    void Press(TArrowButton arrow);

signals:
    // Once per press of an arrow, never with abNone.
    void OnChange(TArrowKey *Sender, TArrowButton Button);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void SetHover(TArrowButton value);
    void PaintArrows(QPainter &painter) const;

    bool shadow_ = false;
    TColor shadowColor_ = clBlack;
    TArrowButton button_ = abNone;
    TColor focusColor_ = clBlack;
    TArrowButton hover_ = abNone;

    int side_ = 0;
    // Ends the pushed-in look of an arrow pressed with a key.
    QTimer keyLook_;
    TPixmapCache disc_;
};
