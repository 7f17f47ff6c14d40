#pragma once

#include "link/ClockTransfer.h"
#include "link/CommandProtocol.h"
#include "link/LinkPort.h"
#include "link/RegisterCache.h"
#include "link/SetupRecord.h"
#include "platform/ComDrv32.h"

#include <QDateTime>
#include <QDialog>
#include <QMap>
#include <QString>
#include <QTimer>
#include <memory>

class TIniFile;

namespace Ui {
class TConnectionForm;
}

// What the creator of the connection window decides beside the INI file.
struct TConnectionOptions {
    // The port the link runs on; none for the window's own CPDriver.
    LinkPort *Port = nullptr;
    // The device each port index 0..15 stands for where the INI file's "Ports" names none.
    QMap<int, QString> Devices;
    // Send and receive time-outs of CPDriver in milliseconds.
    int Timeout = TCommPortDriver::DefaultTimeout;
};

// The "Connection properties" dialog, and the owner of the link: the serial port CPDriver, the
// register cache, the command protocol and the setup in use. Every other window reaches the
// generator through it. Creation reads section "Connection" and connects when auto-connect is
// on; destruction sends what is pending, leaves and closes the link and writes the section.
class TConnectionForm : public QDialog {
    Q_OBJECT

public:
    static constexpr int PortCount = 16;

    explicit TConnectionForm(const QString &iniFileName, const TConnectionOptions &options = {},
                             QWidget *parent = nullptr);
    ~TConnectionForm() override;

    const QString &IniFileName() const { return iniFileName_; }
    TCommPortDriver &CPDriver() { return CPDriver_; }
    // The port the link runs on, for exchanges of their own such as the clock transfer.
    CommPort &Port() { return port_; }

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
    // Either way the user decided, so a reconnection under way stops.
    bool SetConnected(bool connect);
    // How often a port lost under an open link is tried again while auto-connect is on.
    static constexpr int ReconnectInterval = 1000;
    bool Reconnecting() const { return reconnectTimer_.isActive(); }
    void FormCreate();
    // Runs once, at the latest from the destructor. Never raises: a failure is shown.
    void FormDestroy();

    // The link.
    bool IsConnected() const { return protocol_.IsConnected(); }
    bool SendCommand(quint8 command, qint32 value) { return protocol_.SendCommand(command, value); }
    bool Handshake(quint8 mode) { return protocol_.Handshake(mode); }
    bool SendAll() { return protocol_.SendAll(); }
    bool SendPending() { return protocol_.SendPending(); }

    // The clock configuration in the generator's flash.
    bool FlashClockConfig(quint8 chipVariant, quint16 crystal, quint8 pllControl, quint32 maxOutput,
                          quint32 second, const TScaleFactors &factors);
    // None when the reply did not come whole.
    std::optional<quint32> ReadConfigWord(quint16 address) {
        return ::ReadConfigWord(port_, address);
    }

    // The register cache.
    void SetCommandValue(quint8 command, qint32 value) { cache_.SetCommandValue(command, value); }
    void StoreCommandValue(quint8 command, qint32 value) {
        cache_.StoreCommandValue(command, value);
    }
    qint32 GetCommandValue(quint8 command) const { return cache_.GetCommandValue(command); }
    bool IsCommandValid(quint8 command) const { return cache_.IsCommandValid(command); }
    bool IsCommandPending(quint8 command) const { return cache_.IsCommandPending(command); }
    void SetLastResult(bool result) { cache_.SetLastResult(result); }
    bool LastResult() const { return cache_.LastResult(); }
    RegisterCache &Cache() { return cache_; }

    // Setup records and the setup in use.
    void SaveSetup(TIniFile &ini, const QString &section);
    bool LoadSetup(const TIniFile &ini, const QString &section);
    const QString &Description() const { return setup_.Description; }
    void SetDescription(const QString &description) { setup_.Description = description; }
    const QDateTime &Created() const { return setup_.Created; }
    void SetCreated(const QDateTime &created) { setup_.Created = created; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void CPortChange();
    void PortLost();
    void TryReconnect();
    void DeviceBoxChange(const QString &text);

private:
    struct Choices {
        int portIndex;
        bool autoConnect;
        QMap<int, QString> devices;
    };

    static LinkPort &PortOf(const TConnectionOptions &options, TDriverLinkPort &driverPort);
    void ShowPortDevice();
    void ShowPortNote();
    void WriteConnectionSettings();

    std::unique_ptr<Ui::TConnectionForm> ui_;
    QString iniFileName_;
    TCommPortDriver CPDriver_;
    TDriverLinkPort driverPort_{CPDriver_};
    LinkPort &port_;
    RegisterCache cache_;
    CommandProtocol protocol_{port_, cache_};
    TSetupInfo setup_;
    QMap<int, QString> givenDevices_;
    // Devices the INI file or the user named; written back to section "Ports".
    QMap<int, QString> namedDevices_;
    Choices shownWith_{};
    QString refusedDevice_;
    QSerialPort::SerialPortError refusedError_ = QSerialPort::NoError;
    bool showingDevice_ = false;
    QTimer reconnectTimer_;
    bool destroyed_ = false;
};
