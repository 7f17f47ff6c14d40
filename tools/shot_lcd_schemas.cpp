// Writes a picture of the five colour schemas of the seven-segment display, each one a display
// set up like the panel's left one and showing a value with its sign, decimal point and unit.
//
//   shot_lcd_schemas [output.png]      (default docs/lcd-schemas.png)

#include "controls/LcdDisplay.h"
#include "tools/PictureTool.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>

namespace {

struct Example {
    TColorSchema Schema;
    const char *Name;
    qint64 Value;
    int DecimalPoint;
    int NeededDigits;
    TSymbolSet Symbols;
};

// A frequency, a negative phase, a negative level, a sweep resolution and a DC value: between
// them every symbol, a minus sign, lit points and leading zeros.
const Example Examples[] = {
    {csAmber, "Amber", 1000000, 0, 4, {syHz}},  {csBlue, "Blue", -1800, 8, 2, {syGrad}},
    {csRedLED, "Red LED", -600, 8, 2, {sydBm}}, {csWhite, "White", 105, 8, 2, {syMicrosecond}},
    {csGreen, "Green", 505, 8, 2, {syPerc}},
};

} // namespace

int main(int argc, char **argv) {
    return RunPictureTool(argc, argv, "docs/lcd-schemas.png", [](QApplication &) {
        QWidget sheet;
        sheet.setAutoFillBackground(true);
        QPalette palette = sheet.palette();
        palette.setColor(QPalette::Window, QColor(64, 64, 64));
        palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
        sheet.setPalette(palette);
        auto *grid = new QGridLayout(&sheet);
        grid->setContentsMargins(12, 12, 12, 12);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(8);

        int row = 0;
        for (const Example &example : Examples) {
            auto *display = new TLcdDisplay(&sheet);
            display->setFixedSize(345, 65);
            display->SetNumDigits(9);
            display->SetDigitHeight(40);
            display->SetDigitWidth(22);
            display->SetDigitLineWidth(6);
            display->SetColorSchema(example.Schema);
            display->SetValue(example.Value);
            display->SetDecimalPoint(example.DecimalPoint);
            display->SetNeededDigits(example.NeededDigits);
            display->SetSymbols(example.Symbols);
            grid->addWidget(new QLabel(QString::fromLatin1(example.Name), &sheet), row, 0);
            grid->addWidget(display, row, 1);
            ++row;
        }
        sheet.adjustSize();

        return sheet.grab().toImage();
    });
}
