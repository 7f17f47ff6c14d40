/*
 * These tests check the SCPI engine against a fake instrument. Each test wraps a TFakeInstrument
 * in a TSession, sends lines, and compares three things: the calls recorded as Changes, the reply
 * bytes, and the codes in the error queue. The data-driven tables for settings, queries and errors
 * build their rows through a lambda that names each row after its line. The later tests drive
 * Engine().Receive directly with HoldSettling set, so lines wait behind *OPC? or *WAI until Settle
 * releases them. The limits under test come from TScpiEngine::MaxLineLength,
 * TScpiEngine::MaxQueuedBytes and TScpiErrorQueue::Capacity.
 */
#include "model/ParameterTable.h"
#include "scpi/ScpiEngine.h"
#include "tests/common/TestRegistry.h"
#include "tests/remote/FakeInstrument.h"
#include "tests/remote/Session.h"

#include <QTest>
#include <memory>

class TestScpiEngine : public QObject {
    Q_OBJECT

private slots:
    // Short and long forms in any case, optional nodes, numeric suffixes, units, rounding to
    // the panel's step, MIN/MAX/DEF, and compound lines that go on from the previous header's
    // node: each line reaches the instrument as exactly these calls, with no error.
    void settings_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("calls");
        const auto row = [](const char *line, const char *calls) {
            QTest::newRow(line) << QByteArray(line) << QString::fromLatin1(calls);
        };
        // Headers
        row("FREQ 1500000", "SetParameter 0 1500000");
        row("freq 1500000", "SetParameter 0 1500000");
        row("SOURce:FREQuency:CW 1500000", "SetParameter 0 1500000");
        row("sour:freq1:cw 1.5e6", "SetParameter 0 1500000");
        row(":FREQ1 1500000", "SetParameter 0 1500000");
        row("FREQuency2 2500", "SetParameter 1 2500");
        // Phase is passed in tenths of a degree: 90 becomes 900.
        row("PHAS 90", "SetParameter 2 900");
        row("SOUR:PHASe1 -180", "SetParameter 2 -1800");
        row("PHAS2 45.5", "SetParameter 3 455");
        // Dwell is passed in steps of 0.1 µs: 1 ms is 10000 steps, and 2.5 µs is 25 steps.
        row("SWE:DWEL 1 ms", "SetParameter 4 10000");
        row("SOURCE:SWEEP:DWELL 2.5US", "SetParameter 4 25");
        row("SWE:STEP 100", "SetParameter 5 100");
        // Power is passed in tenths of a dB: -12.5 becomes -125.
        row("POW -12.5", "SetParameter 6 -125");
        row("POW1:LEV:IMM:AMPL -12.5 DBM", "SetParameter 6 -125");
        row("power:amplitude 15", "SetParameter 6 150");
        row("POW2 -4.9", "SetParameter 7 -49");
        row("SOUR:POWer2:LEVel -1", "SetParameter 7 -10");
        // Duty cycle is passed in tenths of a percent: 50 becomes 500.
        row("DC 50", "SetParameter 8 500");
        // The function names map to indexes 0 to 5 in the order these rows list them.
        row("FUNC SINGle", "SetFunction 0");
        row("FUNC PM", "SetFunction 1");
        row("FUNCtion:MODE fm", "SetFunction 2");
        row("SOUR:FUNC FMSWEEP", "SetFunction 3");
        row("FUNC SWE", "SetFunction 4");
        row("FUNC SLE", "SetFunction 5");
        row("OUTP ON", "SetOutputI 1");
        row("OUTPut1:STATe OFF", "SetOutputI 0");
        // The Q output mode maps SINE to 0, DC to 1 and OFF to 2.
        row("OUTP2:MODE DC", "SetOutputQ 1");
        row("outp2:mode sine", "SetOutputQ 0");
        row("OUTPut2:MODE OFF", "SetOutputQ 2");
        row("OUTP3 ON", "SetComparator 1");
        row("OUTP3:STAT 0", "SetComparator 0");
        row("FILT ON", "SetFilter 1");
        row("SOUR:FILTer:STATe OFF", "SetFilter 0");
        row("DISP:BACK 1", "SetBacklight 1");
        row("DISPlay:BACKlight:STATe OFF", "SetBacklight 0");
        row("*RST", "Reset");
        row("*sav 3", "Save 3");
        // Units
        row("FREQ 1MHZ", "SetParameter 0 1000000");
        // Both MHZ and MAHZ give a factor of one million here.
        row("FREQ 1 MAHZ", "SetParameter 0 1000000");
        row("FREQ 0.001 GHz", "SetParameter 0 1000000");
        row("FREQ 250 khz", "SetParameter 0 250000");
        row("FREQ 2.5E+3HZ", "SetParameter 0 2500");
        // 100 ns is exactly one 0.1 µs dwell step.
        row("SWE:DWEL 100 NS", "SetParameter 4 1");
        row("SWE:DWEL 3e-3", "SetParameter 4 30000");
        row("SWE:DWEL 0.0001 S", "SetParameter 4 1000");
        row("PHAS 90 DEG", "SetParameter 2 900");
        row("DC 12.5 PCT", "SetParameter 8 125");
        // Finer than a step: the nearest step, halves away from zero
        row("FREQ 1.5", "SetParameter 0 2");
        row("FREQ 1.49", "SetParameter 0 1");
        // Rounding happens before the range check: 119999999.6 becomes 120000000, which is the
        // maximum and is therefore accepted.
        row("FREQ 119999999.6", "SetParameter 0 120000000");
        // 0.05 degrees is half a tenth, so it rounds away from zero to 1, and -0.05 rounds to -1.
        // -0.049 is -0.49 tenths, which rounds to 0.
        row("PHAS 0.05", "SetParameter 2 1");
        row("PHAS -0.05", "SetParameter 2 -1");
        row("PHAS -0.049", "SetParameter 2 0");
        // 1.04 µs is 10.4 steps and becomes 10; 1.05 µs is 10.5 steps and becomes 11.
        row("SWE:DWEL 1.04us", "SetParameter 4 10");
        row("SWE:DWEL 1.05us", "SetParameter 4 11");
        // Limits and the design value
        row("FREQ MIN", "SetParameter 0 1");
        row("FREQ maximum", "SetParameter 0 120000000");
        // DEF gives the design value -600, which reads back as -60.0 through POW?.
        row("POW DEF", "SetParameter 6 -600");
        row("POW2 MIN", "SetParameter 7 -49");
        // The maximum dwell is 30000 steps, which is 3 ms.
        row("SWE:DWEL MAX", "SetParameter 4 30000");
        // Booleans: a number is rounded, anything but 0 is on
        row("OUTP 1", "SetOutputI 1");
        // 0.4 rounds to 0, so the output is switched off.
        row("OUTP 0.4", "SetOutputI 0");
        row("OUTP 2", "SetOutputI 1");
        // Compound lines
        row("FREQ 1e6;PHAS 10", "SetParameter 0 1000000|SetParameter 2 100");
        row("SWE:DWEL 1ms;STEP 200", "SetParameter 4 10000|SetParameter 5 200");
        row("SOUR:FREQ 5;POW -10", "SetParameter 0 5|SetParameter 6 -100");
        row("OUTP2:MODE DC;:OUTP ON", "SetOutputQ 1|SetOutputI 1");
        row("SWE:STEP 10;*RST;DWEL 5us", "SetParameter 5 10|Reset|SetParameter 4 50");
        row("  FREQ\t1000 ;  PHAS 1  ;", "SetParameter 0 1000|SetParameter 2 10");
        row("FREQ 1;;FREQ 2", "SetParameter 0 1|SetParameter 0 2");
    }
    // A setting line must produce no reply, queue no error, and make exactly the listed calls.
    void settings() {
        QFETCH(QByteArray, line);
        QFETCH(QString, calls);
        TFakeInstrument instrument;
        TSession session(instrument);
        QCOMPARE(session.Send(line), QByteArray());
        QCOMPARE(session.ErrorCodes(), QList<int>());
        QCOMPARE(instrument.Changes().join(u'|'), calls);
    }

    // Queries answer in SI units; the replies of one line come back as one line.
    void queries_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("reply");
        const auto row = [](const char *line, const char *reply) {
            QTest::newRow(line) << QByteArray(line) << QByteArray(reply);
        };
        row("*IDN?", "Veltrane,AD985x front panel,0,1.2.3.4");
        row("FREQ?", "1000000");
        row("SOUR:FREQ:CW?", "1000000");
        row("FREQ? MAX", "120000000");
        row("FREQ2? MIN", "1");
        row("FREQ2?", "2000000");
        // Phase replies are the stored tenths divided by ten, always printed with one decimal.
        row("PHAS?", "0.0");
        row("PHAS -180;PHAS?", "-180.0");
        row("PHAS2? MAX", "180.0");
        row("POW?", "-60.0");
        row("POW2? MIN", "-4.9");
        // Dwell replies are written in microseconds with an E-6 exponent: 10 steps gives 1.0E-6,
        // and 30000 steps gives 3000.0E-6.
        row("SWE:DWEL?", "1.0E-6");
        row("SWE:DWEL? MAX", "3000.0E-6");
        row("SWE:DWEL 0.1us;DWEL?", "0.1E-6");
        row("SWE:STEP?", "1000");
        row("DC? MAX", "100.0");
        row("DC 33.3;DC?", "33.3");
        row("FUNC?", "SING");
        row("FUNC FMSW;FUNC?", "FMSW");
        row("OUTP?", "0");
        row("OUTP ON;OUTP?", "1");
        row("OUTP2:MODE?", "OFF");
        row("OUTP2:MODE DC;MODE?", "DC");
        row("OUTP3?", "0");
        row("FILT ON;FILT?", "1");
        row("DISP:BACK?", "0");
        row("SYST:VERS?", "1999.0");
        row("SYST:ERR?", "0,\"No error\"");
        row("SYSTem:ERRor:NEXT?", "0,\"No error\"");
        row("SYST:ERR:COUN?", "0");
        row("FREQ?;POW?", "1000000;-60.0");
        // After SWE:STEP, FREQ is looked up under SWE, where no such header exists. The resulting
        // -113 ends the line, so only the first reply is sent.
        row("SWE:STEP?;FREQ?", "1000");
        row("FREQ 5e5;FREQ?", "500000");
        row("*ESE 36;*ESE?", "36");
        row("*SRE 4;*SRE?", "4");
        row("*TST?", "0");
        row("*OPC?", "1");
        // FOO raises -113, which ends the line, so SYST:ERR? never runs and there is no reply at
        // all.
        row("FOO;SYST:ERR?", "");
        // FREQ 0 is an execution error, which ends only its own unit, so SYST:ERR? still runs and
        // reports it.
        row("FREQ 0;SYST:ERR?", "-222,\"Data out of range\"");
    }
    void queries() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, reply);
        TFakeInstrument instrument;
        TSession session(instrument);
        QCOMPARE(session.Send(line), reply);
    }

    // Every error the engine knows, with an input that raises it. None changes the instrument
    // or answers anything.
    void errors_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("code");
        const auto row = [](const char *line, int code) {
            QTest::newRow(line) << QByteArray(line) << code;
        };
        // The codes are the standard SCPI ones: -100 command error, -102 syntax error, -108
        // parameter not allowed, -109 missing parameter, -113 undefined header, -131 invalid
        // suffix, -220 parameter error, -222 data out of range and -224 illegal parameter value.
        row("FREQUENCYCWXY 1", -100);
        row("FREQ ABCDEFGHIJKLM", -100);
        row("FREQ,1", -102);
        row("FREQ 1 2", -102);
        row("FREQ 1,", -102);
        row("FREQ:", -102);
        row("::FREQ 1", -102);
        row("*", -102);
        row("FREQ$ 1", -102);
        row("FREQ 'open", -102);
        row("FREQ #H10", -102);
        row("FREQ 1e-", -102);
        row("*RST 1", -108);
        row("FREQ 1,2", -108);
        row("*IDN? 1", -108);
        row("OUTP ON,OFF", -108);
        row("FREQ? MIN,MAX", -108);
        row("FREQ", -109);
        row("OUTP", -109);
        row("*SAV", -109);
        row("FUNC", -109);
        row("FOO", -113);
        // FREQ takes only the suffixes 1 and 2, written without a leading zero. FREQU is neither
        // the short form nor the long form.
        row("FREQ3 1", -113);
        row("FREQ01 1", -113);
        row("FREQU 1", -113);
        row("*XYZ", -113);
        row("*IDN", -113);
        row("*RST?", -113);
        row("SYST:ERR", -113);
        // The second output has a MODE node but no on/off state of its own.
        row("OUTP2 ON", -113);
        row("FREQ:CW:CW 1", -113);
        row("FREQ 1 V", -131);
        row("FREQ 1 DBM", -131);
        row("SWE:DWEL 1 HZ", -131);
        row("POW -10 PCT", -131);
        row("OUTP 1 HZ", -131);
        row("*SAV 1 S", -131);
        // Only the prefixes a quantity's suffixes take: no micro hertz, no kilo or mega seconds.
        row("FREQ 1000000 UHZ", -131);
        row("SWE:DWEL 0.000001 KS", -131);
        row("SWE:DWEL 0.000000001 MAS", -131);
        row("PHAS 0.01 KDEG", -131);
        // A quoted string is never accepted where a number or a word is expected.
        row("FREQ 'x'", -220);
        row("FUNC \"PM\"", -220);
        row("OUTP 'ON'", -220);
        row("FREQ 0", -222);
        row("FREQ 0.4", -222);
        row("FREQ 120000001", -222);
        row("FREQ 200 MHZ", -222);
        // A number too large to represent is reported as out of range, not as a syntax error.
        row("FREQ 1e999999999999", -222);
        row("FREQ -1e999999999999", -222);
        row("PHAS 180.1", -222);
        row("POW 15.1", -222);
        row("POW2 0.1", -222);
        row("DC -1", -222);
        row("SWE:DWEL 3.1 ms", -222);
        row("*SAV 10", -222);
        row("*RCL -1", -222);
        row("*ESE 256", -222);
        row("FUNC SQUARE", -224);
        row("FUNC 3", -224);
        row("OUTP MAYBE", -224);
        row("OUTP2:MODE ON", -224);
        row("FREQ ON", -224);
        // A query accepts only a word such as MIN or MAX, not a number.
        row("FREQ? 5", -224);
        row("*SAV A", -224);
    }
    // ErrorCodes leaves the queue as it is: the SYST:ERR? that follows still returns the same
    // code.
    void errors() {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        TFakeInstrument instrument;
        TSession session(instrument);
        QCOMPARE(session.Send(line), QByteArray());
        QCOMPARE(session.ErrorCodes(), QList<int>{code});
        QCOMPARE(instrument.Changes(), QStringList());
        // The client reads it as the standard text.
        const QByteArray reply = session.Send("SYST:ERR?");
        // A size above 8 requires some message text after the code and the opening quote.
        QVERIFY2(reply.startsWith(QByteArray::number(code) + ",\"") && reply.size() > 8, reply);
        QCOMPARE(session.Send("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    // A unit the parser did not understand ends its line; a value the instrument cannot take
    // ends only its own unit.
    void commandErrorEndsLineExecutionErrorEndsUnit() {
        // The first line runs FREQ 5, and then FOO ends the line before PHAS and FREQ? can run. In
        // the second line, FREQ 0 fails alone: PHAS 1 becomes 10, and FREQ? still reads 5. The
        // queue then holds -113 followed by -222.
        TFakeInstrument instrument;
        TSession session(instrument);
        session.Send("FREQ 5;FOO;PHAS 1;FREQ?");
        QCOMPARE(instrument.Changes(), QStringList{"SetParameter 0 5"});
        // Clearing Calls empties what Changes reports for the next check.
        instrument.Calls.clear();
        QCOMPARE(session.Send("FREQ 0;PHAS 1;FREQ?"), QByteArray("5"));
        QCOMPARE(instrument.Changes(), QStringList{"SetParameter 2 10"});
        QCOMPARE(session.ErrorCodes(), (QList<int>{-113, -222}));
    }

    // Memory 4 is named E in the message. *SAV followed by *RCL of the same memory on one line
    // raises no error.
    void recallOfAnEmptyMemoryIsAnExecutionError() {
        TFakeInstrument instrument;
        TSession session(instrument);
        session.Send("*RCL 4");
        QCOMPARE(session.Send("SYST:ERR?"),
                 QByteArray("-200,\"Execution error;Memory E holds no settings\""));
        session.Send("*SAV 4;*RCL 4");
        QCOMPARE(session.ErrorCodes(), QList<int>());
    }

    // When the queue is full the newest entry becomes -350; the oldest are still there to read.
    void errorQueueOverflows() {
        // The loop alternates: even sends queue -222 and odd sends queue -113. Once the queue is
        // full, its last slot holds -350 and later errors are dropped. COUN? reports Capacity, and
        // after Capacity-1 reads only -350 is left.
        TFakeInstrument instrument;
        TSession session(instrument);
        for (int i = 0; i < TScpiErrorQueue::Capacity + 5; ++i)
            session.Send(i % 2 ? "FOO" : "FREQ 0");
        QList<int> expected;
        for (int i = 0; i < TScpiErrorQueue::Capacity - 1; ++i)
            expected.append(i % 2 ? -113 : -222);
        expected.append(-350);
        QCOMPARE(session.ErrorCodes(), expected);
        QCOMPARE(session.Send("SYST:ERR:COUN?"), QByteArray::number(TScpiErrorQueue::Capacity));
        for (int i = 0; i < TScpiErrorQueue::Capacity - 1; ++i)
            session.Send("SYST:ERR?");
        QCOMPARE(session.Send("SYST:ERR?"), QByteArray("-350,\"Queue overflow\""));
        QCOMPARE(session.Send("SYST:ERR?"), QByteArray("0,\"No error\""));
    }

    // *ESR? gathers the kinds of error met since it was last read and clears them; *STB? shows
    // an error waiting (bit 2) and, through *ESE, the event summary (bit 5); *CLS clears both.
    void statusRegisters() {
        // In *ESR?, bit 5 (32) marks a command error and bit 4 (16) an execution error. FREQ 0
        // puts an error in the queue, so *STB? shows 4. With *ESE 16 the summary bit 32 is added,
        // giving 36. With *SRE 32 bit 6 (64) is added as well, giving 100. After the failed *WAI,
        // *ESR? reads 24: 16 still set from FREQ 0, plus 8 from the settling that failed.
        TFakeInstrument instrument;
        TSession session(instrument);
        QCOMPARE(session.Send("*ESR?;*STB?"), QByteArray("0;0"));
        session.Send("FOO");
        QCOMPARE(session.Send("*ESR?"), QByteArray("32"));
        QCOMPARE(session.Send("*ESR?"), QByteArray("0"));
        session.Send("FREQ 0");
        QCOMPARE(session.Send("*STB?"), QByteArray("4"));
        QCOMPARE(session.Send("*ESE 16;*STB?"), QByteArray("36"));
        QCOMPARE(session.Send("*SRE 32;*STB?"), QByteArray("100"));
        instrument.SettleOk = false;
        session.Send("*WAI");
        QCOMPARE(session.Send("*ESR?"), QByteArray("24"));
        session.Send("*CLS");
        QCOMPARE(session.Send("*STB?;SYST:ERR:COUN?;*ESR?"), QByteArray("0;0;0"));
        instrument.SettleOk = true;
        session.Send("*OPC");
        QCOMPARE(session.Send("*ESR?"), QByteArray("1"));
    }

    // *OPC? holds the rest of its line and every later line until the instrument has settled;
    // then the answer and the held replies go out in order.
    void opcQueryWaitsForTheGenerator_data() {
        QTest::addColumn<bool>("ok");
        QTest::newRow("acknowledged") << true;
        QTest::newRow("failed") << false;
    }
    // FREQ 1e6 runs, and everything after *OPC? waits, including lines that arrive later. After
    // Settle, the *OPC? answer and FREQ? share one reply line, and POW? follows on its own line. A
    // failed settling still answers 1 but queues -300.
    void opcQueryWaitsForTheGenerator() {
        QFETCH(bool, ok);
        TFakeInstrument instrument;
        instrument.HoldSettling = true;
        TSession session(instrument);
        int resumed = 0;
        session.Engine().Resumed = [&resumed] { ++resumed; };
        session.Engine().Receive("FREQ 1e6;*OPC?;PHAS 10;FREQ?\nPOW -10\nPOW?\n");
        QVERIFY(session.Engine().Waiting());
        QCOMPARE(session.Output, QByteArray());
        QCOMPARE(instrument.Changes(), QStringList{"SetParameter 0 1000000"});
        session.Engine().Receive("FREQ2 5\n");
        QCOMPARE(instrument.Changes().size(), 1);

        instrument.Settle(ok);
        QVERIFY(!session.Engine().Waiting());
        QCOMPARE(resumed, 1);
        QCOMPARE(session.Output, QByteArray("1;1000000\n-10.0\n"));
        QCOMPARE(instrument.Changes(), (QStringList{"SetParameter 0 1000000", "SetParameter 2 100",
                                                    "SetParameter 6 -100", "SetParameter 1 5"}));
        QCOMPARE(session.ErrorCodes(), ok ? QList<int>() : QList<int>{-300});
    }

    // *WAI holds the lines after it as *OPC? does, but adds no answer of its own.
    void waitHoldsLikeOpcWithoutAnswer() {
        TFakeInstrument instrument;
        instrument.HoldSettling = true;
        TSession session(instrument);
        session.Engine().Receive("*WAI;FREQ?\n");
        QCOMPARE(session.Output, QByteArray());
        instrument.Settle(true);
        QCOMPARE(session.Output, QByteArray("1000000\n"));
    }

    // The generator reports after the client has gone: nothing happens.
    void settlingAfterTheSessionEnded() {
        // The session is destroyed before the instrument settles, so the held FREQ 5 never reaches
        // the instrument.
        TFakeInstrument instrument;
        instrument.HoldSettling = true;
        auto session = std::make_unique<TSession>(instrument);
        session->Engine().Receive("*OPC;*OPC?;FREQ 5\n");
        session.reset();
        instrument.Settle(true);
        QCOMPARE(instrument.Changes(), QStringList());
    }

    // A session whose client has gone, but which still exists, runs nothing more.
    void abandonedSessionRunsNothingMore() {
        // After Abandon, neither the held units nor later input reach the instrument, and no reply
        // is written.
        TFakeInstrument instrument;
        instrument.HoldSettling = true;
        TSession session(instrument);
        session.Engine().Receive("*OPC?;FREQ 5\nFREQ 6\n");
        session.Engine().Abandon();
        instrument.Settle(true);
        session.Engine().Receive("FREQ 7\n");
        QCOMPARE(instrument.Changes(), QStringList());
        QCOMPARE(session.Output, QByteArray());
    }

    // Bytes come in any pieces; a line ends with "\n" or "\r\n".
    void linesInPieces() {
        // A piece ending in \r waits for the \n that follows, so the \r is not taken as part of
        // the line.
        TFakeInstrument instrument;
        TSession session(instrument);
        for (const char *piece : {"FR", "EQ", "?\r", "\n", "POW?\nFUNC", "?\r\n"})
            session.Engine().Receive(piece);
        QCOMPARE(session.Output, QByteArray("1000000\n-60.0\nSING\n"));
    }

    // A line of up to 64 KiB runs; a longer one is dropped whole with -363, and the next line
    // runs as usual.
    void inputBufferOverrun() {
        // "FREQ 5" is 6 bytes, so longest is exactly MaxLineLength bytes and still runs. The next
        // line goes past the limit over two Receive calls and raises a single -363. The FREQ?
        // after it reads the 5 from before.
        TFakeInstrument instrument;
        TSession session(instrument);
        const QByteArray longest = "FREQ 5" + QByteArray(TScpiEngine::MaxLineLength - 6, ' ');
        session.Engine().Receive(longest + "\n");
        QCOMPARE(instrument.Changes(), QStringList{"SetParameter 0 5"});
        instrument.Calls.clear();
        session.Engine().Receive("FREQ 6" + QByteArray(TScpiEngine::MaxLineLength, ' '));
        session.Engine().Receive(QByteArray(3 * TScpiEngine::MaxLineLength, 'x') + "\nFREQ?\n");
        QCOMPARE(session.Output, QByteArray("5\n"));
        QCOMPARE(instrument.Changes(), QStringList());
        QCOMPARE(session.ErrorCodes(), QList<int>{-363});
    }

    // While it waits, the engine keeps a bounded amount of input; what does not fit is lost
    // with -363 in its place.
    void inputHeldWhileWaitingIsBounded() {
        // Each line is MaxLineLength-5 bytes including its \n, and three more lines are sent than
        // fit into MaxQueuedBytes. The expected reply count divides by the line length without its
        // \n. A single -363 covers all the input that was lost.
        TFakeInstrument instrument;
        instrument.HoldSettling = true;
        TSession session(instrument);
        session.Engine().Receive("*WAI\n");
        const QByteArray line = "FREQ?" + QByteArray(TScpiEngine::MaxLineLength - 10, ' ') + "\n";
        const int lines = int(TScpiEngine::MaxQueuedBytes / line.size()) + 3;
        for (int i = 0; i < lines; ++i)
            session.Engine().Receive(line);
        instrument.Settle(true);
        QCOMPARE(session.Output.count('\n'), TScpiEngine::MaxQueuedBytes / (line.size() - 1));
        QCOMPARE(session.ErrorCodes(), QList<int>{-363});
    }
};

VELTRANE_TEST(TestScpiEngine)
#include "tst_ScpiEngine.moc"
