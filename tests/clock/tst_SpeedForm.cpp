/*
 * Drives the speed settings dialog end to end. ClockDialog writes an INI file and builds an
 * instrument, a connection window and the dialog on it. Unless a device path is given, the
 * in-memory generator serves as the link's port, and the message box hook is swapped for a
 * recorder. Tests set entries, show the dialog, which reads the header word back, and flash, then
 * compare labels, the bytes sent to the port and the words the generator model kept. Reply filters
 * on the port hold, cut or spoil answers to cover failures and the busy state, and one test runs
 * the real serial path against the simulator program.
 */
#include "clock/Speedprops.h"
#include "clock/SpinEdit.h"
#include "link/LinkPort.h"
#include "link/Prefs.h"
#include "model/Instrument.h"
#include "platform/MessageBox.h"
#include "sim/GeneratorModel.h"
#include "sim/MemoryPort.h"
#include "tests/common/Files.h"
#include "tests/common/LinkWait.h"
#include "tests/common/MemoryLinkPort.h"
#include "tests/common/SimProcess.h"
#include "tests/common/TestRegistry.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The four bytes a connected showing sends and nothing more; readback and readbackMissing compare
// Sent() with it whole.
const QByteArray ReadHeaderRequest = QByteArray::fromHex("31000031");

// The in-memory generator as the link's port; the link opens with the window when asked to.
class GeneratorPort : public MemoryLinkPort {
public:
    // The generator answers the readback with this header word.
    void AnswerReadback(quint32 header) {
        // Rewrites only six-byte replies, putting header big-endian into bytes 1 to 4: 0x0100144F
        // becomes 01 00 14 4F. Bytes 0 and 5 stay as the model made them. Assigning ReplyFilter
        // again replaces this rewrite.
        port.ReplyFilter = [header](quint8, const QByteArray &reply) {
            if (reply.size() != 6)
                return reply;
            QByteArray answer = reply;
            for (int i = 0; i < 4; ++i)
                answer[1 + i] = char(quint8(header >> (24 - 8 * i)));
            return answer;
        };
    }
};

// A message box as the user would have seen it, with the cursor shown meanwhile.
struct ShownMessage {
    QString title;
    QString text;
    // Whether an override cursor was set when the box came up; the busy test expects none by then.
    bool waitCursor = false;
};

// The clock dialog on the connection window, the in-memory generator behind it (or the device
// given), and the message boxes it shows.
struct ClockDialog {
    QTemporaryDir dir;
    GeneratorPort generator;
    std::unique_ptr<TInstrument> instrument;
    std::unique_ptr<TConnectionForm> connection;
    std::unique_ptr<TSpeedForm> form;
    QList<ShownMessage> messages;
    TMessageBoxFunction previous;

    // connected decides AutoConnect in the INI. With no device, the port is the in-memory
    // generator and the timeout keeps its default. A device goes in as COM1 with a 500 ms timeout,
    // for the real serial path.
    explicit ClockDialog(bool connected = true, const QString &device = {}) {
        const QString ini = dir.filePath("veltrane.ini");
        QByteArray settings = QByteArray("[Connection]\nAutoConnect=") + (connected ? "1" : "0");
        TConnectionOptions options;
        if (device.isEmpty()) {
            options.Port = &generator;
        } else {
            settings += "\n[Ports]\nCOM1=" + device.toUtf8();
            options.Timeout = 500;
        }
        WriteBytes(ini, settings + "\n");
        instrument = std::make_unique<TInstrument>(ini, options.Port, options.Timeout);
        connection = std::make_unique<TConnectionForm>(instrument->Link(), ini, options);
        // The link has to settle before the form exists, so connection traffic is over before the
        // log is cleared below.
        QVERIFY(WaitForLink(*connection));
        form = std::make_unique<TSpeedForm>(*instrument);
        // The generator holds the settings the dialog starts with.
        generator.AnswerReadback(0x0100144F);
        // From here on, Sent() holds only what the dialog itself sends.
        generator.port.ClearLog();
        previous =
            SetMessageBoxFunction([this](QWidget *, const QString &title, const QString &text) {
                messages << ShownMessage{title, text, QApplication::overrideCursor() != nullptr};
            });
    }
    ~ClockDialog() {
        // The old hook is put back first, then the form goes before any other member.
        SetMessageBoxFunction(previous);
        form.reset();
    }

