#include "panel/Main.h"

#include "controls/Knob.h"
#include "controls/LcdDisplay.h"
#include "controls/arrowkey.h"
#include "link/Prefs.h"
#include "panel/Dataprops.h"
#include "panel/Remoteprops.h"
#include "platform/IniFiles.h"
#include "platform/MessageBox.h"
#include "platform/Torrybtn.h"

#include "ui_Main.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QToolButton>

namespace {

using namespace PanelButtons;

const QString Title = QStringLiteral("Veltrane (AD985x)");
const QString NotAssigned = QStringLiteral("- not assigned -");
const QString MainSection = QStringLiteral("Main");
const QString GeneralSection = QStringLiteral("General");
const QString ColorSetKey = QStringLiteral("ColorSet");

constexpr int ClientWidth = 720;
constexpr int ClientHeight = 374;
constexpr int StatusBarHeight = 19;
constexpr std::array<int, 3> StatusPanelWidths = {50, 100, 100};
constexpr int RemotePanel = 0;
constexpr int LinkPanel = 1;
constexpr int ResultPanel = 2;

// A control the panel finds by name; a name missing from the window description is a fault
// of the program itself, found at the first start.
template <typename T> T *FindControl(const QObject *parent, const QString &name) {
    T *control = parent->findChild<T *>(name);
    if (!control)
        qFatal("The front panel has no control named %s", qPrintable(name));
    return control;
}

// Menu texts are shown as they are stored: an "&" is a letter, not a shortcut mark.
QString MenuText(const QString &caption) {
    QString text = caption;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

TMainForm::TMainForm(const QString &iniFileName, QWidget *parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TMainForm>()), iniFileName_(iniFileName) {
    ui_->setupUi(this);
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
        ui_->SB->addWidget(statusPanels_[i], i + 1 < int(statusPanels_.size()) ? 0 : 1);
    }
    setFixedSize(ClientWidth, ui_->MainMenu1->sizeHint().height() + ClientHeight);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(TimerInterval);
    connect(&Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    FormCreate();
    ConnectHandlers();
    ShowModel();
    Timer1.start();
}

TMainForm::~TMainForm() = default;

void TMainForm::SetWindows(const TPanelWindows &windows) {
    windows_ = windows;
    // The link's state shows the moment the link thread reports it, not only at the next tick.
    if (windows_.Connection) {
        connect(windows_.Connection, &TConnectionForm::LinkChanged, this, &TMainForm::ShowLink);
        connect(windows_.Connection, &TConnectionForm::AnsweringChanged, this,
                &TMainForm::ShowLink);
    }
    if (windows_.Remote)
        connect(windows_.Remote, &TRemoteForm::ClientCountChanged, this,
                &TMainForm::ShowRemoteClients);
}

void TMainForm::FormCreate() {
    for (int i = 0; i < FunctionCount; ++i)
        FunctionButtons[i] = FindControl<TTorryButton>(this, QStringLiteral("Btn%1").arg(i + 1));
    for (int i = 0; i < ParameterCount; ++i)
        ParameterButtons[i] =
            FindControl<TTorryButton>(this, QStringLiteral("Btn%1").arg(ParameterButton(i)));
    for (int number : Settings)
        buttons_[number] = FindControl<TTorryButton>(this, QStringLiteral("Btn%1").arg(number));
    buttons_[Connected] = ui_->Btn41;
    // The digit keys are SpeedButton1..SpeedButton10 and carry their digit as Tag.
    for (int digit = 0; digit < int(digitKeys_.size()); ++digit)
        digitKeys_[digit] =
            FindControl<QToolButton>(this, QStringLiteral("SpeedButton%1").arg(digit + 1));
    typingKeys_.assign(digitKeys_.begin(), digitKeys_.end());
    typingKeys_.insert(typingKeys_.end(),
                       {ui_->SpeedButton11, ui_->SpeedButton12, ui_->SpeedButton14,
                        ui_->SpeedButton15, ui_->SpeedButton16});
}

void TMainForm::ConnectHandlers() {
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

    for (QAction *item : ui_->Layout1->actions())
        connect(item, &QAction::triggered, this, [this, item] { White1Click(item); });
    connect(ui_->Exit1, &QAction::triggered, this, &TMainForm::Exit1Click);
    connect(ui_->Properties1, &QAction::triggered, this, &TMainForm::Properties1Click);
    connect(ui_->RemoteControl1, &QAction::triggered, this, &TMainForm::RemoteControl1Click);
    connect(ui_->DDSClock1, &QAction::triggered, this, &TMainForm::DDSClock1Click);
    connect(ui_->About1, &QAction::triggered, this, &TMainForm::About1Click);
    connect(ui_->Properties2, &QAction::triggered, this, &TMainForm::Properties2Click);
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
    return FindControl<QAction>(this, QChar(65 + letter) + QString::number(submenu));
}

TTorryButton *TMainForm::Button(int number) const {
    return buttons_[number];
}

int TMainForm::ButtonNumber(const TTorryButton *button) const {
    for (int number = 0; number < Count; ++number)
        if (buttons_[number] == button)
            return number;
    return -1;
}

TLcdDisplay *TMainForm::DisplayWidget(int display) const {
    return display == 0 ? ui_->LcdDisplay1 : ui_->LcdDisplay2;
}

TLcdDisplay *TMainForm::ActiveDisplay() const {
    return DisplayWidget(model_.ActiveDisplay());
}

void TMainForm::ShowModel() {
    for (int number : Settings) {
        Button(number)->SetLedOn(model_.LedOn(number));
        Button(number)->SetEnabled(model_.Enabled(number));
    }
    ShowDisplay(0);
    ShowDisplay(1);
    ShowKeypad();
    emit ModelShown();
}

void TMainForm::ShowKeypad() {
    const bool typing = model_.KeypadMode;
    for (QWidget *control :
         std::initializer_list<QWidget *>{ui_->Knob1, ui_->ArrowKey1, ui_->Knob2, ui_->ArrowKey2})
        control->setEnabled(!typing);
    for (QToolButton *key : typingKeys_)
        key->setEnabled(typing);
}

void TMainForm::ShowDisplay(int display) {
    const TDisplayState &state = model_.Display(display);
    TLcdDisplay *widget = DisplayWidget(display);
    widget->SetValue(state.Value);
    widget->SetDecimalPoint(state.DecimalPoint);
    widget->SetNeededDigits(state.NeededDigits);
    widget->SetSymbols(state.Symbols);
    emit ModelShown();
}

void TMainForm::ShowParameter(int Index) {
    model_.ShowParameter(Index);
    ShowDisplay(TPanelModel::DisplayOf(Index));
}

void TMainForm::SaveParameter(int Index) {
    model_.SaveParameter(Index);
}

void TMainForm::StoreSetting(quint8 Index, qint32 Value) {
    TPanelModel::StoreSetting(windows_.Connection->Cache(), Index, Value);
}

void TMainForm::StoreAllSettings() {
    model_.StoreAllSettings(windows_.Connection->Cache());
}

void TMainForm::LoadAllSettings() {
    // What the load did up to a refused value is shown as well.
    struct ShowOnExit {
        TMainForm *form;
        ~ShowOnExit() { form->ShowModel(); }
    } show{this};
    TLcdDisplay *left = ActiveDisplay();
    model_.LoadAllSettings(windows_.Connection->Cache());
    left->BlinkCursor(true);
}

bool TMainForm::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate && !activated_)
        FormActivate();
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
    struct AnnounceOnExit {
        TMainForm *form;
        ~AnnounceOnExit() { emit form->StateShown(); }
    } announce{this};
    StoreAllSettings();
    const TIniFile ini(iniFileName_);
    windows_.Connection->LoadSetup(ini, MainSection);
    LoadAllSettings();
    ShowParameter(0);
    ShowParameter(FirstRightParameter);
    UpdateTitle();
    LoadMemoryCaptions(ini);
    const qint32 colorSet = ini.ReadInteger(GeneralSection, ColorSetKey, csGreen);
    ui_->LcdDisplay1->SetColorSchema(TColorSchema(quint8(colorSet)));
    ui_->LcdDisplay2->SetColorSchema(ui_->LcdDisplay1->ColorSchema());
}

