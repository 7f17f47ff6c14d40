#include "link/Link.h"

#include <QDeadlineTimer>
#include <memory>

TLink::TLink(LinkPort *port, int timeout, QObject *parent)
    : QObject(parent), thread_(port, timeout) {
    reconnectTimer_.setInterval(ReconnectInterval);
    connect(&reconnectTimer_, &QTimer::timeout, this, &TLink::TryReconnect);
    connect(&thread_, &TLinkThread::OpenChanged, this, &TLink::OpenChanged);
    connect(&thread_, &TLinkThread::PortLost, this, &TLink::PortLost);
    connect(&thread_, &TLinkThread::FellIdle, this, &TLink::FellIdle);
    connect(&thread_, &TLinkThread::AnsweringChanged, this, &TLink::AnsweringChanged);
}

TLink::~TLink() {
    Finish();
}

template <typename Result>
void TLink::Run(std::function<Result(TLinkCore &)> work, QObject *context,
                std::function<void(Result)> done) {
    thread_.Run<Result>(std::move(work),
                        [done = UnlessGone(context, std::move(done))](Result result) {
                            if (done)
                                done(std::move(result));
                        });
}

void TLink::OpenChanged() {
    emit Changed();
    if (IsConnected())
        return;
    CheckSettled(true);
    // Closed by no request of the owner's: the device went away under an exchange.
    if (connectRequests_ == 0)
        LookForLostPort();
}

void TLink::LookForLostPort() {
    // An adapter pulled out may come back under the same name: it is looked for again, without
    // blocking anything, since a missing device fails to open at once.
    if (!finished_ && ReconnectTarget && ReconnectTarget())
        reconnectTimer_.start();
}

void TLink::SetConnected(std::optional<TPortChoice> port, QObject *context,
                         std::function<void(bool, QSerialPort::SerialPortError)> done) {
    reconnectTimer_.stop();
    ++connectRequests_;
    connectWish_ = port.has_value();
    using TOutcome = std::pair<bool, QSerialPort::SerialPortError>;
    Run<TOutcome>(
        [port](TLinkCore &core) {
            const bool entered =
                port ? core.Reconnect(true, port->ComPort, port->Device) : core.Reconnect(false);
            return TOutcome{entered, core.OpenError()};
        },
        nullptr,
        [this, done = UnlessGone(context, std::move(done))](const TOutcome &outcome) {
            --connectRequests_;
            if (done)
                done(outcome.first, outcome.second);
        });
}

bool TLink::ConnectRequested() const {
    return connectRequests_ > 0 ? connectWish_ : IsConnected();
}

void TLink::PortLost() {
    LookForLostPort();
}