    template <typename T> T *Control(const char *name) const {
        T *control = form->findChild<T *>(name);
        // A missing control stops the whole run with its name rather than handing back a null
        // pointer.
        if (!control)
            qFatal("no control %s", name);
        return control;
    }
    TSpinEdit *QuartzVal() const { return Control<TSpinEdit>("QuartzVal"); }
    TSpinEdit *PLLVal() const { return Control<TSpinEdit>("PLLVal"); }
    QCheckBox *PLLBypassed() const { return Control<QCheckBox>("PLLBypassed"); }
    QRadioButton *BtnASQ() const { return Control<QRadioButton>("BtnASQ"); }
    QRadioButton *BtnAST() const { return Control<QRadioButton>("BtnAST"); }
    QPushButton *FlashBtn() const { return Control<QPushButton>("FlashBtn"); }
    QString Text(const char *label) const { return Control<QLabel>(label)->text(); }

    // Shows the dialog as the menu does, which reads the generator's settings back.
    void Show() {
        // show() on a visible widget does nothing. Hiding first makes every call a fresh showing,
        // and so a fresh readback.
        form->hide();
        form->show();
        QVERIFY(WaitForLink(*connection));
    }
    void Flash() {
        QTest::mouseClick(FlashBtn(), Qt::LeftButton);
        QVERIFY(WaitForLink(*connection));
    }
    // Word n of the configuration the generator model holds, not what the dialog meant to send.
    quint32 FlashedWord(int word) const { return generator.model.ClockConfiguration()[word]; }
    QStringList MessageTexts() const {
        QStringList texts;
        for (const ShownMessage &message : messages)
            texts << message.text;
        return texts;
    }
};

const QString TooHigh300 = "The core frequency (PLL x input clock) is too high! It can't exceed "
                           "300 MHz. Please adjust PLL multiplication factor.";
const QString TooHigh200 = "The core frequency (PLL x input clock) is too high! It can't exceed "
                           "200 MHz. Please adjust PLL multiplication factor.";

} // namespace

class TestSpeedForm : public QObject {
    Q_OBJECT

private slots:
    void atCreation() {
        // Not connected, so the showing has no link to read through: the entries are the form's
        // defaults and nothing is sent.
        ClockDialog dialog(false);
        dialog.Show();
        QCOMPARE(dialog.form->windowTitle(), QString("Speed settings"));
        QCOMPARE(dialog.form->size(), QSize(352, 307));
        QCOMPARE(dialog.form->minimumSize(), dialog.form->maximumSize());
        QVERIFY(dialog.BtnASQ()->isChecked());
        QVERIFY(!dialog.BtnAST()->isChecked());
        QCOMPARE(dialog.QuartzVal()->MinValue(), 5);
        QCOMPARE(dialog.QuartzVal()->MaxValue(), 300);
        QCOMPARE(dialog.QuartzVal()->Value(), 20);
        QCOMPARE(dialog.PLLVal()->MinValue(), 4);
        QCOMPARE(dialog.PLLVal()->MaxValue(), 20);
        QCOMPARE(dialog.PLLVal()->Value(), 15);
        QVERIFY(!dialog.PLLBypassed()->isChecked());
        QCOMPARE(dialog.Text("MaxClk"), QString("300"));
        QCOMPARE(dialog.Text("ActClk"), QString("300"));
        // OutClk is 40 % of ActClk, so 300 gives 120.
        QCOMPARE(dialog.Text("OutClk"), QString("120"));
        QCOMPARE(dialog.Text("MinClk"), QString("1"));
        QCOMPARE(dialog.Text("Note"), QString());
        QVERIFY(dialog.PLLVal()->isEnabled());
        QVERIFY(dialog.FlashBtn()->isEnabled());
        QVERIFY(dialog.generator.port.Sent().isEmpty());
    }