void TMainForm::Timer1Timer() {
    // A box opened inside a tick runs an event loop of its own, where the next tick must wait.
    if (inTick_ || !windows_.Connection)
        return;
    const QScopedValueRollback<bool> inTick(inTick_, true);
    if (BlinkCount == 0)
        ActiveDisplay()->BlinkCursor(false);
    BlinkCount = (BlinkCount + 1) % 3;
    ShowLink();
    // The pending slots go to the link thread when it is free, and the outcome shows once they
    // went; a busy link takes them at a later tick.
    if (!windows_.Connection->SendPending(this, [this] { ShowLastResult(); }))
        ShowLastResult();
}

void TMainForm::ShowLastResult() {
    SetStatusText(ResultPanel, windows_.Connection->LastResult()
                                   ? QStringLiteral("Last setting was succesful")
                                   : QStringLiteral("Last setting failed"));
}

void TMainForm::ShowLink() {
    TConnectionForm &connection = *windows_.Connection;
    if (connection.IsConnected() != ui_->Btn41->LedOn())
        ui_->Btn41->SetLedOn(connection.IsConnected());
    SetStatusText(LinkPanel, connection.IsConnected() && !connection.Answering()
                                 ? QStringLiteral("No answer")
                                 : QString());
}

void TMainForm::Btn41Click() {
    TConnectionForm &connection = *windows_.Connection;
    // Clicks made while the link is busy take effect in turn, each on the state the one before
    // leaves.
    const bool connect = !connection.ConnectRequested();
    if (!connect)
        connection.SendAll();
    connection.SetConnected(connect);
}

