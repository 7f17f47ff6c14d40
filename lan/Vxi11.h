/*
 * Constants that the core and abort channel handlers compare incoming calls against, and that they
 * write into replies. Flags arrive as bits in a call's arguments, while reasons and errors go back
 * in the results.
 */
#pragma once

// The numbers of the VXI-11 instrument protocol over ONC RPC: programs, procedures, flags,
// reasons and error codes.

#include <QtGlobal>

namespace Vxi11 {

// A call whose program and version pair matches neither channel is refused before any procedure is
// looked at.
constexpr quint32 CoreProgram = 0x0607AF;
constexpr quint32 AbortProgram = 0x0607B0;
constexpr quint32 CoreVersion = 1;
constexpr quint32 AbortVersion = 1;

enum TCoreProcedure : quint32 {
    cpNull = 0,
    cpCreateLink = 10,
    cpDeviceWrite = 11,
    cpDeviceRead = 12,
    cpDeviceReadStb = 13,
    cpDeviceTrigger = 14,
    cpDeviceClear = 15,
    cpDeviceRemote = 16,
    cpDeviceLocal = 17,
    cpDeviceLock = 18,
    cpDeviceUnlock = 19,
    cpDeviceEnableSrq = 20,
    cpDeviceDocmd = 22,
    cpDestroyLink = 23,
    cpCreateInterruptChannel = 25,
    cpDestroyInterruptChannel = 26,
};
enum TAbortProcedure : quint32 { apNull = 0, apDeviceAbort = 1 };

// Flags are tested with bitwise AND; reasons are ORed together, so a read ending at its term
// character that also ends the reply reports 0x02|0x04 = 0x06.
enum TFlags : quint32 { flWaitLock = 0x01, flEnd = 0x08, flTermCharSet = 0x80 };
enum TReason : qint32 { rsRequestCount = 0x01, rsTermChar = 0x02, rsEnd = 0x04 };

// The first, signed field of every procedure's results; erNone means success.
enum TError : qint32 {
    erNone = 0,
    erSyntax = 1,
    erDeviceNotAccessible = 3,
    erInvalidLink = 4,
    erParameter = 5,
    erChannelNotEstablished = 6,
    erNotSupported = 8,
    erOutOfResources = 9,
    erDeviceLocked = 11,
    erNoLockHeld = 12,
    erIoTimeout = 15,
    erIoError = 17,
    erInvalidAddress = 21,
    erAbort = 23,
    erChannelAlreadyEstablished = 29,
};

} // namespace Vxi11
