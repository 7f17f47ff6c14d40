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

constexpr std::int64_t NanosPerMs = GeneratorLine::NanosPerMs;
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

PtyServer::PtyServer(const SimOptions &options)
    : options_(options), random_(options.seed),
      line_(model_, options.baud, options.frameTimeoutMs, options.faults,
            [this] { return std::uniform_real_distribution<double>(0, 1)(random_); }) {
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
    if (!options_.initialState.isEmpty() && !model_.LoadStateText(options_.initialState)) {
        error = "the initial state is not a state file";
        return false;
    }
    // The state is there before the link: whoever finds the link may read it.
    WriteStateFile();
    return OpenDevice(error);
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
    slavePath_ = slave;
    model_.Reset();
    line_.Clear();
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

namespace {

// A link that leads to a pty that is gone was left behind by a generator that ended without
// removing it; anything else at the path belongs to someone else.
bool IsStaleLinkToPty(const std::string &link) {
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = 0;
    struct stat st {};
    return std::strncmp(target, "/dev/pts/", 9) == 0 && ::stat(target, &st) != 0 && errno == ENOENT;
}

std::string LinkTarget(const std::string &link) {
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

} // namespace

bool PtyServer::PlaceLink(const std::string &target, std::string &error) {
    const std::string link = QFile::encodeName(options_.linkPath).toStdString();
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            error = link + " exists and is not a symbolic link";
            return false;
        }
        if (!IsStaleLinkToPty(link)) {
            error = link + " is a symbolic link to " + LinkTarget(link) +
                    ", which is in use or no pseudo-terminal; remove it if it is not needed";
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
    // Only the link this generator placed; one put there since is left alone.
    const std::string link = QFile::encodeName(options_.linkPath).toStdString();
    if (!slavePath_.empty() && LinkTarget(link) == slavePath_)
        ::unlink(link.c_str());
}

void PtyServer::ReadInput(Nanos now) {
    quint8 buffer[512];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        lastActivity_ = now;
        // A device on its way out takes no more frames.
        if (Vanishing())
            continue;
        for (ssize_t i = 0; i < n; ++i)
            line_.Send(buffer[i], now);
    }
}

void PtyServer::WriteDueReplies(Nanos now) {
    while (const std::optional<quint8> byte = line_.DueReply(now)) {
        if (::write(master_, &*byte, 1) != 1)
            return;
        line_.PopReply();
        lastActivity_ = now;
    }
}

void PtyServer::Vanish(Nanos now) {
    vanishAt_ = -1;
    CloseDevice();
    RemoveLink();
    // Whatever was still on the line went with the device.
    line_.Clear();
    Say("device vanished");
    if (options_.returnAfterMs >= 0)
        returnAt_ = now + options_.returnAfterMs * GeneratorLine::NanosPerMs;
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
    if (framesAccepted_ == options_.vanishAfter) {
        vanishPending_ = true;
        line_.DropArrivals();
    }
}

void PtyServer::OnClockConfig(const GeneratorModel::ClockConfig &config) {
    Say("clock configuration flashed: header " + Hex(config[0]) + ", maximum output " +
        std::to_string(config[18]) + " Hz");
    WriteStateFile();
}

void PtyServer::WriteStateFile() const {
    if (options_.stateFile.isEmpty())
        return;
    const QByteArray text = model_.StateText();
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
    if (master_ >= 0)
        consider(line_.NextEvent().value_or(-1));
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
            if (!Vanishing())
                line_.Process(now);
            WriteDueReplies(now);
            // The last reply gets a moment to be read: closing the pty drops what it holds.
            if (vanishPending_ && !line_.NextEvent()) {
                vanishPending_ = false;
                vanishAt_ = now + VanishGrace;
            }
            if (vanishAt_ >= 0 && now >= vanishAt_)
                Vanish(now);
        } else if (returnAt_ >= 0 && now >= returnAt_) {
            returnAt_ = -1;
            framesAccepted_ = 0;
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
