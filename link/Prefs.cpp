/*
 * Backs the connection dialog, which keeps the port index and auto-connect in its own controls and
 * the device names in maps. Creation reads the INI file, puts the run's own port in place when one
 * was given, and connects when auto-connect is on. Connecting forwards to the link, and the open
 * error it reports is kept so the note under the device box can explain it. Cancel restores the
 * values taken when the dialog was shown. Destruction writes the settings once, with the file's
 * own choices when a run port stood in for them.
 */
#include "link/Prefs.h"

#include "link/Connection.h"
#include "platform/IniFiles.h"
#include "platform/MessageBox.h"
#include "platform/RuleViolation.h"

#include "ui_Prefs.h"

#include <QPointer>

TConnectionForm::TConnectionForm(TLink &link, const QString &iniFileName,
                                 const TConnectionOptions &options, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TConnectionForm>()), iniFileName_(iniFileName),
      link_(link), givenDevices_(options.Devices), runPort_(options.RunPort) {
    ui_->setupUi(this);
    connect(ui_->CPort, &QComboBox::currentIndexChanged, this, &TConnectionForm::CPortChange);
    connect(ui_->DeviceBox, &QComboBox::currentTextChanged, this,
            &TConnectionForm::DeviceBoxChange);
    connect(&link_, &TLink::FellIdle, this, &TConnectionForm::LinkFellIdle);
    connect(&link_, &TLink::Changed, this, &TConnectionForm::LinkChanged);
    connect(&link_, &TLink::AnsweringChanged, this, &TConnectionForm::AnsweringChanged);
    // Asked by the link after a port is lost: with auto-connect off no search is made; index 0
    // becomes COM1.
    link_.ReconnectTarget = [this]() -> std::optional<TPortChoice> {
        if (!GetAutoConnect())
            return std::nullopt;
        return TPortChoice{GetPortIndex() + 1, PortDevice(GetPortIndex())};
    };
    FormCreate();
}

TConnectionForm::~TConnectionForm() {
    FormDestroy();
}

int TConnectionForm::GetPortIndex() const {
    return ui_->CPort->currentIndex();
}

void TConnectionForm::SetPortIndex(int index) {
    // Out-of-range indexes are clamped, so 20 selects 15 (COM16) and -3 selects 0.
    ui_->CPort->setCurrentIndex(qBound(0, index, PortCount - 1));
}

bool TConnectionForm::GetAutoConnect() const {
    return ui_->CheckBox1->isChecked();
}

void TConnectionForm::SetAutoConnect(bool autoConnect) {
    ui_->CheckBox1->setChecked(autoConnect);
}

QString TConnectionForm::PortDevice(int index) const {
    // A name from the file or the user wins over the creator's device, which wins over the system
    // default; index 2 with neither gives the default path for COM3.
    const QString named = namedDevices_.value(index).trimmed();
    if (!named.isEmpty())
        return named;
    const QString given = givenDevices_.value(index);
    return given.isEmpty() ? TCommPortDriver::DefaultDevicePath(index + 1) : given;
}

void TConnectionForm::SetPortDevice(int index, const QString &device) {
    if (index < 0 || index >= PortCount)
        return;
    namedDevices_.insert(index, device.trimmed());
    if (index == GetPortIndex())
        ShowPortDevice();
}

void TConnectionForm::SetConnected(bool connect, QObject *context, std::function<void(bool)> done) {
    const int index = GetPortIndex();
    const QString device = PortDevice(index);
    // Disconnecting passes no port, so the link only leaves and closes.
    link_.SetConnected(
        connect ? std::optional<TPortChoice>(TPortChoice{index + 1, device}) : std::nullopt, this,
        [this, connect, device, done = UnlessGone(context, std::move(done))](
            bool entered, QSerialPort::SerialPortError openError) {
            // Only a connect request records the refused device and error; a disconnect leaves the
            // last note as it was.
            if (connect) {
                // Kept for the dialog, which tells the user why the port stays
                // closed.
                refusedError_ = openError;
                refusedDevice_ = device;
                ShowPortNote();
            }
            if (done)
                done(entered);
        });
}

