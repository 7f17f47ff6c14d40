#pragma once

#include <QLabel>

// A label that reads as a link: blue, underlined, the hand cursor; a click with the left button
// (pressed and released on the label) raises OnClick.
class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLinkLabel(QWidget *parent = nullptr);

signals:
    void OnClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool pressed_ = false;
};