    // The entries as the user sets them, what the dialog shows, and the header word a flash
    // writes (none where it refuses).
    void calculateAndFlash_data() {
        QTest::addColumn<bool>("ast");
        QTest::addColumn<int>("crystal");
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<bool>("bypassed");
        QTest::addColumn<QString>("actClk");
        QTest::addColumn<QString>("outClk");
        QTest::addColumn<bool>("pllEnabled");
        QTest::addColumn<QString>("note");
        QTest::addColumn<quint32>("header"); // 0: Flash refused
        QTest::addColumn<quint32>("maxOutput");

        // ActClk is crystal × multiplier, checked against 300 on ASQ or 200 on AST. 20 × 16 = 320
        // and AST 20 × 15 = 300 exceed the limit, so Flash is disabled and the note shows. Crystal
        // 76 disables the multiplier and makes ActClk the crystal itself, while 75 × 4 keeps it.
        // OutClk is 40 % of ActClk, truncated: 76 gives 30.4, shown as "30", and maxOutput carries
        // the same value in Hz, 30400000.
        QTest::newRow("20 x 15, exactly the limit")
            << false << 20 << 15 << false << "300"
            << "120" << true << "" << 0x0100144Fu << 120000000u;
        QTest::newRow("20 x 16 refused") << false << 20 << 16 << false << "320"
                                         << "128" << true << TooHigh300 << 0u << 0u;
        QTest::newRow("AST 20 x 15 refused") << true << 20 << 15 << false << "300"
                                             << "120" << true << TooHigh200 << 0u << 0u;
        QTest::newRow("AST 20 x 10") << true << 20 << 10 << false << "200"
                                     << "80" << true << "" << 0x0000144Au << 80000000u;
        QTest::newRow("crystal 76") << false << 76 << 15 << false << "76"
                                    << "30" << false << "" << 0x01004C2Fu << 30400000u;
        QTest::newRow("crystal 76 bypassed") << false << 76 << 7 << true << "76"
                                             << "30" << false << "" << 0x01004C27u << 30400000u;
        QTest::newRow("bypass at 20") << false << 20 << 15 << true << "20"
                                      << "8" << false << "" << 0x0100142Fu << 8000000u;
        QTest::newRow("crystal 300") << false << 300 << 9 << false << "300"
                                     << "120" << false << "" << 0x01012C69u << 120000000u;
        QTest::newRow("crystal 75 x 4") << false << 75 << 4 << false << "300"
                                        << "120" << true << "" << 0x01004B44u << 120000000u;
        QTest::newRow("AST 38 x 5") << true << 38 << 5 << false << "190"
                                    << "76" << true << "" << 0x00002605u << 76000000u;
    }
    void calculateAndFlash() {
        QFETCH(bool, ast);
        QFETCH(int, crystal);
        QFETCH(int, multiplier);
        QFETCH(bool, bypassed);
        QFETCH(QString, actClk);
        QFETCH(QString, outClk);
        QFETCH(bool, pllEnabled);
        QFETCH(QString, note);
        QFETCH(quint32, header);
        QFETCH(quint32, maxOutput);
        ClockDialog dialog;
        dialog.Show();
        dialog.generator.port.ClearLog();
        // The variant is clicked first, so its limit is in force before the values are set.
        QTest::mouseClick(ast ? dialog.BtnAST() : dialog.BtnASQ(), Qt::LeftButton);
        dialog.QuartzVal()->SetValue(crystal);
        dialog.PLLVal()->SetValue(multiplier);
        if (bypassed)
            QTest::mouseClick(dialog.PLLBypassed(), Qt::LeftButton);
        QCOMPARE(dialog.PLLBypassed()->isChecked(), bypassed);
        QCOMPARE(dialog.Text("MaxClk"), QString(ast ? "200" : "300"));
        QCOMPARE(dialog.Text("ActClk"), actClk);
        QCOMPARE(dialog.Text("OutClk"), outClk);
        QCOMPARE(dialog.Text("MinClk"), QString("1"));
        QCOMPARE(dialog.PLLVal()->isEnabled(), pllEnabled);
        QCOMPARE(dialog.Text("Note"), note);
        // A refused row (header 0) must already show the button disabled.
        QCOMPARE(dialog.FlashBtn()->isEnabled(), header != 0);

        dialog.Flash();
        // Clicking a disabled button does nothing, so there are no bytes and no message.
        if (header == 0) {
            QVERIFY(dialog.generator.port.Sent().isEmpty());
            QVERIFY(dialog.messages.isEmpty());
            return;
        }
        // 106 bytes: one command byte, then 21 words (0 to 20) of 5 bytes each.
        QCOMPARE(dialog.generator.port.Sent().size(), 106);
        QVERIFY(dialog.generator.model.ClockConfigFlashed());
        QCOMPARE(dialog.FlashedWord(0), header);
        QCOMPARE(dialog.FlashedWord(18), maxOutput);
        // Word 19 is zero in every row here.
        QCOMPARE(dialog.FlashedWord(19), 0u);
        QCOMPARE(dialog.MessageTexts(), QStringList{"Parameters flashed succesfully"});
        QCOMPARE(dialog.messages[0].title, QString("Clock update"));
        QVERIFY(dialog.form->isVisible());
    }

