#pragma once

// A pseudo-terminal of the test's own: the test holds the master side, the port under test
// opens the slave path like any serial device.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

class TestPty {
public:
    TestPty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
            slavePath_ = QString::fromLocal8Bit(ptsname(master_));
        // Holding the slave open keeps the pty alive between the port's open and close, and lets
        // the test read the line settings the port applied.
        if (!slavePath_.isEmpty())
            slave_ = ::open(slavePath_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    }
    ~TestPty() {
        CloseMaster();
        if (slave_ >= 0)
            ::close(slave_);
    }
    TestPty(const TestPty &) = delete;
    TestPty &operator=(const TestPty &) = delete;

    bool IsValid() const { return master_ >= 0 && slave_ >= 0; }
    const QString &SlavePath() const { return slavePath_; }

    bool Write(const QByteArray &bytes) {
        return ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    // Reads what the port sent, waiting up to timeoutMs for the first byte.
    QByteArray Read(int timeoutMs = 1000) {
        QByteArray bytes;
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, bytes.isEmpty() ? timeoutMs : 20) > 0) {
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            bytes.append(buffer, int(n));
        }
        return bytes;
    }
    termios SlaveSettings() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }
    // The device vanishes as a pulled adapter does: the port's side reads end of line.
    void CloseMaster() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};
