/*
 * On Linux, reads the serial settings through the given control or ioctl and writes them back only
 * when the low-latency flag is missing. Elsewhere the call always gives false.
 */
#include "platform/SerialLatency.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace {

int SystemControl(int fd, unsigned long request, void *argument) {
    return ::ioctl(fd, request, argument);
}

} // namespace

bool RequestLowLatency(int fd, SerialControl control) {
    if (!control)
        control = SystemControl;
    serial_struct settings{};
    if (control(fd, TIOCGSERIAL, &settings) != 0)
        return false;
    // Already set: nothing is written, so a device that reads its settings but refuses writes
    // still gives true.
    if (settings.flags & ASYNC_LOW_LATENCY)
        return true;
    settings.flags |= ASYNC_LOW_LATENCY;
    return control(fd, TIOCSSERIAL, &settings) == 0;
}
#else
bool RequestLowLatency(int, SerialControl) {
    return false;
}
#endif
