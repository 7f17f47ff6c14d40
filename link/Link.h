#pragma once

#include "link/Callback.h"
#include "link/ClockTransfer.h"
#include "link/LinkPort.h"
#include "link/LinkThread.h"
#include "link/RegisterCache.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

// A port as the link opens it: COM1..COM16 and the device it stands for.
struct TPortChoice {
    int ComPort = 1;
    QString Device;
};

// The link to the generator as its owner sees it, without a window: the register cache, what
// the generator should have, and the link thread that sends it. Nothing here waits for the
// generator; results come back as callbacks and signals on the owner's thread. The connection
// window holds one for the panel, the headless server another.
class TLink : public QObject {
    Q_OBJECT

public:
    // With no port given, the link thread makes the program's serial port driver with these
    // send and receive time-outs.
    TLink(LinkPort *port, int timeout, QObject *parent = nullptr);
    ~TLink() override;

    RegisterCache &Cache() { return cache_; }
    const RegisterCache &Cache() const { return cache_; }

    // As the link thread last reported it; the link thread keeps the one copy of that state.
    bool IsConnected() const { return thread_.IsConnected(); }
    bool LastResult() const { return thread_.LastResult(); }
    // False while the generator leaves the attempts of an open link unanswered.
    bool Answering() const { return thread_.Answering(); }
    bool Idle() const { return thread_.IsIdle(); }

    // Leaves and closes the link; with a port, opens it and enters the link. Runs after the
    // exchanges given before; done gets the enter handshake's result and why the port did not
    // open (NoError when it did). Stops a reconnection under way: the owner decided.
    void SetConnected(std::optional<TPortChoice> port, QObject *context = nullptr,
                      std::function<void(bool, QSerialPort::SerialPortError)> done = {});
    // What the last SetConnected asked for, whether or not it ran yet; the link's state when
    // none waits.
    bool ConnectRequested() const;

    // Where to look for a generator whose port went away, every ReconnectInterval while it
    // gives one; none (or no function) means no search.
    std::function<std::optional<TPortChoice>()> ReconnectTarget;
    static constexpr int ReconnectInterval = 1000;
    bool Reconnecting() const { return reconnectTimer_.isActive(); }

    // Stores the value in the cache and sends it at once; done gets the outcome and the value as
    // it went. A value the generator did not take is left pending unless stored again since.
    void SendCommand(quint8 command, qint32 value, QObject *context = nullptr,
                     std::function<void(bool)> done = {});
    // Sends every valid slot with the values it has now.
    void SendAll();
    // Hands the pending slots to the link thread while the link is up and no exchange runs;
    // false when the link was busy or down. An acknowledged slot loses its mark unless it was
    // stored again meanwhile. done, if its context is still there, follows the send. With
    // nothing pending and the last result already a success the send would change nothing: the
    // link thread is not woken, and done follows at once.
    bool SendPending(QObject *context = nullptr, std::function<void()> done = {});
    // done gets true once every slot pending now was acknowledged (or replaced by a newer value
    // that is then waited for in its own right), false once a send of them failed or the link is
    // down. The pending slots go out as soon as the link is free.
    void WhenSettled(QObject *context, std::function<void(bool)> done);

    // The clock configuration in the generator's flash.
    void FlashClockConfig(const TClockConfig &config, QObject *context,
                          std::function<void(bool)> done);
    // None when the reply did not come whole.
    void ReadConfigWord(quint16 address, QObject *context,
                        std::function<void(std::optional<quint32>)> done);

    // The program ends: the slots pending now go out after the exchanges under way, then the
    // link is left and closed. A generator that does not answer gets one attempt of each, one
    // that does a few seconds for them all. Returns within FinishTimeout with the rule a send
    // broke, if any. Runs once.
    QString Finish();
    static constexpr int FinishTimeout = 7500;

signals:
    // The link thread finished the last exchange it was given.
    void FellIdle();
    // The link opened or closed.
    void Changed();
    void AnsweringChanged(bool answering);
    // A send broke a rule ("Unknown command"): the owner shows it and goes on.
    void RuleViolated(const QString &message);

private:
    struct TSettleWait {
        QList<TSlotValue> Awaited;
        std::function<void(bool)> Done;
    };

    template <typename Result>
    void Run(std::function<Result(TLinkCore &)> work, QObject *context,
             std::function<void(Result)> done);
    void SendResultArrived(const TSendResult &result, bool clearAcknowledged);
    void CheckSettled(bool sendFailed);
    void OpenChanged();
    void PortLost();
    void LookForLostPort();
    void TryReconnect();

    RegisterCache cache_;
    TLinkThread thread_;
    int connectRequests_ = 0;
    bool connectWish_ = false;
    QTimer reconnectTimer_;
    QList<TSettleWait> settleWaits_;
    bool finished_ = false;
};
