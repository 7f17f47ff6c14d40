#pragma once

#include "link/ClockTransfer.h"
#include "link/CommandProtocol.h"
#include "link/LinkPort.h"
#include "link/LinkThread.h"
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
    // The port the link runs on; none for the serial port driver the link thread makes.
    LinkPort *Port = nullptr;
    // The device each port index 0..15 stands for where the INI file's "Ports" names none.
    QMap<int, QString> Devices;
    // Send and receive time-outs of that driver in milliseconds.
    int Timeout = TCommPortDriver::DefaultTimeout;
};

// The "Connection properties" dialog, and the owner of the link: the link thread, which holds the
// serial port CPDriver and the command protocol, the register cache and the setup in use. Every
// other window reaches the generator through it, and none waits for it: exchanges run on the
// link thread in the order they were asked for. Creation reads section "Connection" and connects
// when auto-connect is on; destruction sends what is pending, leaves and closes the link and
// writes the section.
class TConnectionForm : public QDialog {
    Q_OBJECT

public:
    static constexpr int PortCount = 16;

    explicit TConnectionForm(const QString &iniFileName, const TConnectionOptions &options = {},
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
    bool ConnectRequested() const;
    // How often a port lost under an open link is tried again while auto-connect is on.
    static constexpr int ReconnectInterval = 1000;
    bool Reconnecting() const { return reconnectTimer_.isActive(); }
    void FormCreate();
    // Runs once, at the latest from the destructor. Never raises: a failure is shown.
    void FormDestroy();
    // How long the program's end may take against a generator that does not answer.
    static constexpr int FinishTimeout = 7500;

    // The link, as the link thread last reported it.
    bool IsConnected() const { return link_.IsConnected(); }
    bool LinkIdle() const { return link_.IsIdle(); }
    // False while the generator leaves the attempts of an open link unanswered.
    bool Answering() const { return link_.Answering(); }
    // Stores the value in the cache and sends it at once, after the exchanges given before;
    // done gets the outcome and the value as it went (for MarkPendingIfUnchanged).
    void SendCommand(quint8 command, qint32 value, QObject *context = nullptr,
                     std::function<void(bool, const TSlotValue &)> done = {});
    // Sends every valid slot with the values it has now.
    void SendAll();
    // Hands the pending slots to the link thread while the link is up and no exchange runs, as
    // the panel's tick does; false when the link was busy or down. An acknowledged slot loses
    // its mark unless it was stored again meanwhile. done, if still there, follows the send.
    bool SendPending(QObject *context = nullptr, std::function<void()> done = {});

    // The clock configuration in the generator's flash.
    void FlashClockConfig(const TClockConfig &config, QObject *context,
                          std::function<void(bool)> done);
    // None when the reply did not come whole.
    void ReadConfigWord(quint16 address, QObject *context,
                        std::function<void(std::optional<quint32>)> done);

    // The register cache.
    void SetCommandValue(quint8 command, qint32 value) { cache_.SetCommandValue(command, value); }
    void StoreCommandValue(quint8 command, qint32 value) {
        cache_.StoreCommandValue(command, value);
    }
    qint32 GetCommandValue(quint8 command) const { return cache_.GetCommandValue(command); }
    bool IsCommandValid(quint8 command) const { return cache_.IsCommandValid(command); }
    bool IsCommandPending(quint8 command) const { return cache_.IsCommandPending(command); }
    // The link's last-result flag.
    bool LastResult() const { return link_.LastResult(); }
    RegisterCache &Cache() { return cache_; }

    // Setup records and the setup in use.
    void SaveSetup(TIniFile &ini, const QString &section);
    bool LoadSetup(const TIniFile &ini, const QString &section);
    const QString &Description() const { return setup_.Description; }
    void SetDescription(const QString &description) { setup_.Description = description; }
    const QDateTime &Created() const { return setup_.Created; }
    void SetCreated(const QDateTime &created) { setup_.Created = created; }

signals:
    // The link thread finished the last exchange it was given.
    void LinkFellIdle();
    // The link opened or closed.
    void LinkChanged();
    void AnsweringChanged(bool answering);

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

    // Runs work on the link thread; done runs only while context (if given) still exists, and
    // LinkChanged follows a change of the link's state.
    template <typename Result>
    void RunOnLink(std::function<Result(TLinkCore &)> work, QObject *context,
                   std::function<void(Result)> done);
    void ShowSendResult(const TSendResult &result, bool clearAcknowledged);
    // LinkChanged when the link thread's report opened or closed the link.
    void ShowLinkState();
    void ShowPortDevice();
    void ShowPortNote();
    void WriteConnectionSettings();

    std::unique_ptr<Ui::TConnectionForm> ui_;
    QString iniFileName_;
    RegisterCache cache_;
    TLinkThread link_;
    bool linkOpen_ = false;
    // Connection requests given to the link thread and not yet done, and the last one's wish.
    int connectRequests_ = 0;
    bool connectWish_ = false;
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