void TConnectionForm::FormCreate() {
    {
        const TIniFile ini(iniFileName_);
        const TConnectionSettings settings = ReadConnectionSettings(ini);
        SetPortIndex(settings.PortIndex);
        SetAutoConnect(settings.AutoConnect);
        namedDevices_ = ReadPortDevices(ini);
    }
    if (runPort_) {
        // The file's values are saved before the run port overrides them, so
        // WriteConnectionSettings can put them back.
        fileChoices_ = Choices{GetPortIndex(), GetAutoConnect(), namedDevices_};
        SetPortIndex(runPort_->ComPort - 1);
        if (!runPort_->Device.isEmpty())
            namedDevices_.insert(GetPortIndex(), runPort_->Device);
    }
    ShowPortDevice();
    if (GetAutoConnect())
        SetConnected(true);
}

void TConnectionForm::FormDestroy() {
    // FormDestroy may be called explicitly and then again by the destructor; the second call
    // returns here.
    if (destroyed_)
        return;
    destroyed_ = true;
    // The link outlives this window: it no longer asks it where to look for a lost port.
    link_.ReconnectTarget = {};
    try {
        WriteConnectionSettings();
    } catch (const ERuleViolation &e) {
        ShowMessage(e.Message());
    }
}

void TConnectionForm::WriteConnectionSettings() {
    TIniFile ini(iniFileName_);
    const Choices kept =
        fileChoices_.value_or(Choices{GetPortIndex(), GetAutoConnect(), namedDevices_});
    ::WriteConnectionSettings(ini, {kept.portIndex, GetAutoConnect()});
    WritePortDevices(ini, kept.devices);
    ini.UpdateFile();
}

void TConnectionForm::showEvent(QShowEvent *event) {
    // Snapshot that reject restores on cancel.
    shownWith_ = {GetPortIndex(), GetAutoConnect(), namedDevices_};
    // Adapters come and go: the list is taken afresh each time the dialog opens.
    showingDevice_ = true;
    ui_->DeviceBox->clear();
    ui_->DeviceBox->addItems(SystemSerialDevices());
    showingDevice_ = false;
    ShowPortDevice();
    CentreOnMainWindow();
    QDialog::showEvent(event);
}

void TConnectionForm::CentreOnMainWindow() {
    // Wherever the main window stands now, also after it was moved since the last showing.
    const QWidget *main = parentWidget();
    if (!main)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(main->frameGeometry().center());
    move(frame.topLeft());
}

void TConnectionForm::accept() {
    // The user's choice replaces what the file held, the run's own port included.
    fileChoices_.reset();
    QDialog::accept();
}

void TConnectionForm::reject() {
    // Cancel leaves the choices as the dialog found them.
    namedDevices_ = shownWith_.devices;
    SetPortIndex(shownWith_.portIndex);
    SetAutoConnect(shownWith_.autoConnect);
    ShowPortDevice();
    QDialog::reject();
}

void TConnectionForm::CPortChange() {
    ShowPortDevice();
}

void TConnectionForm::DeviceBoxChange(const QString &text) {
    // Ignores text changes made by this code rather than by the user.
    if (showingDevice_)
        return;
    namedDevices_.insert(GetPortIndex(), text.trimmed());
    ShowPortNote();
}

void TConnectionForm::ShowPortDevice() {
    showingDevice_ = true;
    ui_->DeviceBox->setCurrentText(PortDevice(GetPortIndex()));
    showingDevice_ = false;
    ShowPortNote();
}

void TConnectionForm::ShowPortNote() {
    const QString device = PortDevice(GetPortIndex());
    const QString note =
        DeviceAccessNote(device, device == refusedDevice_ ? refusedError_ : QSerialPort::NoError);
    ui_->PortNote->setText(note);
    // An empty note hides the label.
    ui_->PortNote->setVisible(!note.isEmpty());
}