    // The entries at creation flash the reference configuration (20 MHz x 15, AD9854ASQ); its check
    // word covers every word.
    void flashOfTheEntriesAtCreation() {
        // No Show(), so the entries are those at creation and no readback goes out first: Sent()
        // starts with the flash frame.
        ClockDialog dialog;
        dialog.FlashBtn()->click();
        QVERIFY(WaitForLink(*dialog.connection));
        QCOMPARE(dialog.FlashedWord(0), 0x0100144Fu);
        // Words 16 and 17 carry 0x088888888888, the 300 MHz F10 factor, in their top 48 bits, with
        // 55AA below.
        QCOMPARE(dialog.FlashedWord(16), 0x08888888u);
        QCOMPARE(dialog.FlashedWord(17), 0x888855AAu);
        QCOMPARE(dialog.FlashedWord(20), 0xD2FCCE28u);
        // The frame's last byte is the XOR of the first five: 30 ^ 01 ^ 00 ^ 14 ^ 4F = 6A.
        QCOMPARE(dialog.generator.port.Sent().left(6), QByteArray::fromHex("300100144F6A"));
    }

    // 5 MHz: the factor for 10 MHz is 2^49 - 1 and travels as 48 one bits.
    void fiveMHzClock() {
        ClockDialog dialog;
        dialog.Show();
        dialog.QuartzVal()->SetValue(5);
        // setChecked rather than a click, since only the state matters here.
        dialog.PLLBypassed()->setChecked(true);
        QCOMPARE(dialog.Text("ActClk"), QString("5"));
        dialog.Flash();
        // Crystal 0x0005 sits in bits 8 to 23 and 0x2F below it: multiplier 15 plus 0x20 for the
        // bypass, as in the bypassed rows of calculateAndFlash.
        QCOMPARE(dialog.FlashedWord(0), 0x0100052Fu);
        QCOMPARE(dialog.FlashedWord(1), 0x00000000u);
        // The high half of word 2 carries the 5 MHz F0 factor, 56294.
        QCOMPARE(dialog.FlashedWord(2), quint32(56294) << 16);
        // The top bit of 2^49 − 1 does not travel; the 48 bits below it fill word 16 and the high
        // half of word 17.
        QCOMPARE(dialog.FlashedWord(16), 0xFFFFFFFFu);
        QCOMPARE(dialog.FlashedWord(17), 0xFFFF55AAu);
    }

    // Switching to AD9854AST keeps a crystal of 250 MHz; the new limit bounds later entries.
    void switchingVariantKeepsTheCrystal() {
        ClockDialog dialog;
        dialog.Show();
        dialog.QuartzVal()->SetValue(250);
        QTest::mouseClick(dialog.BtnAST(), Qt::LeftButton);
        // The crystal stays at 250 though AST allows only 200, and Flash stays enabled. Only a new
        // entry is clamped, so 260 becomes 200.
        QCOMPARE(dialog.QuartzVal()->Value(), 250);
        QCOMPARE(dialog.Text("MaxClk"), QString("200"));
        QCOMPARE(dialog.Text("ActClk"), QString("250"));
        QCOMPARE(dialog.Text("Note"), QString());
        QVERIFY(dialog.FlashBtn()->isEnabled());
        dialog.QuartzVal()->SetValue(260);
        QCOMPARE(dialog.QuartzVal()->Value(), 200);
    }

