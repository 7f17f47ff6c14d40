#include "link/LinkThread.h"

#include "link/Connection.h"
#include "platform/ComDrv32.h"
#include "platform/RuleViolation.h"

#include <QMetaObject>

TLinkCore::TLinkCore(LinkPort &port) : port_(port) {}

bool TLinkCore::Reconnect(bool connect, int comPort, const QString &device) {
    return ReconnectLink(port_, protocol_, connect, comPort, device);
}

template <typename Send> TSendResult TLinkCore::Run(const QList<TSlotValue> &batch, Send send) {
    // The link's copy holds exactly the values the job carries, pending; the last-result flag
    // is the link's own and stays.
    const bool lastResult = cache_.LastResult();
    cache_ = RegisterCache();
    cache_.SetLastResult(lastResult);
    for (const TSlotValue &slot : batch)
        cache_.StoreCommandValue(slot.Command, slot.Value);
    TSendResult result;
    try {
        result.Success = send();
    } catch (const ERuleViolation &e) {
        result.Violation = e.Message();
    }
    return result;
}

TSendResult TLinkCore::SendPending(const QList<TSlotValue> &batch) {
    TSendResult result = Run(batch, [this] { return protocol_.SendPending(); });
    // The protocol clears the mark of every slot the generator acknowledged.
    for (const TSlotValue &slot : batch)
        if (!cache_.IsCommandPending(slot.Command))
            result.Acknowledged.append(slot);
    return result;
}

TSendResult TLinkCore::SendAll(const QList<TSlotValue> &batch) {
    return Run(batch, [this] { return protocol_.SendAll(); });
}

TSendResult TLinkCore::SendCommand(const TSlotValue &slot) {
    TSendResult result =
        Run({}, [this, &slot] { return protocol_.SendCommand(slot.Command, slot.Value); });
    if (result.Success)
        result.Acknowledged.append(slot);
    return result;
}

TLinkThread::TLinkThread(LinkPort *port, int timeout, QObject *parent) : QObject(parent) {
    thread_.setObjectName(QStringLiteral("link"));
    worker_ = new QObject;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    QMetaObject::invokeMethod(
        worker_, [this, port, timeout] { StartCore(port, timeout); }, Qt::QueuedConnection);
}

TLinkThread::~TLinkThread() {
    Finish(QDeadlineTimer(QDeadlineTimer::Forever));
}

void TLinkThread::StartCore(LinkPort *port, int timeout) {
    if (!port) {
        driver_ = std::make_unique<TCommPortDriver>();
        driver_->SetInputTimeout(timeout);
        driver_->SetOutputTimeout(timeout);
        // The driver notices a lost device on this thread, inside a job or between jobs.
        connect(driver_.get(), &TCommPortDriver::PortLost, worker_, [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    state_.Open = false;
                    emit PortLost();
                },
                Qt::QueuedConnection);
        });
        driverPort_ = std::make_unique<TDriverLinkPort>(*driver_);
        port = driverPort_.get();
    }
    core_ = std::make_unique<TLinkCore>(*port);
    CommandProtocol &protocol = core_->Protocol();
    protocol.GiveUpAt = [this] {
        const qint64 ns = giveUpAtNs_.load();
        QDeadlineTimer giveUpAt(QDeadlineTimer::Forever);
        if (ns != std::numeric_limits<qint64>::max())
            giveUpAt.setPreciseDeadline(ns / 1000000000, ns % 1000000000);
        return giveUpAt;
    };
    protocol.AttemptObserver = [this](bool answered) {
        if (answered == threadAnswering_)
            return;
        threadAnswering_ = answered;
        // An attempt is made on an open port: the link is up, whatever the job will give.
        QMetaObject::invokeMethod(
            this,
            [this, answered] {
                state_.Open = true;
                answering_ = answered;
                emit AnsweringChanged(answered);
            },
            Qt::QueuedConnection);
    };
}

void TLinkThread::Post(Job job) {
    QMetaObject::invokeMethod(
        worker_,
        [this, job = std::move(job)] {
            if (core_) // none once the thread was told to end
                job(*core_);
        },
        Qt::QueuedConnection);
}

void TLinkThread::Report(const TLinkState &state, std::function<void()> deliver) {
    QMetaObject::invokeMethod(
        this, [this, state, deliver = std::move(deliver)] { Delivered(state, deliver); },
        Qt::QueuedConnection);
}

void TLinkThread::Delivered(const TLinkState &state, const std::function<void()> &deliver) {
    state_ = state;
    --outstanding_;
    // The idle signal follows the result even when handling the result raises.
    struct IdleOnExit {
        TLinkThread *link;
        ~IdleOnExit() {
            if (link->outstanding_ == 0)
                emit link->FellIdle();
        }
    } idle{this};
    deliver();
}

void TLinkThread::GiveUpAt(QDeadlineTimer giveUpAt) {
    giveUpAtNs_.store(giveUpAt.deadlineNSecs());
}

bool TLinkThread::Finish(QDeadlineTimer deadline) {
    if (thread_.isFinished() || !thread_.isRunning())
        return true;
    // The port is closed and the driver destroyed on the thread that made them.
    QMetaObject::invokeMethod(
        worker_,
        [this] {
            core_.reset();
            driverPort_.reset();
            driver_.reset();
            thread_.quit();
        },
        Qt::QueuedConnection);
    return thread_.wait(deadline);
}
