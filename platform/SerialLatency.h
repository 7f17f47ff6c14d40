#pragma once

// A USB-serial adapter holds each received byte up to its latency timer (16 ms by default on the
// FTDI kind) before handing it over, so every reply of a frame would wait that long. Asking the
// kernel driver for low-latency mode turns that timer down to 1 ms where the driver honours it.

// The ioctl the request goes through; tests put their own in its place.
using SerialControl = int (*)(int fd, unsigned long request, void *argument);

// Reads the device's serial settings and sets only the low-latency flag in them. False where the
// device refuses (a pty, a driver without those settings) or the system has no such request:
// the port then works as it is.
bool RequestLowLatency(int fd, SerialControl control = nullptr);