    // The dialog locked while a flash runs changes no entry: a crystal of 250 MHz kept across a
    // switch to AD9854AST is flashed as 250 on either variant, nothing typed or read in between.
    // Flash goes as Alt+F or Enter start it, the focus still on the variant just chosen, so that
    // locking the controls passes the focus through the crystal entry.
    void lockedDuringFlashKeepsTheEntries() {
        ClockDialog dialog;
        dialog.Show();
        dialog.form->activateWindow();
        // The window must be active for the focus checks to mean anything.
        QVERIFY(QTest::qWaitForWindowActive(dialog.form.get()));
        dialog.QuartzVal()->SetValue(250);
        // Clicking the variant gives it the focus. Flash is then pressed with click(), which moves
        // no focus, so the focus after the flash shows where locking and unlocking left it.
        const auto flash = [&dialog](QRadioButton *variant) {
            QTest::mouseClick(variant, Qt::LeftButton);
            QVERIFY(variant->isChecked());
            QVERIFY(variant->hasFocus());
            QCOMPARE(dialog.QuartzVal()->Value(), 250);
            QVERIFY(dialog.FlashBtn()->isEnabled());
            dialog.generator.port.ClearLog();
            dialog.FlashBtn()->click();
            QVERIFY(WaitForLink(*dialog.connection));
            QVERIFY(variant->hasFocus());
        };
        // 250 MHz is above the PLL's input: the PLL bypassed, a clock of 200 MHz or more, the
        // multiplier as it stands (15).
        flash(dialog.BtnAST());
        // 0x0000FA6F breaks down as top byte 0 for AST, crystal 0x00FA = 250, and 0x6F = 15 + 0x20
        // for the bypass + 0x40 for a clock of 200 MHz or more. Word 18 is 40 % of 250 MHz.
        QCOMPARE(dialog.generator.port.Sent().left(6), QByteArray::fromHex("300000FA6FA5"));
        QCOMPARE(dialog.FlashedWord(0), 0x0000FA6Fu);
        QCOMPARE(dialog.FlashedWord(18), 100000000u);
        QCOMPARE(dialog.QuartzVal()->Value(), 250);

        flash(dialog.BtnASQ());
        // Only the top byte changes, to 01 for ASQ, and the check byte flips from A5 to A4 with
        // it.
        QCOMPARE(dialog.generator.port.Sent().left(6), QByteArray::fromHex("300100FA6FA4"));
        QCOMPARE(dialog.FlashedWord(0), 0x0100FA6Fu);
        QCOMPARE(dialog.FlashedWord(18), 100000000u);
        QCOMPARE(dialog.QuartzVal()->Value(), 250);
        QCOMPARE(dialog.Text("ActClk"), QString("250"));
        QCOMPARE(dialog.MessageTexts(),
                 QStringList({"Parameters flashed succesfully", "Parameters flashed succesfully"}));
    }

