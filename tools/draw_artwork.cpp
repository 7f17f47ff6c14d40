// Draws the program's own artwork, a stylised front of the generator: the About box's picture
// (a JPEG) and the desktop icon in the sizes the icon theme looks for.
//
//   draw_artwork [repository folder]      (default: the current folder)
//
// writes about/AboutPicture.jpg and dist/icons/hicolor/<n>x<n>/apps/veltrane.png.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>

namespace {

const QColor Amber(0xF8, 0xB0, 0x30);

// One period and a half of a sine wave across the display, as the generator's output.
void DrawDisplay(QPainter &p, const QRectF &display) {
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), display.height() * 0.04));
    p.setBrush(Amber);
    p.drawRoundedRect(display, display.height() * 0.08, display.height() * 0.08);
    const QRectF wave = display.adjusted(display.width() * 0.08, display.height() * 0.2,
                                         -display.width() * 0.08, -display.height() * 0.2);
    QPainterPath path;
    const int steps = 120;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        const QPointF point(wave.left() + t * wave.width(),
                            wave.center().y() - std::sin(t * 3 * M_PI) * wave.height() / 2);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, display.height() * 0.07, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(path);
}

void DrawKnob(QPainter &p, const QPointF &center, double radius) {
    QRadialGradient shade(center - QPointF(radius, radius) * 0.4, radius * 1.6);
    shade.setColorAt(0, QColor(0xF0, 0xF0, 0xF0));
    shade.setColorAt(1, QColor(0x70, 0x74, 0x78));
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), radius * 0.06));
    p.setBrush(shade);
    p.drawEllipse(center, radius, radius);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    const QPointF mark = center + QPointF(-radius * 0.45, -radius * 0.45);
    p.drawEllipse(mark, radius * 0.14, radius * 0.14);
}

void DrawLeds(QPainter &p, const QRectF &row) {
    const double size = row.height();
    const double gap = (row.width() - 3 * size) / 2;
    for (int i = 0; i < 3; ++i) {
        const QRectF led(row.left() + i * (size + gap), row.top(), size, size);
        p.setPen(QPen(QColor(0x20, 0x20, 0x20), size * 0.1));
        p.setBrush(i == 0 ? QColor(0x30, 0xE0, 0x40) : QColor(0x40, 0x50, 0x40));
        p.drawRoundedRect(led, size * 0.2, size * 0.2);
    }
}

// The instrument's front filling the frame: a metal panel with the display on top, the knob
// below it at the right and three LED buttons at the left.
void DrawGenerator(QPainter &p, const QRectF &frame) {
    p.setRenderHint(QPainter::Antialiasing);
    const double unit = std::min(frame.width(), frame.height());
    const QRectF body = frame.adjusted(unit * 0.04, unit * 0.04, -unit * 0.04, -unit * 0.04);
    QLinearGradient metal(body.topLeft(), body.bottomRight());
    metal.setColorAt(0, QColor(0x8C, 0x96, 0xA0));
    metal.setColorAt(1, QColor(0x3C, 0x44, 0x4E));
    p.setPen(QPen(QColor(0x1C, 0x20, 0x24), unit * 0.03));
    p.setBrush(metal);
    p.drawRoundedRect(body, unit * 0.1, unit * 0.1);

    const QRectF inner = body.adjusted(unit * 0.08, unit * 0.08, -unit * 0.08, -unit * 0.08);
    DrawDisplay(p, QRectF(inner.left(), inner.top(), inner.width(), inner.height() * 0.45));
    const double radius = inner.height() * 0.24;
    DrawKnob(p, QPointF(inner.right() - radius, inner.bottom() - radius), radius);
    DrawLeds(p, QRectF(inner.left(), inner.bottom() - radius * 1.2 - inner.height() * 0.06,
                       inner.width() - 2.6 * radius, inner.height() * 0.12));
}

QImage AboutPicture() {
    // Twice the picture box of the About box, so it stays sharp on a dense screen.
    QImage picture(150 * 2, 160 * 2, QImage::Format_RGB32);
    QPainter p(&picture);
    QLinearGradient sky(0, 0, 0, picture.height());
    sky.setColorAt(0, QColor(0x2E, 0x4A, 0x6A));
    sky.setColorAt(1, QColor(0x10, 0x1C, 0x2A));
    p.fillRect(picture.rect(), sky);
    DrawGenerator(p, QRectF(0, picture.height() * 0.1, picture.width(), picture.height() * 0.8));
    return picture;
}

QImage Icon(int size) {
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    DrawGenerator(p, QRectF(0, size * 0.1, size, size * 0.8));
    return icon;
}

bool Save(const QImage &image, const QString &path, const char *format, int quality = -1) {
    QDir().mkpath(QFileInfo(path).path());
    if (!image.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %d x %d\n", qPrintable(path), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir root(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    bool saved = Save(AboutPicture(), root.filePath("about/AboutPicture.jpg"), "JPEG", 90);
    for (int size : {16, 32, 48, 64, 128, 256})
        saved &= Save(
            Icon(size),
            root.filePath(QStringLiteral("dist/icons/hicolor/%1x%1/apps/veltrane.png").arg(size)),
            "PNG");
    return saved ? 0 : 1;
}
