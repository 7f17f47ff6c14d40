#pragma once

#include <QString>
#include <exception>
#include <string>

// A call that breaks the program's own rules ("Unknown command", "Unknown setup parameter", ...).
// The handler that meets one stops; the application's default handler shows the message.
// Failures of the link are results, never this.
class ERuleViolation : public std::exception {
public:
    explicit ERuleViolation(const QString &message)
        : message_(message), utf8_(message.toStdString()) {}
    const char *what() const noexcept override { return utf8_.c_str(); }
    const QString &Message() const { return message_; }

private:
    QString message_;
    std::string utf8_;
};
