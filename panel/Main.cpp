/*
 * Builds the front panel window from its form description, finds its buttons and keys by object
 * name, and wires every button, menu item, knob, arrow pad, keypad key and display digit to a
 * handler that passes the action on as one call on the instrument. The instrument's signals come
 * back into the Show methods, which redraw LEDs, enabled states, displays and the status bar from
 * the panel model, so the window keeps no copy of that state itself. A timer drives the cursor
 * blink, the link indicator and the instrument's tick. Activation starts the instrument and loads
 * the colour set; closing saves the last state and the colour set. Dialogs are made on demand by
 * the factory functions given to SetWindows.
 */
#include "panel/Main.h"

#include "controls/Knob.h"
#include "controls/LcdDisplay.h"
#include "controls/arrowkey.h"
#include "link/Prefs.h"
#include "panel/Dataprops.h"
#include "platform/IniFiles.h"
#include "platform/MessageBox.h"
#include "platform/Torrybtn.h"

#include "ui_Main.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QToolButton>

namespace {

using namespace PanelButtons;

// UpdateTitle shows this alone when the setup has no description, and otherwise appends " - " and
// the description.
const QString Title = QStringLiteral("Veltrane (AD985x)");
// The colour set is read under this section and key in FormActivate and written back in FormClose.
const QString GeneralSection = QStringLiteral("General");
const QString ColorSetKey = QStringLiteral("ColorSet");

// The status bar sits inside the client height, so the controls get 374 - 19 = 355 pixels; the
// window adds the menu bar's height on top.
constexpr int ClientWidth = 720;
constexpr int ClientHeight = 374;
constexpr int StatusBarHeight = 19;
// Indexed by the panel constants below: the first two panels are fixed at 50 and 100 pixels, and
// the last is at least 100 pixels and stretches.
constexpr std::array<int, 3> StatusPanelWidths = {50, 100, 100};
constexpr int RemotePanel = 0;
constexpr int LinkPanel = 1;
constexpr int ResultPanel = 2;

// A control the panel finds by name; a name missing from the window description is a fault
// of the program itself, found at the first start.
template <typename T> T *FindControl(const QObject *parent, const QString &name) {
    // findChild searches all descendants, not only direct children; qFatal ends the program, so
    // callers never get a null pointer.
    T *control = parent->findChild<T *>(name);
    if (!control)
        qFatal("The front panel has no control named %s", qPrintable(name));
    return control;
}

// Menu texts are shown as they are stored: an "&" is a letter, not a shortcut mark.
QString MenuText(const QString &caption) {
    QString text = caption;
    // For example, "Sweep & hold" becomes "Sweep && hold", which the menu draws with a single "&"
    // and no underlined letter.
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// The order matters: setupUi must create the widgets before FormCreate looks them up,
// ConnectHandlers uses the arrays FormCreate fills, and the timer starts last so the first tick
// finds every control wired and drawn.
TMainForm::TMainForm(TInstrument &instrument, QWidget *parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TMainForm>()), instrument_(instrument) {
    ui_->setupUi(this);
    // Only the listed hints are shown, so the window has no maximize button; together with the
    // fixed size below, it cannot be resized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ui_->ClientArea->setFixedSize(ClientWidth, ClientHeight - StatusBarHeight);
    ui_->SB->setFixedHeight(StatusBarHeight);
    for (int i = 0; i < int(statusPanels_.size()); ++i) {
        statusPanels_[i] = new QLabel(ui_->SB);
        statusPanels_[i]->setFrameShape(QFrame::Panel);
        statusPanels_[i]->setFrameShadow(QFrame::Sunken);
        // The last panel takes the rest of the bar, so the result texts fit.
        if (i + 1 < int(statusPanels_.size()))
            statusPanels_[i]->setFixedWidth(StatusPanelWidths[i]);
        else
            statusPanels_[i]->setMinimumWidth(StatusPanelWidths[i]);
        // Stretch 0 keeps the first panels at their width; stretch 1 gives the last panel what is
        // left.
        ui_->SB->addWidget(statusPanels_[i], i + 1 < int(statusPanels_.size()) ? 0 : 1);
    }
    // 374 already includes the status bar, so only the menu bar's height is added.
    setFixedSize(ClientWidth, ui_->MainMenu1->sizeHint().height() + ClientHeight);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(TimerInterval);
    connect(&Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    FormCreate();
    ConnectHandlers();
    ConnectInstrument();
    ConnectDisplayDigits();
    ShowModel();
    Timer1.start();
}

void TMainForm::ConnectInstrument() {
    connect(&instrument_, &TInstrument::Changed, this, &TMainForm::ShowInstrument);
    connect(&instrument_, &TInstrument::SetupChanged, this, &TMainForm::UpdateTitle);
    connect(&instrument_, &TInstrument::MemoryCaptionChanged, this, &TMainForm::ShowMemoryCaption);
    connect(&instrument_, &TInstrument::FunctionSent, this, &TMainForm::ShowFunctionSent);
    connect(&instrument_, &TInstrument::TickDone, this, &TMainForm::ShowLastResult);
    // A broken rule reported by the instrument is shown to the user in a message box.
    connect(&instrument_, &TInstrument::RuleViolated, this,
            [](const QString &message) { ShowMessage(message); });
    // The link's state shows the moment the link thread reports it, not only at the next tick.
    connect(&instrument_.Link(), &TLink::Changed, this, &TMainForm::ShowLink);
    connect(&instrument_.Link(), &TLink::AnsweringChanged, this, &TMainForm::ShowLink);
}

TMainForm::~TMainForm() = default;

void TMainForm::SetWindows(const TPanelWindows &windows) {
    windows_ = windows;
}

// Every panel button is named "Btn" plus its number: function buttons run from Btn1 upward, and
// parameter buttons use the numbers ParameterButton gives.
void TMainForm::FormCreate() {
    for (int i = 0; i < FunctionCount; ++i)
        FunctionButtons[i] = FindControl<TTorryButton>(this, QStringLiteral("Btn%1").arg(i + 1));
    for (int i = 0; i < ParameterCount; ++i)
        ParameterButtons[i] =
            FindControl<TTorryButton>(this, QStringLiteral("Btn%1").arg(ParameterButton(i)));
    for (int number : Settings)
        buttons_[number] = FindControl<TTorryButton>(this, QStringLiteral("Btn%1").arg(number));
    // The connect button is stored under Connected so Button and ButtonNumber treat it like the
    // others.
    buttons_[Connected] = ui_->Btn41;
    // The digit keys are SpeedButton1..SpeedButton10 and carry their digit as Tag.
    for (int digit = 0; digit < int(digitKeys_.size()); ++digit)
        digitKeys_[digit] =
            FindControl<QToolButton>(this, QStringLiteral("SpeedButton%1").arg(digit + 1));
    // typingKeys_ holds the ten digits plus DEL, "=", ESC, "±" and "kHz"; "NUM" (SpeedButton13) is
    // not in it, so ShowKeypad leaves it enabled in both modes.
    typingKeys_.assign(digitKeys_.begin(), digitKeys_.end());
    typingKeys_.insert(typingKeys_.end(),
                       {ui_->SpeedButton11, ui_->SpeedButton12, ui_->SpeedButton14,
                        ui_->SpeedButton15, ui_->SpeedButton16});
}

void TMainForm::ConnectHandlers() {
    // bind looks buttons up through Button, so it needs the buttons_ entries that FormCreate
    // filled.
    const auto bind = [this](std::initializer_list<int> numbers,
                             void (TMainForm::*handler)(TTorryButton *)) {
        for (int number : numbers)
            connect(Button(number), &TTorryButton::OnClick, this, handler);
    };
    for (TTorryButton *button : FunctionButtons)
        connect(button, &TTorryButton::OnClick, this, &TMainForm::FunctionChange);
    for (TTorryButton *button : ParameterButtons)
        connect(button, &TTorryButton::OnClick, this, &TMainForm::ParameterChange);
    bind({OutputIOff, OutputICosine}, &TMainForm::OutIChange);
    bind({OutputQOff, OutputQSine, OutputQDcValue}, &TMainForm::OutQChange);
    bind({ComparatorOff, ComparatorOn}, &TMainForm::ComparatorChange);
    bind({Filter}, &TMainForm::SincClick);
    bind({Backlight}, &TMainForm::BacklightClick);
    connect(ui_->Btn41, &TTorryButton::OnClick, this, &TMainForm::Btn41Click);

    // Each colour item carries a "Tag" property, which White1Click reads as the colour schema.
    for (QAction *item : ui_->Layout1->actions())
        connect(item, &QAction::triggered, this, [this, item] { White1Click(item); });
    connect(ui_->Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    connect(ui_->Properties1, &QAction::triggered, this, &TMainForm::Properties1Click);
    connect(ui_->RemoteControl1, &QAction::triggered, this, &TMainForm::RemoteControl1Click);
    connect(ui_->DDSClock1, &QAction::triggered, this, &TMainForm::DDSClock1Click);
    connect(ui_->About1, &QAction::triggered, this, &TMainForm::About1Click);
    connect(ui_->Properties2, &QAction::triggered, this, &TMainForm::Properties2Click);
    // Ten letters, each with a remember item (submenu 1) and a recall item (submenu 2); MemoryItem
    // stops the program if any of them is missing.
    for (int letter = 0; letter < 10; ++letter) {
        QAction *remember = MemoryItem(letter, 1);
        QAction *recall = MemoryItem(letter, 2);
        connect(remember, &QAction::triggered, this, [this, remember] { SaveItem(remember); });
        connect(recall, &QAction::triggered, this, [this, recall] { RecallItem(recall); });
    }

    connect(ui_->Knob1, &TKnob::OnChange, this, &TMainForm::Knob1Change);
    connect(ui_->Knob2, &TKnob::OnChange, this, &TMainForm::Knob2Change);
    connect(ui_->ArrowKey1, &TArrowKey::OnChange, this, &TMainForm::ArrowKey1Change);
    connect(ui_->ArrowKey2, &TArrowKey::OnChange, this, &TMainForm::ArrowKey2Change);
    // All ten digit keys share one handler, which reads the digit from the key's "Tag" property.
    for (QToolButton *key : digitKeys_)
        connect(key, &QToolButton::clicked, this, [this, key] { SpeedButton1Click(key); });
    connect(ui_->SpeedButton13, &QToolButton::clicked, this, &TMainForm::SpeedButton13Click);
    connect(ui_->SpeedButton11, &QToolButton::clicked, this, &TMainForm::SpeedButton11Click);
    connect(ui_->SpeedButton15, &QToolButton::clicked, this, &TMainForm::SpeedButton15Click);
    connect(ui_->SpeedButton12, &QToolButton::clicked, this, &TMainForm::SpeedButton12Click);
    connect(ui_->SpeedButton14, &QToolButton::clicked, this, &TMainForm::SpeedButton14Click);
    connect(ui_->SpeedButton16, &QToolButton::clicked, this, &TMainForm::SpeedButton16Click);
}

// Both items of a letter show its description.
void TMainForm::ShowMemoryCaption(int letter, const QString &caption) {
    MemoryItem(letter, 1)->setText(MenuText(caption));
    MemoryItem(letter, 2)->setText(MenuText(caption));
}

QAction *TMainForm::MemoryItem(int letter, int submenu) const {
    // The name is a letter counted from Unicode 65 plus the submenu digit: letter 0 with submenu 2
    // gives "A2".
    return FindControl<QAction>(this, QChar(65 + letter) + QString::number(submenu));
}

TTorryButton *TMainForm::Button(int number) const {
    return buttons_[number];
}

int TMainForm::ButtonNumber(const TTorryButton *button) const {
    // This is a linear scan; a button that is not in buttons_ gives -1, which the handlers pass on
    // to the instrument unchanged.
    for (int number = 0; number < Count; ++number)
        if (buttons_[number] == button)
            return number;
    return -1;
}

TLcdDisplay *TMainForm::DisplayWidget(int display) const {
    // Any number other than 0 selects the second display.
    return display == 0 ? ui_->LcdDisplay1 : ui_->LcdDisplay2;
}

TLcdDisplay *TMainForm::ActiveDisplay() const {
    return DisplayWidget(Model().ActiveDisplay());
}

// Redraws the LED and enabled state of every button in Settings, both displays and the keypad
// mode; it runs at construction and after every instrument change.
void TMainForm::ShowModel() {
    for (int number : Settings) {
        Button(number)->SetLedOn(Model().LedOn(number));
        Button(number)->SetEnabled(Model().Enabled(number));
    }
    ShowDisplay(0);
    ShowDisplay(1);
    ShowKeypad();
}

void TMainForm::ShowKeypad() {
    // While a number is typed, knobs and arrow pads are disabled so only the keypad can change the
    // value.
    const bool typing = Model().KeypadMode;
    for (QWidget *control :
         std::initializer_list<QWidget *>{ui_->Knob1, ui_->ArrowKey1, ui_->Knob2, ui_->ArrowKey2})
        control->setEnabled(!typing);
    for (QToolButton *key : typingKeys_)
        key->setEnabled(typing);
}

void TMainForm::ShowDisplay(int display) {
    const TDisplayState &state = Model().Display(display);
    TLcdDisplay *widget = DisplayWidget(display);
    widget->SetValue(state.Value);
    widget->SetDecimalPoint(state.DecimalPoint);
    widget->SetNeededDigits(state.NeededDigits);
    widget->SetSymbols(state.Symbols);
    // The knob's and display's names follow whichever parameter is shown now.
    ShowEditedNames(display);
}

void TMainForm::ShowParameter(int Index) {
    // The whole display is redrawn, not only the one parameter.
    ShowDisplay(TPanelModel::DisplayOf(Index));
}

bool TMainForm::event(QEvent *event) {
    // activated_ makes only the first activation run the sequence, and it also stops the fallback
    // in showEvent from running it a second time.
    if (event->type() == QEvent::WindowActivate && !activated_)
        FormActivate();
    if (event->type() == QEvent::Paint && !firstFrameShown_) {
        firstFrameShown_ = true;
        // Queued: the frame reaches the screen when the delivery of this paint is done.
        QMetaObject::invokeMethod(this, &TMainForm::FirstFrameDone, Qt::QueuedConnection);
    }
    return QMainWindow::event(event);
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // A desktop without a window manager never activates the window; the last state is loaded
    // all the same, right after the first show.
    QTimer::singleShot(0, this, [this] {
        if (!activated_)
            FormActivate();
    });
}

void TMainForm::FormActivate() {
    activated_ = true;
    // Remote clients are let in once the panel shows its state, also when a broken rule ends
    // the sequence early.
    const auto announce = qScopeGuard([this] { emit StateShown(); });
    // The display is picked before Start, so the cursor is switched on for the display that was
    // active before Start ran.
    TLcdDisplay *left = ActiveDisplay();
    instrument_.Start();
    left->BlinkCursor(true);
    const TIniFile ini(IniFileName());
    // A missing key gives csGreen; the cast keeps only the low 8 bits, so a stored 257 would give
    // schema 1.
    const qint32 colorSet = ini.ReadInteger(GeneralSection, ColorSetKey, csGreen);
    ui_->LcdDisplay1->SetColorSchema(TColorSchema(quint8(colorSet)));
    // The second display always takes the first one's schema, so only one value is saved.
    ui_->LcdDisplay2->SetColorSchema(ui_->LcdDisplay1->ColorSchema());
}

void TMainForm::Timer1Timer() {
    // A box opened inside a tick runs an event loop of its own, where the next tick must wait.
    if (inTick_)
        return;
    // The rollback clears inTick_ again even when Tick throws.
    const QScopedValueRollback<bool> inTick(inTick_, true);
    // BlinkCount cycles 0, 1, 2, so BlinkCursor(false) is called on every third tick, once every
    // 600 ms at a 200 ms interval.
    if (BlinkCount == 0)
        ActiveDisplay()->BlinkCursor(false);
    BlinkCount = (BlinkCount + 1) % 3;
    // The link indicator is refreshed before the tick, from the link's state at that moment.
    ShowLink();
    instrument_.Tick();
}

void TMainForm::ShowLastResult() {
    SetStatusText(ResultPanel, instrument_.Link().LastResult()
                                   ? QStringLiteral("Last setting was succesful")
                                   : QStringLiteral("Last setting failed"));
}

void TMainForm::ShowLink() {
    const TLink &link = instrument_.Link();
    // The LED is set only when it differs from the link, which avoids a redraw on each tick.
    if (link.IsConnected() != ui_->Btn41->LedOn())
        ui_->Btn41->SetLedOn(link.IsConnected());
    // "No answer" shows only while connected and not answering; in every other case the panel is
    // cleared.
    SetStatusText(LinkPanel, link.IsConnected() && !link.Answering() ? QStringLiteral("No answer")
                                                                     : QString());
}

void TMainForm::Btn41Click() {
    // With no factory, or a factory that returns null, the click does nothing.
    TConnectionForm *connection = windows_.Connection ? windows_.Connection() : nullptr;
    if (!connection)
        return;
    // Clicks made while the link is busy take effect in turn, each on the state the one before
    // leaves.
    const bool connect = !connection->ConnectRequested();
    // When disconnecting, everything is sent first, then the link is dropped.
    if (!connect)
        connection->SendAll();
    connection->SetConnected(connect);
}

void TMainForm::UpdateTitle() {
    const QString &description = instrument_.Description();
    if (!description.isEmpty()) {
        setWindowTitle(Title + QStringLiteral(" - ") + description);
        SetApplicationTitle(QStringLiteral("DDS - ") + description);
    } else {
        setWindowTitle(Title);
        SetApplicationTitle(QStringLiteral("Veltrane"));
    }
}

void TMainForm::FormClose() {
    // closed_ stops a second close from saving the state again.
    if (closed_)
        return;
    closed_ = true;
    instrument_.SaveLastState();
    TIniFile ini(IniFileName());
    ini.WriteInteger(GeneralSection, ColorSetKey, ui_->LcdDisplay1->ColorSchema());
    // Nothing reaches the INI file until UpdateFile writes it.
    ini.UpdateFile();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // The timer stops before the state is saved, so no tick changes the instrument after the save.
    Timer1.stop();
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::Exit1Click() {
    close();
}

template <typename Dialog> void TMainForm::ShowModal(const std::function<Dialog *()> &make) {
    // exec blocks in its own event loop, where the timer keeps ticking; the dialog is not deleted
    // here and stays with whoever made it.
    if (QDialog *dialog = make ? make() : nullptr)
        dialog->exec();
}

void TMainForm::Properties1Click() {
    ShowModal(windows_.Connection);
}

void TMainForm::RemoteControl1Click() {
    ShowModal(windows_.Remote);
}

void TMainForm::DDSClock1Click() {
    ShowModal(windows_.Speed);
}

void TMainForm::About1Click() {
    ShowModal(windows_.About);
}

QString TMainForm::StatusText(int panel) const {
    return statusPanels_[panel]->text();
}

void TMainForm::SetStatusText(int panel, const QString &text) {
    statusPanels_[panel]->setText(text);
}

void TMainForm::ShowRemoteClients(int count) {
    // Any positive count shows "Remote"; zero clears the panel.
    SetStatusText(RemotePanel, count > 0 ? QStringLiteral("Remote") : QString());
}

void TMainForm::ShowInstrument() {
    ShowModel();
    // A change of the edited parameter leaves no cursor hidden on the display now at rest.
    DisplayWidget(1 - Model().ActiveDisplay())->BlinkCursor(true);
}

void TMainForm::ShowFunctionSent(bool sent) {
    SetStatusText(ResultPanel,
                  sent ? QStringLiteral("Mode set OK") : QStringLiteral("Mode set failed"));
}

void TMainForm::FunctionChange(TTorryButton *Sender) {
    // The button's Tag is the function number the instrument expects.
    instrument_.SelectFunction(Sender->Tag());
}

void TMainForm::ParameterChange(TTorryButton *Sender) {
    const int next = Sender->Tag();
    // When the new parameter is on the other display, the cursor of the display being left is
    // switched on before the selection moves.
    if (OnRightDisplay(next) != OnRightDisplay(Model().EditedParameter))
        ActiveDisplay()->BlinkCursor(true);
    instrument_.SelectParameter(next);
}

void TMainForm::OutIChange(TTorryButton *Sender) {
    // The PanelButtons number of the pressed button tells the instrument which output mode is
    // meant.
    instrument_.SelectOutputI(ButtonNumber(Sender));
}

void TMainForm::OutQChange(TTorryButton *Sender) {
    instrument_.SelectOutputQ(ButtonNumber(Sender));
}

void TMainForm::ComparatorChange(TTorryButton *Sender) {
    instrument_.SelectComparator(ButtonNumber(Sender));
}

void TMainForm::SincClick(TTorryButton *) {
    // The new state is the model's LED inverted, not the button's own state, so the two cannot
    // drift apart.
    instrument_.SetFilter(!Model().LedOn(Filter));
}

void TMainForm::BacklightClick(TTorryButton *) {
    instrument_.SetBacklight(!Model().LedOn(Backlight));
}

void TMainForm::White1Click(QAction *Sender) {
    // The property is read as an int, so an item without a "Tag" gives schema 0.
    ui_->LcdDisplay1->SetColorSchema(TColorSchema(Sender->property("Tag").toInt()));
    ui_->LcdDisplay2->SetColorSchema(ui_->LcdDisplay1->ColorSchema());
}

void TMainForm::KnobChange(int knob, TKnob *Sender) {
    instrument_.KnobChange(knob, Sender->Position());
}

void TMainForm::Knob1Change(TKnob *Sender) {
    KnobChange(0, Sender);
}

void TMainForm::Knob2Change(TKnob *Sender) {
    KnobChange(1, Sender);
}

void TMainForm::ArrowKeyChange(int pad, TArrowButton Button) {
    // The instrument turns the arrow into a step; 0 means the arrow changes nothing on the knob.
    const int step = instrument_.ArrowKeyChange(pad, Button);
    if (step == 0)
        return;
    // The knob's change event does the step, as a turn by hand would.
    TKnob *knob = pad == 0 ? ui_->Knob1 : ui_->Knob2;
    // The sum is done unsigned so it wraps instead of overflowing: position 2147483647 stepped by
    // 1 becomes -2147483648.
    knob->SetPosition(qint32(quint32(knob->Position()) + quint32(step)));
}

void TMainForm::ArrowKey1Change(TArrowKey *, TArrowButton Button) {
    ArrowKeyChange(0, Button);
}

void TMainForm::ArrowKey2Change(TArrowKey *, TArrowButton Button) {
    ArrowKeyChange(1, Button);
}

void TMainForm::SpeedButton13Click() {
    instrument_.KeypadNum();
}

void TMainForm::SpeedButton1Click(QToolButton *Sender) {
    // The digit comes from the key's "Tag" property, not from its text.
    instrument_.KeypadDigit(Sender->property("Tag").toInt());
}

void TMainForm::SpeedButton11Click() {
    instrument_.KeypadDelete();
}

void TMainForm::SpeedButton15Click() {
    instrument_.KeypadSign();
}

void TMainForm::SpeedButton12Click() {
    instrument_.KeypadEnter();
}

void TMainForm::SpeedButton14Click() {
    instrument_.KeypadEscape();
}

void TMainForm::SpeedButton16Click() {
    instrument_.KeypadThousand();
}

void TMainForm::FormKeyPress(QChar Key) {
    // A digit typed outside keypad mode first enters it through "NUM", so pressing 5 starts a
    // number with 5.
    if (Key >= u'0' && Key <= u'9') {
        if (!Model().KeypadMode)
            SpeedButton13Click();
        instrument_.KeypadDigit(Key.digitValue());
        return;
    }
    // Outside keypad mode every key other than a digit is ignored.
    if (!Model().KeypadMode)
        return;
    // The codes 27, 8 and 13 are the ones keyPressEvent makes from Escape, Backspace and Return or
    // Enter.
    switch (Key.unicode()) {
    case 27:
        SpeedButton14Click();
        break;
    case 8:
        SpeedButton11Click();
        break;
    case 13:
        SpeedButton12Click();
        break;
    case u'-':
        SpeedButton15Click();
        break;
    default:
        break;
    }
}

void TMainForm::keyPressEvent(QKeyEvent *event) {
    // A knob or an arrow pad with the focus takes its own keys; typing is for the window.
    QWidget *focus = QApplication::focusWidget();
    if (qobject_cast<TKnob *>(focus) || qobject_cast<TArrowKey *>(focus)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    QChar key;
    switch (event->key()) {
    case Qt::Key_Escape:
        key = QChar(27);
        break;
    case Qt::Key_Backspace:
        key = QChar(8);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = QChar(13);
        break;
    default:
        // Keys whose text is not exactly one character leave key null and go to the base class.
        if (event->text().size() == 1)
            key = event->text().at(0);
        break;
    }
    // Combinations with Ctrl or Alt are passed on untouched, so "Alt+5" types nothing.
    if (key.isNull() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    FormKeyPress(key);
}

bool TMainForm::EditSetupInfo(const QDateTime &created) {
    TDataForm *data = windows_.Data ? windows_.Data() : nullptr;
    if (!data)
        return false;
    // The dialog opens with the description in use and the given creation time.
    data->SetDescription(instrument_.Description());
    data->SetCreated(created);
    if (data->exec() != QDialog::Accepted)
        return false;
    // The instrument gets the setup only when the user accepted the dialog.
    instrument_.SetSetup({data->GetDescription(), data->GetCreated()});
    return true;
}

void TMainForm::SaveItem(QAction *Sender) {
    // A new memory is stamped with the current time, and is remembered only if the dialog is
    // accepted; the item's "Tag" property is the memory number.
    if (EditSetupInfo(QDateTime::currentDateTime()))
        instrument_.Remember(Sender->property("Tag").toInt());
}

void TMainForm::RecallItem(QAction *Sender) {
    // The display is taken before Recall, so the cursor is switched on for the display that was
    // active before the recalled state loaded.
    TLcdDisplay *left = ActiveDisplay();
    if (instrument_.Recall(Sender->property("Tag").toInt()))
        left->BlinkCursor(true);
}

void TMainForm::Properties2Click() {
    // The dialog opens with the setup's stored creation time; whether the user cancelled does not
    // matter here.
    EditSetupInfo(instrument_.Created());
}

void TMainForm::ConnectDisplayDigits() {
    for (TLcdDisplay *display : {ui_->LcdDisplay1, ui_->LcdDisplay2}) {
        connect(display, &TLcdDisplay::OnDigitClick, this, &TMainForm::DisplayDigitClick);
        connect(display, &TLcdDisplay::OnDigitWheel, this, &TMainForm::DisplayDigitWheel);
    }
}

TKnob *TMainForm::DisplayKnob(int display) const {
    return display == 0 ? ui_->Knob1 : ui_->Knob2;
}

void TMainForm::DisplayDigitClick(TLcdDisplay *Sender, int Digit) {
    // Any sender other than the first display counts as display 1.
    const int display = Sender == ui_->LcdDisplay1 ? 0 : 1;
    instrument_.SelectDigit(display, Digit);
}

void TMainForm::DisplayDigitWheel(TLcdDisplay *Sender, int Digit, int Notches) {
    const int display = Sender == ui_->LcdDisplay1 ? 0 : 1;
    // When the instrument refuses the digit, the wheel turn is dropped and no step is made.
    if (!instrument_.SelectDigit(display, Digit))
        return;
    // The knob's change event does the steps, as the arrow pad's up and down arrows do.
    DisplayKnob(display)->Step(Notches);
}

void TMainForm::ShowEditedNames(int display) {
    const int parameter = Model().ShownParameter(display);
    // simplified collapses runs of whitespace, line breaks included, so a two-line caption
    // "Frequency\n1" becomes "Frequency 1".
    const QString name = ParameterButtons[parameter]->Caption().simplified();
    TKnob *knob = DisplayKnob(display);
    // Each redraw calls this, so an unchanged name returns early and leaves the tooltip and
    // accessible texts as they are.
    if (knob->accessibleName() == name)
        return;
    knob->setAccessibleName(name);
    knob->setToolTip(
        QStringLiteral("Turn to change %1 by the digit under the display's cursor: drag it round, "
                       "use the mouse wheel, or the arrow keys, Page Up and Page Down once it has "
                       "the focus.")
            .arg(name));
    DisplayWidget(display)->setAccessibleDescription(name);
}
