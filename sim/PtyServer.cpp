#include "sim/PtyServer.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr std::int64_t NanosPerMs = 1000000;
// Below this the loop spins instead of sleeping, so paced bytes keep their times.
constexpr std::int64_t SpinBelow = 120000;
constexpr std::int64_t SpinWindow = 3 * NanosPerMs;
constexpr std::int64_t VanishGrace = 20 * NanosPerMs;

std::string Hex(quint32 word) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", word);
    return text;
}

} // namespace

PtyServer::PtyServer(const SimOptions &options) : options_(options), random_(options.seed) {
    if (options_.baud > 0)
        byteTime_ = 10 * 1000000000LL / options_.baud;
    model_.OnAccepted = [this](quint8 command, qint32 value) { OnAccepted(command, value); };
    model_.OnClockConfigFlashed = [this](const GeneratorModel::ClockConfig &config) {
        OnClockConfig(config);
    };
}

PtyServer::~PtyServer() {
    CloseDevice();
    RemoveLink();
}

PtyServer::Nanos PtyServer::Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return Nanos(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void PtyServer::Say(const std::string &line) const {
    if (options_.quiet)
        return;
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool PtyServer::Start(std::string &error) {
    // Paced bytes are a fraction of a millisecond apart: ask the kernel for exact wake-ups.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    if (!OpenDevice(error))
        return false;
    WriteStateFile();
    return true;
}

bool PtyServer::OpenDevice(std::string &error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        CloseDevice();
        return false;
    }
    const std::string slave = ptsname(master_);
    heldSlave_ = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    if (heldSlave_ < 0) {
        error = "cannot open " + slave + ": " + std::strerror(errno);
        CloseDevice();
        return false;
    }
    // Raw from the start: an echoing line would hand the generator its own replies.
    termios raw{};
    tcgetattr(heldSlave_, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B19200);
    tcsetattr(heldSlave_, TCSANOW, &raw);
    if (!PlaceLink(slave, error)) {
        CloseDevice();
        return false;
    }
    model_.Reset();
    arrivals_.clear();
    replies_.clear();
    Say("generator on " + options_.linkPath.toStdString() + " -> " + slave);
    return true;
}

void PtyServer::CloseDevice() {
    if (master_ >= 0)
        ::close(master_);
    if (heldSlave_ >= 0)
        ::close(heldSlave_);
    master_ = heldSlave_ = -1;
}

bool PtyServer::PlaceLink(const std::string &target, std::string &error) {
    const std::string link = QFile::encodeName(options_.linkPath).toStdString();
    struct stat st {};
    // Only a link of our own kind is replaced; any other file at that path is left alone.
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a symbolic link";
            return false;
        }
        ::unlink(link.c_str());
    }
    if (symlink(target.c_str(), link.c_str()) != 0) {
        error = "cannot create the link " + link + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void PtyServer::RemoveLink() {
    const std::string link = QFile::encodeName(options_.linkPath).toStdString();
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(link.c_str());
}

bool PtyServer::Chance(double share) {
    if (share <= 0)
        return false;
    if (share >= 1)
        return true;
    return std::uniform_real_distribution<double>(0, 1)(random_) < share;
}

void PtyServer::ReadInput(Nanos now) {
    quint8 buffer[512];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        lastActivity_ = now;
        for (ssize_t i = 0; i < n; ++i) {
            // A byte is there once its last bit has crossed the line.
            lastArrival_ = std::max(now, lastArrival_) + byteTime_;
            arrivals_.push_back({lastArrival_, buffer[i]});
        }
    }
}

void PtyServer::ScheduleReply(const QByteArray &reply, Nanos ready, bool faulty) {
    if (faulty && options_.silent)
        return;
    if (faulty && options_.lateMs > 0 && Chance(options_.lateShare))
        ready += options_.lateMs * NanosPerMs;
    for (char c : reply) {
        quint8 byte = quint8(c);
        if (faulty && Chance(options_.dropShare))
            continue;
        if (faulty && Chance(options_.corruptShare))
            byte ^= quint8(std::uniform_int_distribution<int>(1, 255)(random_));
        // One sender on the line: a byte follows the one before it.
        lastReplyEnd_ = std::max(ready, lastReplyEnd_) + byteTime_;
        replies_.push_back({lastReplyEnd_, byte});
    }
}

void PtyServer::ProcessArrivals(Nanos now) {
    // A device on its way out takes no more frames.
    while (!arrivals_.empty() && arrivals_.front().time <= now && !vanishPending_ &&
           vanishAt_ < 0) {
        const TimedByte in = arrivals_.front();
        arrivals_.pop_front();
        if (model_.InFrame() && in.time - lastProcessed_ > options_.frameTimeoutMs * NanosPerMs)
            model_.Reset();
        lastProcessed_ = in.time;
        if (!model_.InFrame())
            ++framesStarted_;
        const bool faulty = options_.faultFrames < 0 || framesStarted_ <= options_.faultFrames;
        ScheduleReply(model_.Feed(in.byte), in.time, faulty);
    }
}