void TMainForm::UpdateTitle() {
    const QString &description = windows_.Connection->Description();
    if (!description.isEmpty()) {
        setWindowTitle(Title + QStringLiteral(" - ") + description);
        SetApplicationTitle(QStringLiteral("DDS - ") + description);
    } else {
        setWindowTitle(Title);
        SetApplicationTitle(QStringLiteral("Veltrane"));
    }
}

void TMainForm::LoadMemoryCaptions(const TIniFile &Ini) {
    for (int t = 0; t < 10; ++t) {
        const QString section = MemorySection(t);
        const QString caption =
            Ini.SectionExists(section)
                ? Ini.ReadString(section, QStringLiteral("SectionName"), NotAssigned)
                : NotAssigned;
        ShowMemoryCaption(t, caption);
    }
}

void TMainForm::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    TIniFile ini(iniFileName_);
    // Before the activation the link's cache holds nothing of the panel: the last state in
    // the file stays as it is.
    if (activated_)
        windows_.Connection->SaveSetup(ini, MainSection);
    ini.WriteInteger(GeneralSection, ColorSetKey, ui_->LcdDisplay1->ColorSchema());
    ini.UpdateFile();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    Timer1.stop();
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::Exit1Click() {
    close();
}

void TMainForm::ShowModal(QDialog *dialog) {
    if (dialog)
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
    SetStatusText(RemotePanel, count > 0 ? QStringLiteral("Remote") : QString());
}

void TMainForm::ShowRemoteChange() {
    ShowModel();
    // A change of the edited parameter leaves no cursor hidden on the display now at rest.
    DisplayWidget(1 - model_.ActiveDisplay())->BlinkCursor(true);
}

void TMainForm::SendFunction() {
    SendSetting(FunctionCommand, model_.CurrentFunction, [this](bool sent) {
        SetStatusText(ResultPanel,
                      sent ? QStringLiteral("Mode set OK") : QStringLiteral("Mode set failed"));
    });
}

void TMainForm::SendSwitch(quint8 command, qint32 value) {
    SendSetting(command, value, {});
}

void TMainForm::SendSetting(quint8 command, qint32 value, std::function<void(bool)> shown) {
    // A setting the generator does not take stays pending, so the timer sends it again.
    windows_.Connection->SendCommand(command, value, this, std::move(shown));
}

void TMainForm::FunctionChange(TTorryButton *Sender) {
    model_.SelectFunction(Sender->Tag());
    ShowModel();
    SendFunction();
}

void TMainForm::ParameterChange(TTorryButton *Sender) {
    SaveParameter(model_.EditedParameter);
    const int next = Sender->Tag();
    if (OnRightDisplay(next) != OnRightDisplay(model_.EditedParameter))
        ActiveDisplay()->BlinkCursor(true);
    model_.SelectParameter(next);
    ShowModel();
}

void TMainForm::OutIChange(TTorryButton *Sender) {
    const int button = ButtonNumber(Sender);
    SendSwitch(OutputICommand, TPanelModel::OutputIValue(button));
    model_.SelectOutputI(button);
    ShowModel();
}

void TMainForm::OutQChange(TTorryButton *Sender) {
    const int button = ButtonNumber(Sender);
    SendSwitch(OutputQCommand, TPanelModel::OutputQValue(button));
    model_.SelectOutputQ(button);
    ShowModel();
}

void TMainForm::ComparatorChange(TTorryButton *Sender) {
    const int button = ButtonNumber(Sender);
    SendSwitch(ComparatorCommand, TPanelModel::ComparatorValue(button));
    model_.SelectComparator(button);
    ShowModel();
}

void TMainForm::SincClick(TTorryButton *) {
    model_.SetLedOn(Filter, !model_.LedOn(Filter));
    ShowModel();
    SendSwitch(FilterCommand, model_.LedOn(Filter));
}

