#pragma once

#include "link/ClockTransfer.h"
#include "link/CommandProtocol.h"
#include "link/LinkPort.h"
#include "link/RegisterCache.h"

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class TCommPortDriver;

// What a send gives back: the slots the generator acknowledged, in the order they went, and the
// outcome the send operation returns.
struct TSendResult {
    QList<TSlotValue> Acknowledged;
    bool Success = false;
    // The rule a send broke ("Unknown command"); empty when none.
    QString Violation;
};

// The link as a job left it.
struct TLinkState {
    bool Open = false;
    bool LastResult = false;
};

// The port and the command protocol, used on the link thread only. The protocol sends the slot
// values a job carries and tells which of them the generator acknowledged; the register cache is
// the owner's alone. Every exchange is the protocol's, so the wire is the same as for a caller
// that blocks (veltrane-ctl).
class TLinkCore {
public:
    explicit TLinkCore(LinkPort &port);

    // Leaves and closes the link; with a port given, opens it and enters the link. The result is
    // the enter handshake's.
    bool Reconnect(bool connect, int comPort = 0, const QString &device = QString());
    // The pending send, the send of every valid slot, and one command sent at once, each over the
    // values it was given.
    TSendResult SendPending(const QList<TSlotValue> &batch);
    TSendResult SendAll(const QList<TSlotValue> &batch);
    TSendResult SendCommand(const TSlotValue &slot);
    bool FlashClockConfig(const TClockConfig &config) { return ::FlashClockConfig(port_, config); }
    std::optional<quint32> ReadConfigWord(quint16 address) {
        return ::ReadConfigWord(port_, address);
    }

    TLinkState State() const { return {port_.IsPortOpen(), protocol_.LastResult()}; }
    // Why the port is not open after a connect; NoError when it is.
    QSerialPort::SerialPortError OpenError() const {
        return port_.IsPortOpen() ? QSerialPort::NoError : port_.OpenError();
    }
    CommandProtocol &Protocol() { return protocol_; }

private:
    // A send with the rule it broke, if any, caught: it is raised on the owner's thread.
    template <typename Send> TSendResult Run(Send send);

    LinkPort &port_;
    CommandProtocol protocol_{port_};
};

// The thread every exchange with the generator runs on, so that the window never waits for it.
// Jobs run one at a time in the order they were given; each reports its result, and the state
// of the link after it, back on the owner's thread through a queued call. Nothing else is shared:
// a job carries copies of the values it sends. The state reported is kept here once, on the
// owner's thread, for the link's owner to read; the thread sleeps between jobs, woken only by a
// job or by the port.
class TLinkThread : public QObject {
    Q_OBJECT

public:
    // With no port given, the thread makes the program's serial port driver, with these send and
    // receive time-outs, and uses it alone. The thread starts with the first job, so a program
    // starts its window without it.
    TLinkThread(LinkPort *port, int timeout, QObject *parent = nullptr);
    // Lets the jobs given so far finish, then ends the thread.
    ~TLinkThread() override;

    // Runs work on the link thread after every job given before; done then gets its result on
    // this object's thread, once the mirror of the link's state shows the state after the job.
    // Once Finish was called a job is dropped: the thread may be gone.
    template <typename Result>
    void Run(std::function<Result(TLinkCore &)> work, std::function<void(Result)> done) {
        if (finishing_)
            return;
        ++outstanding_;
        Post([this, work = std::move(work), done = std::move(done)](TLinkCore &core) mutable {
            auto result = std::make_shared<Result>(work(core));
            Report(core.State(), [done = std::move(done), result] {
                if (done)
                    done(std::move(*result));
            });
        });
    }

    // No job queued or running.
    bool IsIdle() const { return outstanding_ == 0; }
    // The link's state as the last finished job, or a lost port, left it.
    bool IsConnected() const { return state_.Open; }
    bool LastResult() const { return state_.LastResult; }
    // Whether the generator answered the last attempt of an exchange.
    bool Answering() const { return answering_; }

    // The program ends: from giveUpAt on, every exchange, the one under way included, makes only
    // its first attempt.
    void GiveUpAt(QDeadlineTimer giveUpAt);
    // Ends the thread once the jobs given so far are done; false when that took past deadline,
    // and a later call waits again.
    bool Finish(QDeadlineTimer deadline);

    // Runs the calls the link thread hands back.
    bool event(QEvent *event) override;

signals:
    // The last job given has finished; its result was delivered before.
    void FellIdle();
    // The link opened or closed, as a job, a lost port or an attempt on an open port showed;
    // raised before the result that showed it is delivered.
    void OpenChanged();
    // The port went away under an open link, outside or inside a job.
    void PortLost();
    void AnsweringChanged(bool answering);

private:
    using Job = std::function<void(TLinkCore &)>;
    void Post(Job job);
    // On the link thread: hands state and delivery to the owner's thread.
    void Report(const TLinkState &state, std::function<void()> deliver);
    void Delivered(const TLinkState &state, const std::function<void()> &deliver);
    void SetOpen(bool open);
    // Starts the thread and makes the port on it, before the first job.
    void Start();
    void StartCore(LinkPort *port, int timeout);

    LinkPort *port_;
    int timeout_;
    QThread thread_;
    // Lives on the link thread once it started; jobs are queued calls on it, so they run in order.
    QObject *worker_ = nullptr;
    // Made and used on the link thread only.
    std::unique_ptr<TCommPortDriver> driver_;
    std::unique_ptr<LinkPort> driverPort_;
    std::unique_ptr<TLinkCore> core_;
    bool threadAnswering_ = true;
    std::atomic<qint64> giveUpAtNs_{std::numeric_limits<qint64>::max()};

    // The owner's side.
    bool finishing_ = false;
    int outstanding_ = 0;
    TLinkState state_;
    bool answering_ = true;
};