void PtyServer::WriteDueReplies(Nanos now) {
    while (!replies_.empty() && replies_.front().time <= now) {
        const quint8 byte = replies_.front().byte;
        if (::write(master_, &byte, 1) != 1)
            return;
        replies_.pop_front();
        lastActivity_ = now;
    }
}

void PtyServer::OnAccepted(quint8 command, qint32 value) {
    ++framesAccepted_;
    std::string line = "#" + std::to_string(model_.AcknowledgedFrames()) + "  command " +
                       std::to_string(command) + " = " + std::to_string(value);
    const std::string name = GeneratorModel::SettingName(command);
    if (command == GeneratorModel::LinkModeCommand)
        line += value ? "  (link mode: enter)" : "  (link mode: leave)";
    else if (!name.empty())
        line += "  (" + name + ")";
    Say(line);
    WriteStateFile();
    if (framesAccepted_ == options_.vanishAfter)
        vanishPending_ = true;
}

void PtyServer::OnClockConfig(const GeneratorModel::ClockConfig &config) {
    Say("clock configuration flashed: header " + Hex(config[0]) + ", maximum output " +
        std::to_string(config[18]) + " Hz");
    WriteStateFile();
}

void PtyServer::WriteStateFile() const {
    if (options_.stateFile.isEmpty())
        return;
    QByteArray text;
    text += "Link=" + QByteArray::number(model_.LinkEntered() ? 1 : 0) + "\n";
    text += "Frames=" + QByteArray::number(model_.AcknowledgedFrames()) + "\n";
    for (int command = 0; command < 256; ++command) {
        if (const std::optional<qint32> value = model_.Register(quint8(command)))
            text += "P" + QByteArray::number(command) + "=" + QByteArray::number(*value) + "\n";
    }
    if (model_.ClockConfigFlashed()) {
        const GeneratorModel::ClockConfig &config = model_.ClockConfiguration();
        for (int i = 0; i < GeneratorModel::ConfigWords; ++i)
            text += "W" + QByteArray::number(i) + "=" + QByteArray::number(config[i], 16) + "\n";
    }
    // Replaced whole, so a reader never sees half a state. Written before the acknowledgement
    // goes out, so it must be quick: no sync to disk, the file only serves readers on this host.
    const QByteArray path = QFile::encodeName(options_.stateFile);
    const QByteArray temporary = path + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    if (written)
        ::rename(temporary.constData(), path.constData());
}

PtyServer::Nanos PtyServer::NextEvent() const {
    Nanos next = -1;
    auto consider = [&next](Nanos t) {
        if (t >= 0 && (next < 0 || t < next))
            next = t;
    };
    if (!arrivals_.empty())
        consider(arrivals_.front().time);
    if (!replies_.empty())
        consider(replies_.front().time);
    consider(returnAt_);
    consider(vanishAt_);
    return next;
}

PtyServer::Nanos PtyServer::WaitTime(Nanos now) const {
    // In the middle of an exchange the next byte is a few microseconds away: a sleeping process
    // would add its wake-up time to every reply, so the loop stays awake for a moment.
    if (now - lastActivity_ < SpinWindow)
        return 0;
    const Nanos next = NextEvent();
    if (next < 0)
        return -1;
    const Nanos delta = std::max<Nanos>(0, next - now);
    return delta < SpinBelow ? 0 : delta - SpinBelow / 2;
}

int PtyServer::Run(int stopFd) {
    for (;;) {
        Nanos now = Now();
        if (master_ >= 0) {
            ProcessArrivals(now);
            WriteDueReplies(now);
            // The last reply gets a moment to be read: closing the pty drops what it holds.
            if (vanishPending_ && replies_.empty()) {
                vanishPending_ = false;
                vanishAt_ = now + VanishGrace;
            }
            if (vanishAt_ >= 0 && now >= vanishAt_) {
                vanishAt_ = -1;
                CloseDevice();
                RemoveLink();
                Say("device vanished");
                if (options_.returnAfterMs >= 0)
                    returnAt_ = now + options_.returnAfterMs * NanosPerMs;
            }
        } else if (returnAt_ >= 0 && now >= returnAt_) {
            returnAt_ = -1;
            std::string error;
            if (!OpenDevice(error)) {
                std::fprintf(stderr, "veltrane-sim: %s\n", error.c_str());
                return 1;
            }
        }

        pollfd fds[2] = {{stopFd, POLLIN, 0}, {master_, POLLIN, 0}};
        const Nanos wait = WaitTime(Now());
        timespec timeout{wait / 1000000000LL, wait % 1000000000LL};
        if (ppoll(fds, master_ >= 0 ? 2 : 1, wait < 0 ? nullptr : &timeout, nullptr) < 0 &&
            errno != EINTR)
            return 1;
        if (fds[0].revents & POLLIN)
            return 0;
        if (master_ >= 0 && (fds[1].revents & POLLIN))
            ReadInput(Now());
    }
}