    // Each showing reads the header word back and applies it through the entries, in order:
    // crystal, multiplier, bypass, variant.
    void readback_data() {
        QTest::addColumn<bool>("startAST");
        QTest::addColumn<quint32>("word");
        QTest::addColumn<int>("crystal");
        QTest::addColumn<int>("multiplier");
        QTest::addColumn<bool>("bypassed");
        QTest::addColumn<bool>("asq");
        QTest::addColumn<QString>("actClk");
        // Bits 24 to 31 pick the variant, bits 8 to 23 hold the crystal and the low byte holds the
        // multiplier with its flags. So 0x0100144F reads as ASQ, crystal 0x0014 = 20, and 0x4F =
        // 15 with 0x40 dropped.
        QTest::newRow("20 MHz x 15 on ASQ")
            << true << 0x0100144Fu << 20 << 15 << false << true << "300";
        QTest::newRow("top byte 0 selects AST")
            << false << 0x0000144Fu << 20 << 15 << false << false << "300";
        // Entries apply in order while AST is still chosen. 250 is clamped to AST's 200 before the
        // variant switches to ASQ, so ActClk is 200.
        QTest::newRow("crystal 250 clamped before switching to ASQ")
            << true << 0x0100FA0Fu << 200 << 15 << false << true << "200";
        QTest::newRow("bypassed") << false << 0x01001E2Au << 30 << 10 << true << true << "30";
        QTest::newRow("bit 6 not read back")
            << false << 0x0100144Au << 20 << 10 << false << true << "200";
        // 0xFFFF as crystal is clamped to 300 and the multiplier to 20, with the bypass set. The
        // nonzero top byte means ASQ, and the bypass makes ActClk the crystal.
        QTest::newRow("erased flash, clamped")
            << false << 0xFFFFFFFFu << 300 << 20 << true << true << "300";
        // Crystal 2 is raised to the minimum of 5, giving 5 × 15 = 75 on AST.
        QTest::newRow("crystal below minimum")
            << false << 0x0000020Fu << 5 << 15 << false << false << "75";
    }
    void readback() {
        QFETCH(bool, startAST);
        QFETCH(quint32, word);
        QFETCH(int, crystal);
        QFETCH(int, multiplier);
        QFETCH(bool, bypassed);
        QFETCH(bool, asq);
        QFETCH(QString, actClk);
        ClockDialog dialog;
        // The starting variant is set directly, so a row can show the readback switching it.
        dialog.BtnAST()->setChecked(startAST);
        dialog.generator.AnswerReadback(word);
        dialog.Show();
        // Showing sends exactly one readback request and nothing else.
        QCOMPARE(dialog.generator.port.Sent(), ReadHeaderRequest);
        QCOMPARE(dialog.QuartzVal()->Value(), crystal);
        QCOMPARE(dialog.PLLVal()->Value(), multiplier);
        QCOMPARE(dialog.PLLBypassed()->isChecked(), bypassed);
        QCOMPARE(dialog.BtnASQ()->isChecked(), asq);
        QCOMPARE(dialog.BtnAST()->isChecked(), !asq);
        QCOMPARE(dialog.Text("MaxClk"), QString(asq ? "300" : "200"));
        QCOMPARE(dialog.QuartzVal()->MaxValue(), asq ? 300 : 200);
        QCOMPARE(dialog.Text("ActClk"), actClk);
    }

