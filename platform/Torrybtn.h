#pragma once

#include <QColor>
#include <QWidget>

// A push button with a round LED beside its caption, worked with the mouse only. A click does
// not touch the LED: the owner decides every LED state.
class TTorryButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool LedOn READ LedOn WRITE SetLedOn)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(QColor LedOnColor READ LedOnColor WRITE SetLedOnColor)
    Q_PROPERTY(QColor LedOffColor READ LedOffColor WRITE SetLedOffColor)
    Q_PROPERTY(QColor LedDownColor READ LedDownColor WRITE SetLedDownColor)
    Q_PROPERTY(int LedPosition READ LedPosition WRITE SetLedPosition)
    Q_PROPERTY(int LedSize READ LedSize WRITE SetLedSize)
    Q_PROPERTY(int RoundedCornerSize READ RoundedCornerSize WRITE SetRoundedCornerSize)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)

public:
    // The LED colour while the button is held down, where none is set.
    static constexpr QRgb clLime = 0x00FF00;

    explicit TTorryButton(QWidget *parent = nullptr);
    ~TTorryButton() override;

    QString Caption() const { return caption_; }
    void SetCaption(const QString &value);
    bool LedOn() const { return ledOn_; }
    // Every write repaints, changed or not.
    void SetLedOn(bool value);
    bool Enabled() const { return isEnabled(); }
    // A change drops the hover and pressed look.
    void SetEnabled(bool value) { setEnabled(value); }
    int Tag() const { return tag_; }
    void SetTag(int value) { tag_ = value; }
    QColor LedOnColor() const { return ledOnColor_; }
    void SetLedOnColor(const QColor &value);
    QColor LedOffColor() const { return ledOffColor_; }
    void SetLedOffColor(const QColor &value);
    QColor LedDownColor() const { return ledDownColor_; }
    void SetLedDownColor(const QColor &value);
    int LedPosition() const { return ledPosition_; }
    void SetLedPosition(int value);
    int LedSize() const { return ledSize_; }
    void SetLedSize(int value);
    int RoundedCornerSize() const { return roundedCornerSize_; }
    void SetRoundedCornerSize(int value);
    Qt::Alignment Alignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);

    // Clicks the button as the left mouse button does: OnClick once, unless it is disabled.
    void Click();

    // The look of the moment, for tests and the accessible description.
    bool Hovered() const { return hovered_; }
    bool Pressed() const { return pressed_; }
    // The colour the LED is drawn in now.
    QColor LedColor() const;

signals:
    // Once per press and release of the left mouse button over the enabled button.
    void OnClick(TTorryButton *Sender);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect LedRect() const;
    QRect CaptionRect() const;
    void SetLook(bool hovered, bool pressed);

    QString caption_;
    bool ledOn_ = false;
    int tag_ = 0;
    QColor ledOnColor_ = QColor(0xFF, 0, 0);
    QColor ledOffColor_ = QColor(0x80, 0, 0);
    QColor ledDownColor_ = QColor::fromRgb(clLime);
    int ledPosition_ = 5;
    int ledSize_ = 12;
    int roundedCornerSize_ = 3;
    Qt::Alignment alignment_ = Qt::AlignCenter;
    bool wordWrap_ = true;
    bool hovered_ = false;
    // The left button went down over the button and is still held.
    bool pressed_ = false;
    // ...and the pointer is over the button now.
    bool pressedInside_ = false;
};