void TLink::TryReconnect() {
    const std::optional<TPortChoice> target =
        ReconnectTarget ? ReconnectTarget() : std::optional<TPortChoice>();
    if (IsConnected() || !target) {
        reconnectTimer_.stop();
        return;
    }
    // One try at a time, after whatever the link is doing.
    if (connectRequests_ > 0 || !Idle())
        return;
    Run<bool>(
        [target](TLinkCore &core) {
            if (core.Reconnect(true, target->ComPort, target->Device))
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

void TLink::SendCommand(quint8 command, qint32 value, QObject *context,
                        std::function<void(bool)> done) {
    // Pending until the generator acknowledges it: a wait for the settings waits for this one
    // too, and one the generator did not take goes again with the next pending send.
    cache_.StoreCommandValue(command, value);
    const TSlotValue slot = cache_.Slot(command);
    Run<TSendResult>(
        [slot](TLinkCore &core) { return core.SendCommand(slot); }, nullptr,
        [this, slot, done = UnlessGone(context, std::move(done))](const TSendResult &result) {
            if (result.Success)
                cache_.ClearPendingIfUnchanged(slot);
            SendResultArrived(result, false);
            if (done)
                done(result.Success);
        });
}

void TLink::SendAll() {
    const QList<TSlotValue> batch = cache_.ValidSlots();
    Run<TSendResult>([batch](TLinkCore &core) { return core.SendAll(batch); }, nullptr,
                     [this](const TSendResult &result) { SendResultArrived(result, false); });
}

bool TLink::SendPending(QObject *context, std::function<void()> done) {
    // A batch never queues behind a running exchange: what is stored meanwhile goes with the
    // next one.
    if (!IsConnected() || !Idle())
        return false;
    const QList<TSlotValue> batch = cache_.PendingSlots();
    if (batch.isEmpty() && LastResult()) {
        // The send would go without a frame and leave the flag as it is: at rest the link thread
        // sleeps through the ticks.
        if (done)
            done();
        return true;
    }
    Run<TSendResult>(
        [batch](TLinkCore &core) { return core.SendPending(batch); }, nullptr,
        [this, done = UnlessGone(context, std::move(done))](const TSendResult &result) {
            SendResultArrived(result, true);
            if (done)
                done();
        });
    return true;
}

void TLink::SendResultArrived(const TSendResult &result, bool clearAcknowledged) {
    if (clearAcknowledged)
        for (const TSlotValue &slot : result.Acknowledged)
            cache_.ClearPendingIfUnchanged(slot);
    CheckSettled(clearAcknowledged && !result.Success);
    // Reported on the owner's thread as a result: an exception thrown from a queued call would
    // reach only an application that catches at its event loop.
    if (!result.Violation.isEmpty())
        emit RuleViolated(result.Violation);
}

void TLink::WhenSettled(QObject *context, std::function<void(bool)> done) {
    settleWaits_.append({cache_.PendingSlots(), UnlessGone(context, std::move(done))});
    CheckSettled(!IsConnected());
}

void TLink::CheckSettled(bool sendFailed) {
    // A value stored again since the wait began was replaced: the newer one is no longer the
    // setting that was waited for.
    const auto settled = [this](const TSlotValue &slot) {
        return !cache_.IsCommandPending(slot.Command) ||
               cache_.Generation(slot.Command) != slot.Generation;
    };
    QList<TSettleWait> answered;
    for (auto it = settleWaits_.begin(); it != settleWaits_.end();) {
        it->Awaited.removeIf(settled);
        if (it->Awaited.isEmpty() || sendFailed) {
            answered.append(std::move(*it));
            it = settleWaits_.erase(it);
        } else {
            ++it;
        }
    }
    // Waiters do not wait for the next tick.
    if (!settleWaits_.isEmpty())
        SendPending();
    for (TSettleWait &wait : answered)
        if (wait.Done)
            wait.Done(wait.Awaited.isEmpty());
}

void TLink::FlashClockConfig(const TClockConfig &config, QObject *context,
                             std::function<void(bool)> done) {
    Run<bool>([config](TLinkCore &core) { return core.FlashClockConfig(config); }, context,
              std::move(done));
}

void TLink::ReadConfigWord(quint16 address, QObject *context,
                           std::function<void(std::optional<quint32>)> done) {
    Run<std::optional<quint32>>([address](TLinkCore &core) { return core.ReadConfigWord(address); },
                                context, std::move(done));
}

QString TLink::Finish() {
    if (finished_)
        return QString();
    finished_ = true;
    reconnectTimer_.stop();
    const QDeadlineTimer finishBy(FinishTimeout);
    // A generator that does not answer gets one attempt of each exchange left; one that does
    // gets a few seconds to take them all.
    thread_.GiveUpAt(QDeadlineTimer(Answering() ? FinishTimeout / 2 : 0));
    const QList<TSlotValue> batch = IsConnected() ? cache_.PendingSlots() : QList<TSlotValue>();
    // Read once the thread has ended, which is what is waited for: not the window's loop.
    auto violation = std::make_shared<QString>();
    thread_.Run<bool>(
        [batch, violation](TLinkCore &core) {
            if (core.State().Open)
                *violation = core.SendPending(batch).Violation;
            core.Reconnect(false);
            return true;
        },
        {});
    if (!thread_.Finish(finishBy)) {
        qWarning("The link to the generator did not close in time.");
        return QString();
    }
    return *violation;
}
