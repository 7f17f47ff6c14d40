#include "link/LinkThread.h"

#include "link/Connection.h"
#include "platform/ComDrv32.h"
#include "platform/RuleViolation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopeGuard>

#if defined(__SANITIZE_THREAD__)
#define VELTRANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELTRANE_THREAD_SANITIZER 1
#endif
#endif
#ifdef VELTRANE_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Qt's event queue and thread end order one thread's writes before what the other does next, but
// the thread sanitizer cannot see inside Qt: each hand-over is told to it.
#ifdef VELTRANE_THREAD_SANITIZER
void HandOver(void *token) {
    __tsan_release(token);
}
void TakeOver(void *token) {
    __tsan_acquire(token);
}
#else
void HandOver(void *) {}
void TakeOver(void *) {}
#endif

// A call handed to the event loop of the other thread. The event is nothing but ours, so no
// memory of it is shared with Qt's own bookkeeping.
class TCallEvent : public QEvent {
public:
    explicit TCallEvent(std::function<void()> call) : QEvent(Type()), call_(std::move(call)) {}
    // Also where Qt drops an event whose receiver is gone.
    ~TCallEvent() override { TakeOver(this); }

    static QEvent::Type Type() {
        static const int type = QEvent::registerEventType();
        return QEvent::Type(type);
    }
    static void Post(QObject *receiver, std::function<void()> call) {
        auto *event = new TCallEvent(std::move(call));
        HandOver(event);
        QCoreApplication::postEvent(receiver, event);
    }
    // Runs the call when the event is one.
    static bool Run(QEvent *event) {
        if (event->type() != Type())
            return false;
        auto *call = static_cast<TCallEvent *>(event);
        TakeOver(call);
        call->call_();
        return true;
    }

private:
    std::function<void()> call_;
};

// The link thread's end of the queue.
class TLinkWorker : public QObject {
public:
    bool event(QEvent *event) override { return TCallEvent::Run(event) || QObject::event(event); }
};

} // namespace

TLinkCore::TLinkCore(LinkPort &port) : port_(port) {}

bool TLinkCore::Reconnect(bool connect, int comPort, const QString &device) {
    return ReconnectLink(port_, protocol_, connect, comPort, device);
}

template <typename Send> TSendResult TLinkCore::Run(Send send) {
    TSendResult result;
    try {
        result.Success = send(result.Acknowledged);
    } catch (const ERuleViolation &e) {
        result.Violation = e.Message();
    }
    return result;
}

TSendResult TLinkCore::SendPending(const QList<TSlotValue> &batch) {
    return Run([this, &batch](QList<TSlotValue> &acknowledged) {
        return protocol_.SendPending(batch, acknowledged);
    });
}

TSendResult TLinkCore::SendAll(const QList<TSlotValue> &batch) {
    return Run([this, &batch](QList<TSlotValue> &acknowledged) {
        return protocol_.SendAll(batch, acknowledged);
    });
}

TSendResult TLinkCore::SendCommand(const TSlotValue &slot) {
    return Run([this, &slot](QList<TSlotValue> &acknowledged) {
        const bool success = protocol_.SendCommand(slot.Command, slot.Value);
        if (success)
            acknowledged.append(slot);
        return success;
    });
}

TLinkThread::TLinkThread(LinkPort *port, int timeout, QObject *parent)
    : QObject(parent), port_(port), timeout_(timeout) {
    thread_.setObjectName(QStringLiteral("link"));
}

void TLinkThread::Start() {
    if (worker_)
        return;
    worker_ = new TLinkWorker;
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    TCallEvent::Post(worker_, [this] { StartCore(port_, timeout_); });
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
            TCallEvent::Post(this, [this] {
                SetOpen(false);
                emit PortLost();
            });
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
        TCallEvent::Post(this, [this, answered] {
            SetOpen(true);
            answering_ = answered;
            emit AnsweringChanged(answered);
        });
    };
}

void TLinkThread::Post(Job job) {
    Start();
    TCallEvent::Post(worker_, [this, job = std::move(job)] { job(*core_); });
}

void TLinkThread::Report(const TLinkState &state, std::function<void()> deliver) {
    TCallEvent::Post(this,
                     [this, state, deliver = std::move(deliver)] { Delivered(state, deliver); });
}

bool TLinkThread::event(QEvent *event) {
    return TCallEvent::Run(event) || QObject::event(event);
}

void TLinkThread::SetOpen(bool open) {
    if (state_.Open == open)
        return;
    state_.Open = open;
    emit OpenChanged();
}

void TLinkThread::Delivered(const TLinkState &state, const std::function<void()> &deliver) {
    state_.LastResult = state.LastResult;
    --outstanding_;
    // The idle signal follows the result even when handling the result raises.
    const auto idle = qScopeGuard([this] {
        if (outstanding_ == 0)
            emit FellIdle();
    });
    SetOpen(state.Open);
    deliver();
}

void TLinkThread::GiveUpAt(QDeadlineTimer giveUpAt) {
    giveUpAtNs_.store(giveUpAt.deadlineNSecs());
}

bool TLinkThread::Finish(QDeadlineTimer deadline) {
    // Told once: the worker is deleted as the thread ends, and a call posted to it then would
    // reach freed memory.
    // A thread that never started has nothing to end.
    if (!worker_) {
        finishing_ = true;
        return true;
    }
    if (!finishing_) {
        finishing_ = true;
        // The port is closed and the driver destroyed on the thread that made them.
        TCallEvent::Post(worker_, [this] {
            core_.reset();
            driverPort_.reset();
            driver_.reset();
            HandOver(&thread_);
            thread_.quit();
        });
    }
    if (!thread_.wait(deadline))
        return false;
    TakeOver(&thread_);
    return true;
}
