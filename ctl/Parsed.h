#pragma once

#include <QString>
#include <optional>
#include <utility>

// What a piece of user input gave: a value, or the message that says why it gave none.
template <typename T> struct TParsed {
    std::optional<T> Value;
    QString Error;

    static TParsed Fail(QString error) { return {std::nullopt, std::move(error)}; }
    explicit operator bool() const { return Value.has_value(); }
    const T &operator*() const { return *Value; }
    const T *operator->() const { return &*Value; }
};

template <typename T> TParsed<T> Parsed(T value) {
    return {std::move(value), QString()};
}
