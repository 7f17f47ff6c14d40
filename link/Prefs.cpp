#include "link/Prefs.h"

#include "link/Connection.h"
#include "platform/IniFiles.h"
#include "platform/MessageBox.h"
#include "platform/RuleViolation.h"

#include "ui_Prefs.h"

#include <QPointer>

TConnectionForm::TConnectionForm(const QString &iniFileName, const TConnectionOptions &options,
                                 QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TConnectionForm>()), iniFileName_(iniFileName),
      link_(options.Port, options.Timeout), givenDevices_(options.Devices) {
    ui_->setupUi(this);
    connect(ui_->CPort, &QComboBox::currentIndexChanged, this, &TConnectionForm::CPortChange);
    connect(ui_->DeviceBox, &QComboBox::currentTextChanged, this,
            &TConnectionForm::DeviceBoxChange);
    reconnectTimer_.setInterval(ReconnectInterval);
    connect(&reconnectTimer_, &QTimer::timeout, this, &TConnectionForm::TryReconnect);
    connect(&link_, &TLinkThread::PortLost, this, &TConnectionForm::PortLost);
    connect(&link_, &TLinkThread::FellIdle, this, &TConnectionForm::LinkFellIdle);
    connect(&link_, &TLinkThread::AnsweringChanged, this, [this](bool answering) {
        ShowLinkState();
        emit AnsweringChanged(answering);
    });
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

template <typename Result>
void TConnectionForm::RunOnLink(std::function<Result(TLinkCore &)> work, QObject *context,
                                std::function<void(Result)> done) {
    const QPointer<QObject> receiver = context;
    link_.Run<Result>(std::move(work),
                      [this, receiver, context, done = std::move(done)](Result result) {
                          ShowLinkState();
                          if (done && (!context || receiver))
                              done(std::move(result));
                      });
}

void TConnectionForm::SetConnected(bool connect, QObject *context, std::function<void(bool)> done) {
    reconnectTimer_.stop();
    const int index = GetPortIndex();
    const QString device = PortDevice(index);
    ++connectRequests_;
    connectWish_ = connect;
    RunOnLink<std::pair<bool, QSerialPort::SerialPortError>>(
        [connect, index, device](TLinkCore &core) {
            const bool entered = core.Reconnect(connect, index + 1, device);
            return std::pair{entered, core.OpenError()};
        },
        nullptr,
        [this, connect, device, context = QPointer<QObject>(context), done,
         hasContext = context != nullptr](std::pair<bool, QSerialPort::SerialPortError> result) {
            --connectRequests_;
            if (connect) {
                // Kept for the dialog, which tells the user why the port stays closed.
                refusedError_ = result.second;
                refusedDevice_ = device;
                ShowPortNote();
            }
            if (done && (!hasContext || context))
                done(result.first);
        });
}

bool TConnectionForm::ConnectRequested() const {
    return connectRequests_ > 0 ? connectWish_ : IsConnected();
}

void TConnectionForm::ShowLinkState() {
    if (linkOpen_ == link_.IsConnected())
        return;
    linkOpen_ = link_.IsConnected();
    emit LinkChanged();
}

void TConnectionForm::PortLost() {
    ShowLinkState();
    // An adapter pulled out may come back under the same name: it is looked for again, without
    // blocking the window, since a missing device fails to open at once.
    if (GetAutoConnect())
        reconnectTimer_.start();
}

void TConnectionForm::TryReconnect() {
    if (IsConnected() || !GetAutoConnect() || connectRequests_ > 0) {
        if (IsConnected() || !GetAutoConnect())
            reconnectTimer_.stop();
        return;
    }
    // One try at a time, after whatever the link is doing.
    if (!LinkIdle())
        return;
    const int index = GetPortIndex();
    const QString device = PortDevice(index);
    RunOnLink<bool>(
        [index, device](TLinkCore &core) {
            if (core.Reconnect(true, index + 1, device))
                return true;
            // A device that opened but did not enter the link is tried again as a whole.
            core.Reconnect(false);
            return false;
        },
        nullptr,
        [this](bool entered) {
            if (!entered)
                return;
            reconnectTimer_.stop();
            // The generator may have restarted while it was away: everything it was sent goes
            // again.
            cache_.MarkValidPending();
        });
}

void TConnectionForm::SendCommand(quint8 command, qint32 value, QObject *context,
                                  std::function<void(bool, const TSlotValue &)> done) {
    cache_.SetCommandValue(command, value);
    const TSlotValue slot = cache_.Slot(command);
    RunOnLink<TSendResult>([slot](TLinkCore &core) { return core.SendCommand(slot); }, context,
                           [this, slot, done](const TSendResult &result) {
                               ShowSendResult(result, false);
                               if (done)
                                   done(result.Success, slot);
                           });
}

void TConnectionForm::SendAll() {
    const QList<TSlotValue> batch = cache_.ValidSlots();
    RunOnLink<TSendResult>([batch](TLinkCore &core) { return core.SendAll(batch); }, nullptr,
                           [this](const TSendResult &result) { ShowSendResult(result, false); });
}

bool TConnectionForm::SendPending(QObject *context, std::function<void()> done) {
    // A batch never queues behind a running exchange: what is stored meanwhile goes with the
    // next one.
    if (!IsConnected() || !LinkIdle())
        return false;
    const QList<TSlotValue> batch = cache_.PendingSlots();
    RunOnLink<TSendResult>([batch](TLinkCore &core) { return core.SendPending(batch); }, context,
                           [this, done](const TSendResult &result) {
                               ShowSendResult(result, true);
                               if (done)
                                   done();
                           });
    return true;
}

void TConnectionForm::ShowSendResult(const TSendResult &result, bool clearAcknowledged) {
    if (clearAcknowledged)
        for (const TSlotValue &slot : result.Acknowledged)
            cache_.ClearPendingIfUnchanged(slot);
    // Raised here, on the window's thread, where the application shows it.
    if (!result.Violation.isEmpty())
        throw ERuleViolation(result.Violation);
}

void TConnectionForm::FlashClockConfig(const TClockConfig &config, QObject *context,
                                       std::function<void(bool)> done) {
    RunOnLink<bool>([config](TLinkCore &core) { return core.FlashClockConfig(config); }, context,
                    std::move(done));
}

void TConnectionForm::ReadConfigWord(quint16 address, QObject *context,
                                     std::function<void(std::optional<quint32>)> done) {
    RunOnLink<std::optional<quint32>>(
        [address](TLinkCore &core) { return core.ReadConfigWord(address); }, context,
        std::move(done));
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
    reconnectTimer_.stop();
    const QDeadlineTimer finishBy(FinishTimeout);
    // A generator that does not answer gets one attempt of each exchange left; one that does
    // gets a few seconds to take them all.
    link_.GiveUpAt(QDeadlineTimer(Answering() ? FinishTimeout / 2 : 0));
    // What is pending now goes out after the exchanges under way, then the link is left and
    // closed; the link is closed and the settings saved even when a pending value cannot be sent.
    const QList<TSlotValue> batch = IsConnected() ? cache_.PendingSlots() : QList<TSlotValue>();
    // Read once the thread has ended; results it posts to this thread are no longer delivered,
    // since the window's loop is over.
    auto violation = std::make_shared<QString>();
    link_.Run<bool>(
        [batch, violation](TLinkCore &core) {
            if (core.State().Open)
                *violation = core.SendPending(batch).Violation;
            core.Reconnect(false);
            return true;
        },
        {});
    if (!link_.Finish(finishBy))
        qWarning("The link to the generator did not close in time.");
    else if (!violation->isEmpty())
        ShowMessage(*violation);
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