void TMainForm::BacklightClick(TTorryButton *) {
    model_.SetLedOn(Backlight, !model_.LedOn(Backlight));
    ShowModel();
    SendSwitch(BacklightCommand, model_.LedOn(Backlight));
}

void TMainForm::White1Click(QAction *Sender) {
    ui_->LcdDisplay1->SetColorSchema(TColorSchema(Sender->property("Tag").toInt()));
    ui_->LcdDisplay2->SetColorSchema(ui_->LcdDisplay1->ColorSchema());
}

void TMainForm::KnobChange(int knob, TKnob *Sender) {
    if (model_.KnobChange(windows_.Connection->Cache(), knob, Sender->Position()))
        ShowDisplay(knob);
}

void TMainForm::Knob1Change(TKnob *Sender) {
    KnobChange(0, Sender);
}

void TMainForm::Knob2Change(TKnob *Sender) {
    KnobChange(1, Sender);
}

void TMainForm::ArrowKeyChange(int pad, TArrowButton Button) {
    const int step = model_.ArrowKeyChange(pad, Button);
    ShowDisplay(pad);
    if (step == 0)
        return;
    // The knob's change event does the step, as a turn by hand would.
    TKnob *knob = pad == 0 ? ui_->Knob1 : ui_->Knob2;
    knob->SetPosition(qint32(quint32(knob->Position()) + quint32(step)));
}

void TMainForm::ArrowKey1Change(TArrowKey *, TArrowButton Button) {
    ArrowKeyChange(0, Button);
}

void TMainForm::ArrowKey2Change(TArrowKey *, TArrowButton Button) {
    ArrowKeyChange(1, Button);
}

void TMainForm::SpeedButton13Click() {
    model_.KeypadNum();
    ShowModel();
}

void TMainForm::SpeedButton1Click(QToolButton *Sender) {
    model_.KeypadDigit(Sender->property("Tag").toInt());
    ShowDisplay(model_.ActiveDisplay());
}

void TMainForm::SpeedButton11Click() {
    model_.KeypadDelete();
    ShowDisplay(model_.ActiveDisplay());
}

void TMainForm::SpeedButton15Click() {
    model_.KeypadSign();
    ShowDisplay(model_.ActiveDisplay());
}

void TMainForm::SpeedButton12Click() {
    model_.KeypadEnter(windows_.Connection->Cache());
    ShowModel();
}

void TMainForm::SpeedButton14Click() {
    model_.KeypadEscape();
    ShowModel();
}

void TMainForm::SpeedButton16Click() {
    model_.KeypadThousand();
    ShowDisplay(model_.ActiveDisplay());
}

void TMainForm::FormKeyPress(QChar Key) {
    if (Key >= u'0' && Key <= u'9') {
        if (!model_.KeypadMode)
            SpeedButton13Click();
        model_.KeypadDigit(Key.digitValue());
        ShowDisplay(model_.ActiveDisplay());
        return;
    }
    if (!model_.KeypadMode)
        return;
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
        if (event->text().size() == 1)
            key = event->text().at(0);
        break;
    }
    if (key.isNull() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    FormKeyPress(key);
}

bool TMainForm::EditSetupInfo(const QDateTime &created) {
    TConnectionForm &connection = *windows_.Connection;
    if (!windows_.Data)
        return false;
    windows_.Data->SetDescription(connection.Description());
    windows_.Data->SetCreated(created);
    if (windows_.Data->exec() != QDialog::Accepted)
        return false;
    connection.SetDescription(windows_.Data->GetDescription());
    connection.SetCreated(windows_.Data->GetCreated());
    return true;
}

void TMainForm::SaveItem(QAction *Sender) {
    if (EditSetupInfo(QDateTime::currentDateTime()))
        RememberSettings(Sender->property("Tag").toInt());
}

void TMainForm::RememberSettings(int letter) {
    TConnectionForm &connection = *windows_.Connection;
    ShowMemoryCaption(letter, connection.Description());
    UpdateTitle();
    TIniFile ini(iniFileName_);
    connection.SaveSetup(ini, MemorySection(letter));
}

void TMainForm::RecallItem(QAction *Sender) {
    RecallSettings(Sender->property("Tag").toInt());
}

bool TMainForm::RecallSettings(int letter) {
    const QString section = MemorySection(letter);
    const TIniFile ini(iniFileName_);
    if (!ini.SectionExists(section))
        return false;
    windows_.Connection->LoadSetup(ini, section);
    LoadAllSettings();
    ShowParameter(0);
    ShowParameter(FirstRightParameter);
    UpdateTitle();
    return true;
}

void TMainForm::Properties2Click() {
    if (EditSetupInfo(windows_.Connection->Created()))
        UpdateTitle();
}