    // No readback, or none that came whole: the entries stay as the user left them.
    void readbackMissing_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("replyBytes");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("link down") << false << 6 << QByteArray();
        QTest::newRow("silent generator") << true << 0 << ReadHeaderRequest;
        QTest::newRow("reply cut short") << true << 5 << ReadHeaderRequest;
    }
    void readbackMissing() {
        QFETCH(bool, connected);
        QFETCH(int, replyBytes);
        QFETCH(QByteArray, sent);
        ClockDialog dialog(connected);
        // These entries differ from both the defaults and the readback word 0x0100144F, so a
        // readback applied by mistake would show.
        dialog.QuartzVal()->SetValue(40);
        dialog.PLLVal()->SetValue(5);
        dialog.BtnAST()->setChecked(true);
        // Replaces the readback rewrite. Every reply is cut to replyBytes: 0 means silence, and 5
        // is one byte short of the six-byte reply.
        dialog.generator.port.ReplyFilter = [replyBytes](quint8, const QByteArray &reply) {
            return reply.left(replyBytes);
        };
        dialog.Show();
        QCOMPARE(dialog.generator.port.Sent(), sent);
        QCOMPARE(dialog.QuartzVal()->Value(), 40);
        QCOMPARE(dialog.PLLVal()->Value(), 5);
        QVERIFY(dialog.BtnAST()->isChecked());
        QCOMPARE(dialog.Text("MaxClk"), QString("200"));
        QCOMPARE(dialog.Text("ActClk"), QString("200"));
    }

    // A failed flash is reported; the entries stay and Flash may be pressed again.
    void flashFails_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("badReply"); // index of the reply replaced by "?", -1 for none
        QTest::addColumn<int>("sent");
        QTest::newRow("link down") << false << -1 << 0;
        QTest::newRow("no R") << true << 0 << 1;
        // Only non-empty replies are counted. Reply 0 answers the command byte and reply n answers
        // word n − 1, so spoiling reply 4 stops the flash after 1 + 4 × 5 = 21 bytes.
        QTest::newRow("wrong reply after word 3") << true << 4 << 1 + 4 * 5;
    }
    void flashFails() {
        QFETCH(bool, connected);
        QFETCH(int, badReply);
        QFETCH(int, sent);
        int replies = 0; // outlives the dialog, whose last exchanges still pass the filter
        ClockDialog dialog(connected);
        dialog.Show();
        // 18 MHz × 15 = 270 is within the limit, so Flash is enabled.
        dialog.QuartzVal()->SetValue(18);
        dialog.generator.port.ClearLog();
        dialog.generator.port.ReplyFilter = [&](quint8, const QByteArray &reply) {
            if (reply.isEmpty())
                return reply;
            return replies++ == badReply ? QByteArray("?") : reply;
        };
        dialog.Flash();
        QCOMPARE(dialog.generator.port.Sent().size(), sent);
        QCOMPARE(dialog.MessageTexts(), QStringList{"Parameters not flashed!"});
        QCOMPARE(dialog.messages[0].title, QString("Clock update"));
        QVERIFY(dialog.form->isVisible());
        QCOMPARE(dialog.QuartzVal()->Value(), 18);
        QVERIFY(dialog.FlashBtn()->isEnabled());

        // With the filter gone and the model reset, a second flash succeeds, showing that a
        // failure leaves nothing locked.
        dialog.generator.port.ReplyFilter = nullptr;
        dialog.generator.model.Reset();
        if (connected) {
            dialog.Flash();
            QCOMPARE(dialog.MessageTexts().last(), QString("Parameters flashed succesfully"));
        }
    }

    // While the generator is asked the dialog stays on screen, says what it waits for and takes
    // no input that the answer would overwrite; the outcome shows once the answer is in.
    void busyWhileTheGeneratorIsAsked() {
        // Declared before the dialog: its last exchanges still pass the filter.
        QSemaphore gate;
        // Counts filter calls, one per byte sent to the port: 4 for the readback and 106 more
        // after the flash.
        int bytes = 0;
        ClockDialog dialog;
        dialog.generator.port.ReplyFilter = [&](quint8, const QByteArray &reply) {
            // The semaphore starts with no permit, so each call blocks until the test releases
            // one. Acquiring and releasing at once then lets every later byte through for as long
            // as the permit remains.
            gate.acquire();
            gate.release();
            ++bytes;
            return reply;
        };
        auto *cancel = dialog.Control<QPushButton>("CancelBtn");
        const auto locked = [&] {
            return !dialog.FlashBtn()->isEnabled() && !cancel->isEnabled() &&
                   !dialog.QuartzVal()->isEnabled() && !dialog.BtnAST()->isEnabled();
        };
        // The same hide and show as Show() but without its wait, so the test sees the dialog while
        // the readback is held.
        dialog.form->hide();
        dialog.form->show(); // the readback, held by the generator
        // show() has returned while the filter blocks, so the exchange runs off the test's thread
        // and the dialog stays locked meanwhile.
        QVERIFY(locked());
        QCOMPARE(dialog.Text("Note"), QString("Reading the generator's clock..."));
        // reject() during the readback leaves the dialog on screen.
        dialog.form->reject();
        QVERIFY(dialog.form->isVisible());
        gate.release();
        QVERIFY(WaitForLink(*dialog.connection));
        QCOMPARE(bytes, 4);
        QVERIFY(!locked());
        QCOMPARE(dialog.Text("Note"), QString());

        // Takes the permit back, so the flash blocks at its first byte.
        gate.acquire();
        dialog.FlashBtn()->click();
        QVERIFY(locked());
        QCOMPARE(dialog.Text("Note"), QString("Flashing the clock configuration..."));
        QVERIFY(dialog.messages.isEmpty());
        gate.release();
        QVERIFY(WaitForLink(*dialog.connection));
        QCOMPARE(bytes, 4 + 106);
        QCOMPARE(dialog.MessageTexts(), QStringList{"Parameters flashed succesfully"});
        // By the time the success box appears, the wait cursor is gone.
        QVERIFY(!dialog.messages[0].waitCursor);
        QVERIFY(!locked());
        dialog.generator.port.ReplyFilter = nullptr;
    }

    // A value still being typed is taken as leaving the entry takes it before a flash, so the
    // shortcut, which leaves the focus where it is, flashes what a mouse click would.
    void flashTakesTypedValueAsLeavingDoes_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("actClkWhileTyped");
        QTest::addColumn<quint32>("header");
        QTest::newRow("crystal above the chip") << "QuartzVal"
                                                << "400"
                                                << "400" << 0x01012C6Fu;
        QTest::newRow("multiplier below 4") << "PLLVal"
                                            << "3"
                                            << "60" << 0x01001404u;
        QTest::newRow("multiplier above 20") << "PLLVal"
                                             << "25"
                                             << "500" << 0u;
    }
    void flashTakesTypedValueAsLeavingDoes() {
        QFETCH(QString, entry);
        QFETCH(QString, typed);
        QFETCH(QString, actClkWhileTyped);
        QFETCH(quint32, header);
        ClockDialog dialog;
        dialog.Show();
        dialog.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.form.get()));
        TSpinEdit *edit = dialog.Control<TSpinEdit>(qPrintable(entry));
        edit->setFocus();
        // Ctrl+A selects the current text, so the typed digits replace it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, typed);
        QCOMPARE(dialog.Text("ActClk"), actClkWhileTyped);
        QVERIFY(edit->hasFocus());

        dialog.FlashBtn()->click(); // as Alt+F does: the focus stays in the entry
        QVERIFY(WaitForLink(*dialog.connection));
        if (header == 0) {
            // Above the chip while typed: Flash is refused and nothing is sent.
            QCOMPARE(dialog.Text("Note"), TooHigh300);
            QVERIFY(dialog.messages.isEmpty());
            QVERIFY(!dialog.generator.model.ClockConfigFlashed());
            return;
        }
        QCOMPARE(dialog.FlashedWord(0), header);
        QCOMPARE(dialog.MessageTexts(), QStringList{"Parameters flashed succesfully"});
    }

    // The real program's path: the serial driver on veltrane-sim's pty, paced at 19200 baud.
    // What was flashed is what the dialog finds when it is shown again.
    void flashThenReadBackFromTheGenerator() {
        // Starts the simulator on a pseudo-terminal; the dialog's INI points COM1 at its link.
        SimProcess sim;
        QVERIFY(sim.IsRunning());
        ClockDialog dialog(true, sim.LinkPath());
        QVERIFY(dialog.connection->IsConnected());
        QVERIFY(dialog.connection->LastResult());
        dialog.Show();

        QTest::mouseClick(dialog.BtnAST(), Qt::LeftButton);
        dialog.QuartzVal()->SetValue(25);
        dialog.PLLVal()->SetValue(8);
        dialog.PLLBypassed()->setChecked(false);
        QCOMPARE(dialog.Text("ActClk"), QString("200"));
        dialog.Flash();
        QCOMPARE(dialog.MessageTexts(), QStringList{"Parameters flashed succesfully"});
        // The registers as the simulator reports them. W0 = 0x00001948 is AST, crystal 0x0019 =
        // 25, and multiplier 8 plus 0x40 for 200 MHz. W18 is 40 % of 200 MHz.
        const QMap<QString, qint64> state = sim.State();
        QCOMPARE(state.value("W0"), 0x00001948);
        QCOMPARE(state.value("W18"), 80000000);

        // Hidden before the entries change, so the next show() is a new showing whose readback
        // must overwrite every one of them.
        dialog.form->hide();
        QTest::mouseClick(dialog.BtnASQ(), Qt::LeftButton);
        dialog.QuartzVal()->SetValue(10);
        dialog.PLLVal()->SetValue(4);
        dialog.PLLBypassed()->setChecked(true);
        dialog.form->show();
        QVERIFY(WaitForLink(*dialog.connection));
        QVERIFY(dialog.BtnAST()->isChecked());
        QCOMPARE(dialog.QuartzVal()->Value(), 25);
        QCOMPARE(dialog.PLLVal()->Value(), 8);
        QVERIFY(!dialog.PLLBypassed()->isChecked());
        QCOMPARE(dialog.Text("MaxClk"), QString("200"));
        QCOMPARE(dialog.Text("ActClk"), QString("200"));
        QVERIFY(dialog.FlashBtn()->isEnabled());
    }

    // CancelBtn rejects the dialog, which needs no link.
    void closeButton() {
        ClockDialog dialog(false);
        dialog.Show();
        QTest::mouseClick(dialog.Control<QPushButton>("CancelBtn"), Qt::LeftButton);
        QVERIFY(!dialog.form->isVisible());
        QCOMPARE(dialog.form->result(), int(QDialog::Rejected));
    }
};

VELTRANE_TEST(TestSpeedForm)

#include "tst_SpeedForm.moc"
