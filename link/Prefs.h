#pragma once

#include "link/ClockTransfer.h"
#include "link/CommandProtocol.h"
#include "link/Link.h"
#include "link/LinkPort.h"
#include "link/RegisterCache.h"
#include "platform/ComDrv32.h"

#include <QDateTime>
#include <QDialog>
#include <QMap>
#include <QString>
#include <QTimer>
#include <memory>

namespace Ui {
class TConnectionForm;
}

// What the creator of the program's link and connection window decides beside the INI file.
struct TConnectionOptions {
    // The port the link runs on; none for the serial port driver the link thread makes.
    LinkPort *Port = nullptr;
    // The device each port index 0..15 stands for where the INI file's "Ports" names none.
    QMap<int, QString> Devices;
    // Send and receive time-outs of that driver in milliseconds.
    int Timeout = TCommPortDriver::DefaultTimeout;
    // The port of this run in place of the one the INI file chooses (with the device it stands
    // for, where one is given). The file keeps its own choice unless the user confirms the
    // dialog.
    std::optional<TPortChoice> RunPort;
};

// The "Connection properties" dialog over the instrument's link: the port it runs on and whether
// it connects at the start. Its link methods forward to the link, whose exchanges run on the
// link thread in the order they were asked for, so nothing here waits for the generator.
// Creation reads section "Connection" and connects when auto-connect is on; destruction writes
// the section.
class TConnectionForm : public QDialog {
    Q_OBJECT

public:
    static constexpr int PortCount = 16;

    TConnectionForm(TLink &link, const QString &iniFileName, const TConnectionOptions &options = {},
                    QWidget *parent = nullptr);
    ~TConnectionForm() override;

    const QString &IniFileName() const { return iniFileName_; }

    // Connection settings: the port index 0..15 (COM1..COM16) and auto-connect live in the
    // dialog's controls.
    int GetPortIndex() const;
    void SetPortIndex(int index);
    bool GetAutoConnect() const;
    void SetAutoConnect(bool autoConnect);
    // The device a port index stands for; an empty device brings back the system's own.
    QString PortDevice(int index) const;
    void SetPortDevice(int index, const QString &device);
    // Leaves and closes the link; with connect set, opens it on the chosen port and enters it.
    // Runs on the link thread after the exchanges given before; done, if still there, gets the
    // enter handshake's result. Either way the user decided, so a reconnection under way stops.
    void SetConnected(bool connect, QObject *context = nullptr,
                      std::function<void(bool)> done = {});
    // What the last SetConnected asked for, whether or not it ran yet; the link's state when
    // none waits.
    bool ConnectRequested() const { return link_.ConnectRequested(); }
    // A port lost under an open link is tried again every second while auto-connect is on.
    bool Reconnecting() const { return link_.Reconnecting(); }
    void FormCreate();
    // Writes the connection settings; runs once, at the latest from the destructor. Never
    // raises: a failure is shown.
    void FormDestroy();

    // The link, as the link thread last reported it.
    TLink &Link() { return link_; }
    bool IsConnected() const { return link_.IsConnected(); }
    bool LinkIdle() const { return link_.Idle(); }
    bool Answering() const { return link_.Answering(); }
    bool LastResult() const { return link_.LastResult(); }
    void SendCommand(quint8 command, qint32 value, QObject *context = nullptr,
                     std::function<void(bool)> done = {}) {
        link_.SendCommand(command, value, context, std::move(done));
    }
    void SendAll() { link_.SendAll(); }
    bool SendPending(QObject *context = nullptr, std::function<void()> done = {}) {
        return link_.SendPending(context, std::move(done));
    }
    void FlashClockConfig(const TClockConfig &config, QObject *context,
                          std::function<void(bool)> done) {
        link_.FlashClockConfig(config, context, std::move(done));
    }
    void ReadConfigWord(quint16 address, QObject *context,
                        std::function<void(std::optional<quint32>)> done) {
        link_.ReadConfigWord(address, context, std::move(done));
    }

    // The register cache.
    RegisterCache &Cache() { return link_.Cache(); }
    void SetCommandValue(quint8 command, qint32 value) { Cache().SetCommandValue(command, value); }
    void StoreCommandValue(quint8 command, qint32 value) {
        Cache().StoreCommandValue(command, value);
    }
    qint32 GetCommandValue(quint8 command) const { return link_.Cache().GetCommandValue(command); }
    bool IsCommandValid(quint8 command) const { return link_.Cache().IsCommandValid(command); }
    bool IsCommandPending(quint8 command) const { return link_.Cache().IsCommandPending(command); }

signals:
    // The link thread finished the last exchange it was given.
    void LinkFellIdle();
    // The link opened or closed.
    void LinkChanged();
    void AnsweringChanged(bool answering);

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void CPortChange();
    void DeviceBoxChange(const QString &text);

private:
    struct Choices {
        int portIndex;
        bool autoConnect;
        QMap<int, QString> devices;
    };

    void CentreOnMainWindow();
    void ShowPortDevice();
    void ShowPortNote();
    void WriteConnectionSettings();

    std::unique_ptr<Ui::TConnectionForm> ui_;
    QString iniFileName_;
    TLink &link_;
    QMap<int, QString> givenDevices_;
    std::optional<TPortChoice> runPort_;
    // Devices the INI file or the user named; written back to section "Ports".
    QMap<int, QString> namedDevices_;
    Choices shownWith_{};
    QString refusedDevice_;
    QSerialPort::SerialPortError refusedError_ = QSerialPort::NoError;
    // What the file chose while the run's own port is in use; written back in its place.
    std::optional<Choices> fileChoices_;
    bool showingDevice_ = false;
    bool destroyed_ = false;
};
