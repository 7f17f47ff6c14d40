#include "link/Prefs.h"

#include "link/Connection.h"
#include "platform/IniFiles.h"
#include "platform/MessageBox.h"
#include "platform/RuleViolation.h"
#include "platform/WaitCursor.h"

#include "ui_Prefs.h"

LinkPort &TConnectionForm::PortOf(const TConnectionOptions &options, TDriverLinkPort &driverPort) {
    return options.Port ? *options.Port : driverPort;
}

TConnectionForm::TConnectionForm(const QString &iniFileName, const TConnectionOptions &options,
                                 QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TConnectionForm>()), iniFileName_(iniFileName),
      port_(PortOf(options, driverPort_)), givenDevices_(options.Devices) {
    ui_->setupUi(this);
    CPDriver_.SetInputTimeout(options.Timeout);
    CPDriver_.SetOutputTimeout(options.Timeout);
    connect(ui_->CPort, &QComboBox::currentIndexChanged, this, &TConnectionForm::CPortChange);
    connect(ui_->DeviceBox, &QComboBox::currentTextChanged, this,
            &TConnectionForm::DeviceBoxChange);
    reconnectTimer_.setInterval(ReconnectInterval);
    connect(&reconnectTimer_, &QTimer::timeout, this, &TConnectionForm::TryReconnect);
    connect(&CPDriver_, &TCommPortDriver::PortLost, this, &TConnectionForm::PortLost);
    FormCreate();
}

TConnectionForm::~TConnectionForm() {
    FormDestroy();
}

int TConnectionForm::GetPortIndex() const {
    return ui_->CPort->currentIndex();
}

void TConnectionForm::SetPortIndex(int index) {
    ui_->CPort->setCurrentIndex(qBound(0, index, PortCount - 1));
}

bool TConnectionForm::GetAutoConnect() const {
    return ui_->CheckBox1->isChecked();
}

void TConnectionForm::SetAutoConnect(bool autoConnect) {
    ui_->CheckBox1->setChecked(autoConnect);
}

QString TConnectionForm::PortDevice(int index) const {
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

bool TConnectionForm::SetConnected(bool connect) {
    reconnectTimer_.stop();
    TWaitCursor wait;
    const int index = GetPortIndex();
    const QString device = PortDevice(index);
    const bool entered = ReconnectLink(port_, protocol_, connect, index + 1, device);
    if (connect) {
        // Kept for the dialog, which tells the user why the port stays closed.
        refusedError_ = port_.IsPortOpen() ? QSerialPort::NoError : port_.OpenError();
        refusedDevice_ = device;
        ShowPortNote();
    }
    return entered;
}

void TConnectionForm::PortLost() {
    // An adapter pulled out may come back under the same name: it is looked for again, without
    // blocking the window, since a missing device fails to open at once.
    if (GetAutoConnect())
        reconnectTimer_.start();
}

void TConnectionForm::TryReconnect() {
    if (IsConnected() || !GetAutoConnect()) {
        reconnectTimer_.stop();
        return;
    }
    const int index = GetPortIndex();
    if (!ReconnectLink(port_, protocol_, true, index + 1, PortDevice(index))) {
        // A device that opened but did not enter the link is tried again as a whole.
        port_.ClosePort();
        return;
    }
    reconnectTimer_.stop();
    // The generator may have restarted while it was away: everything it was sent goes again.
    cache_.MarkValidPending();
}

void TConnectionForm::FormCreate() {
    {
        const TIniFile ini(iniFileName_);
        const TConnectionSettings settings = ReadConnectionSettings(ini);
        SetPortIndex(settings.PortIndex);
        SetAutoConnect(settings.AutoConnect);
        namedDevices_ = ReadPortDevices(ini);
    }
    ShowPortDevice();
    if (GetAutoConnect())
        SetConnected(true);
}

void TConnectionForm::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    TWaitCursor wait;
    // The link is closed and the settings saved even when a pending value cannot be sent.
    try {
        SendPending();
    } catch (const ERuleViolation &e) {
        ShowMessage(e.Message());
    }
    SetConnected(false);
    try {
        WriteConnectionSettings();
    } catch (const ERuleViolation &e) {
        ShowMessage(e.Message());
    }
}

void TConnectionForm::WriteConnectionSettings() {
    TIniFile ini(iniFileName_);
    ::WriteConnectionSettings(ini, {GetPortIndex(), GetAutoConnect()});
    WritePortDevices(ini, namedDevices_);
    ini.UpdateFile();
}

void TConnectionForm::SaveSetup(TIniFile &ini, const QString &section) {
    ::SaveSetup(ini, section, cache_, setup_);
}

bool TConnectionForm::LoadSetup(const TIniFile &ini, const QString &section) {
    return ::LoadSetup(ini, section, cache_, setup_);
}

bool TConnectionForm::FlashClockConfig(quint8 chipVariant, quint16 crystal, quint8 pllControl,
                                       quint32 maxOutput, quint32 second,
                                       const TScaleFactors &factors) {
    return ::FlashClockConfig(port_,
                              {chipVariant, crystal, pllControl, maxOutput, second, factors});
}

void TConnectionForm::showEvent(QShowEvent *event) {
    shownWith_ = {GetPortIndex(), GetAutoConnect(), namedDevices_};
    // Adapters come and go: the list is taken afresh each time the dialog opens.
    showingDevice_ = true;
    ui_->DeviceBox->clear();
    ui_->DeviceBox->addItems(SystemSerialDevices());
    showingDevice_ = false;
    ShowPortDevice();
    QDialog::showEvent(event);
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
    ui_->PortNote->setVisible(!note.isEmpty());
}
