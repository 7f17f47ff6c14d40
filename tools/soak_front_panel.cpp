// A long run of the real front panel, offscreen, against veltrane-sim on a faulty line: random
// edits through the window's own handlers (knob steps, arrow pads, typed values, the function,
// parameter and output buttons, remembering and recalling memories) while the real timers tick,
// the generator pulled out and put back a few times with the panel finding it again by itself.
// At the end, once the panel has settled, the generator's registers must equal the panel's
// fifteen settings. Prints the figures and exits 0 when nothing differs.
//
//   soak_front_panel [--edits N] [--seed N] [--interval MS] [--timeout MS] [--unplugs N]
//                    [--drop SHARE] [--corrupt SHARE] [--late MS|MIN-MAX] [--late-share SHARE]
//                    [--sim PROGRAM] [--keep]

#include "controls/Knob.h"
#include "controls/arrowkey.h"
#include "link/CommandProtocol.h"
#include "link/LinkPort.h"
#include "link/RegisterCache.h"
#include "panel/Application.h"
#include "panel/Dataprops.h"
#include "panel/Program.h"
#include "platform/IniFiles.h"
#include "platform/MessageBox.h"
#include "platform/RuleViolation.h"
#include "platform/Torrybtn.h"
#include "sim/GeneratorModel.h"
#include "tests/common/PanelIni.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// A crash ends the run; the line it leaves says where, so the run can be repeated with its seed.

volatile std::sig_atomic_t crashEdit = -1;
quint64 crashSeed = 0;

void OnCrash(int signal) {
    char line[160];
    const int n =
        std::snprintf(line, sizeof line, "\nsoak: CRASH, signal %d at edit %d (seed %llu)\n",
                      signal, int(crashEdit), static_cast<unsigned long long>(crashSeed));
    if (n > 0) {
        [[maybe_unused]] const ssize_t written = ::write(2, line, size_t(n));
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void ReportCrashes(quint64 seed) {
    crashSeed = seed;
    for (int signal : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        std::signal(signal, OnCrash);
}

// Qt's warnings are counted and the first ones shown: a run is to stay silent.
int qtWarnings = 0;

void CountQtMessage(QtMsgType type, const QMessageLogContext &, const QString &text) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (++qtWarnings <= 20)
        std::fprintf(stderr, "soak: Qt says: %s\n", qPrintable(text));
    if (type == QtFatalMsg)
        std::abort();
}

// ---------------------------------------------------------------------------------------------
// The commands of the fifteen settings, the nine parameters and the switches.
std::vector<quint8> SettingCommands() {
    std::vector<quint8> commands;
    for (int index = 0; index <= siOutputQ; ++index)
        if (const std::optional<quint8> command = SettingCommand(index))
            commands.push_back(*command);
    return commands;
}

// The bits of a value that travel with its command: 2-byte values arrive unsigned 16-bit,
// 1-byte values unsigned 8-bit, 4-byte values as they are.
qint64 TravellingBits(quint8 command, qint64 value) {
    switch (CommandProtocol::DataLength(command).value_or(4)) {
    case 1:
        return quint8(value);
    case 2:
        return quint16(value);
    default:
        return qint32(value);
    }
}

// ---------------------------------------------------------------------------------------------
// The generator: veltrane-sim on a pty, pulled out by ending it and put back by starting it
// again at the same link with the registers it had, as a generator on its own supply keeps them
// while its USB adapter is out.

class TGenerator {
public:
    TGenerator(const QString &program, const QStringList &faults, const QString &folder)
        : program_(program), faults_(faults), folder_(folder) {}
    ~TGenerator() { Unplug(); }

    QString LinkPath() const { return folder_ + "/generator"; }
    QString StatePath() const { return folder_ + "/generator.state"; }
    bool Plugged() const { return process_ && process_->state() != QProcess::NotRunning; }
    int AbnormalEnds() const { return abnormalEnds_; }

    // Starts the generator with a seed of its own for each plug; false when it did not start.
    bool Plug(quint64 seed) {
        QStringList arguments = faults_;
        arguments << "--seed" << QString::number(quint32(seed + quint64(plugs_))) << "--quiet"
                  << "--state-file" << StatePath();
        if (QFileInfo::exists(StatePath()))
            arguments << "--load-state" << StatePath();
        arguments << LinkPath();
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->start(program_, arguments);
        ++plugs_;
        return process_->waitForStarted(5000);
    }

    // Ends the generator as Ctrl+C ends it: the pty and the link go away.
    void Unplug() {
        if (!process_)
            return;
        if (process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(5000)) {
                process_->kill();
                process_->waitForFinished(1000);
            }
        }
        if (process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0)
            ++abnormalEnds_;
        process_.reset();
    }

    bool WaitForLink(int ms) const {
        const QDeadlineTimer deadline(ms);
        while (!QFileInfo::exists(LinkPath())) {
            if (deadline.hasExpired() || !Plugged())
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    // The generator as its last state file has it; false when the file is missing or unread.
    bool ReadState(GeneratorModel &model) const {
        QFile file(StatePath());
        return file.open(QIODevice::ReadOnly) && model.LoadStateText(file.readAll());
    }

private:
    QString program_;
    QStringList faults_;
    QString folder_;
    std::unique_ptr<QProcess> process_;
    int plugs_ = 0;
    int abnormalEnds_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The link's port: the connection window's own serial driver, with counters of what the faulty
// line did to the replies as the panel met them.

// Counted on the link thread, read by the soak on the window's.
struct TLineCounts {
    std::atomic<qint64> repliesReceived = 0;
    std::atomic<qint64> repliesMissing = 0; // dropped, or later than the time-out
    std::atomic<qint64> repliesGarbled = 0; // no reply the generator sends: corrupted
    std::atomic<qint64> repliesLate = 0;    // came, but a while after the time a reply takes
    std::atomic<qint64> quietWaits = 0;     // an attempt that follows a failed one
    std::atomic<qint64> quietWaitMs = 0;
};

// The program's serial port driver, made on the link thread at its first use, with the line's
// replies counted.
class TCountingPort : public LinkPort {
public:
    static constexpr int LateAfterMs = 15;

    explicit TCountingPort(int timeoutMs) : timeoutMs_(timeoutMs) {}
    const TLineCounts &Counts() const { return counts_; }

    void SelectPort(int comPort, const QString &device) override {
        Driver().SetComPort(comPort);
        Driver().SetComPortDevice(device);
    }
    bool OpenPort() override { return Driver().OpenPort(); }
    void ClosePort() override { Driver().ClosePort(); }
    QSerialPort::SerialPortError OpenError() const override {
        return driver_ ? driver_->OpenError() : QSerialPort::DeviceNotFoundError;
    }
    bool IsPortOpen() const override { return driver_ && driver_->IsPortOpen(); }
    bool SendByte(quint8 b) override { return Driver().SendByte(b); }

    bool ReceiveByte(quint8 &b) override {
        QElapsedTimer waited;
        waited.start();
        const bool received = Driver().ReceiveByte(b);
        if (received) {
            ++counts_.repliesReceived;
            if (!QByteArrayView("R!LU").contains(char(b)))
                ++counts_.repliesGarbled;
            else if (waited.elapsed() >= LateAfterMs)
                ++counts_.repliesLate;
        } else if (driver_->IsPortOpen()) {
            ++counts_.repliesMissing;
        }
        return received;
    }

    void DiscardUntilQuiet(int quietMs, int giveUpMs) override {
        QElapsedTimer waited;
        waited.start();
        Driver().DiscardUntilQuiet(quietMs, giveUpMs);
        ++counts_.quietWaits;
        counts_.quietWaitMs += waited.elapsed();
    }

private:
    TCommPortDriver &Driver() {
        if (!driver_) {
            driver_ = std::make_unique<TCommPortDriver>();
            driver_->SetInputTimeout(timeoutMs_);
            driver_->SetOutputTimeout(timeoutMs_);
        }
        return *driver_;
    }

    int timeoutMs_;
    std::unique_ptr<TCommPortDriver> driver_;
    TLineCounts counts_;
};

// ---------------------------------------------------------------------------------------------

struct TSoakOptions {
    int edits = 10000;
    quint64 seed = 0;
    int intervalMs = 5;
    int timeoutMs = 150;
    int unplugs = 3;
    int settleLimitMs = 180000;
    QString drop = "0.05";
    QString corrupt = "0.05";
    QString late = "20-400";
    QString lateShare = "0.05";
    QString simProgram;
    bool keep = false;
};

enum TEditKind {
    ekKnob,
    ekArrowPad,
    ekTypedValue,
    ekParameter,
    ekFunction,
    ekOutput,
    ekRemember,
    ekRecall,
    EditKindCount
};

constexpr std::array<const char *, EditKindCount> EditKindNames = {
    "knob steps",       "arrow pad",      "typed values",        "parameter buttons",
    "function buttons", "output buttons", "memories remembered", "memories recalled"};

// How often each kind of edit comes, in parts of the sum, much as at the bench: mostly knobs,
// arrows and typed values, which the timer sends; the buttons that send at once are rarer, and
// a recall (fifteen settings) rarer still. On this line about a fifth of the attempts fail, and
// each failed one costs the time-out and the link's quiet wait before the next, so the number of
// exchanges decides how long a run takes.
constexpr std::array<int, EditKindCount> EditKindWeights = {330, 220, 150, 180, 15, 35, 10, 2};

// The buttons of the output group, each with its handler.
using TButtonHandler = void (TMainForm::*)(TTorryButton *);
struct TOutputButton {
    int number;
    TButtonHandler handler;
};
const std::array<TOutputButton, 9> OutputButtons = {{
    {PanelButtons::OutputIOff, &TMainForm::OutIChange},
    {PanelButtons::OutputICosine, &TMainForm::OutIChange},
    {PanelButtons::OutputQOff, &TMainForm::OutQChange},
    {PanelButtons::OutputQSine, &TMainForm::OutQChange},
    {PanelButtons::OutputQDcValue, &TMainForm::OutQChange},
    {PanelButtons::ComparatorOff, &TMainForm::ComparatorChange},
    {PanelButtons::ComparatorOn, &TMainForm::ComparatorChange},
    {PanelButtons::Filter, &TMainForm::SincClick},
    {PanelButtons::Backlight, &TMainForm::BacklightClick},
}};

// One setting whose values disagree.
struct TDifference {
    QString name;
    std::optional<qint64> generator;
    qint64 cache;
    qint64 model;
};

class TSoak {
public:
    TSoak(const TSoakOptions &options, TGenerator &generator, const QString &iniPath)
        : options_(options), generator_(generator), iniPath_(iniPath), random_(options.seed),
          port_(options.timeoutMs) {
        PlanUnplugs();
    }

    // Starts the panel on the generator; false with a message when the link did not come up.
    bool Start();
    // Runs the edits and lets the panel settle; returns when done.
    void Run();
    // Closes the panel as its close box does.
    void Close();
    void Report(qint64 wallMs) const;
    bool Passed() const {
        return settled_ && stateRead_ && differences_.empty() && lastStateDifferences_.isEmpty() &&
               messages_.isEmpty();
    }

private:
    enum class TPhase { Editing, Settling, Done };

    TTorryButton *Button(int number) const;
    QToolButton *Key(int number) const;
    TMainForm &Main() { return program_->MainForm; }
    TConnectionForm &Connection() { return program_->ConnectionForm(); }

    void PlanUnplugs();
    void Step();
    void Say(const QString &event) const;
    void WatchLink();
    void Unplug();
    void UnplugWhenDue();
    void ReplugWhenDue();
    void Edit();
    TEditKind ChooseKind();
    void TurnKnob();
    void PressArrow();
    void TypeValue();
    void PressTypingKey(int key, QChar keyboard);
    void SelectParameter();
    void SelectFunction();
    void PressOutputButton();
    void Remember();
    void Recall();
    void AnswerDataForm(const QString &description, int triesLeft);
    bool Settled() const;
    void Compare();
    void CompareLastState();

    int Uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool Chance(double share) {
        return std::uniform_real_distribution<double>(0, 1)(random_) < share;
    }

    TSoakOptions options_;
    TGenerator &generator_;
    QString iniPath_;
    std::mt19937_64 random_;
    TCountingPort port_;
    std::unique_ptr<TPanelProgram> program_;
    QTimer driver_;
    QEventLoop loop_;
    QElapsedTimer running_;
    TPhase phase_ = TPhase::Editing;
    bool stepping_ = false;

    int edits_ = 0;
    std::array<int, EditKindCount> kinds_{};
    int idleKnobTurns_ = 0;
    int typedGivenUp_ = 0;
    int emptyRecalls_ = 0;
    std::array<bool, 10> remembered_{};
    QStringList messages_;

    std::vector<int> unplugAt_;
    int unplugs_ = 0;
    std::optional<QDeadlineTimer> replugDue_;
    QElapsedTimer sinceReplug_;
    bool linkUp_ = false;
    int linkLosses_ = 0;
    int reconnects_ = 0;
    qint64 longestReconnectMs_ = 0;

    QElapsedTimer settling_;
    qint64 settleMs_ = 0;
    bool settled_ = false;
    std::vector<TDifference> differences_;
    std::map<quint8, qint32> savedSettings_;
    bool stateRead_ = false;
    qint64 frames_ = 0;
    QElapsedTimer sinceStep_;
    qint64 longestGapMs_ = 0;
    QStringList lastStateDifferences_;
};

bool TSoak::Start() {
    // The link is switched on once the windows are there, as the user does with "Connected".
    WritePanelIni(iniPath_, false, generator_.LinkPath());
    SetMessageBoxFunction([this](QWidget *, const QString &, const QString &text) {
        messages_ << QStringLiteral("edit %1: %2").arg(edits_).arg(text);
    });
    TConnectionOptions options;
    options.Port = &port_;
    options.Timeout = options_.timeoutMs;
    program_ = std::make_unique<TPanelProgram>(iniPath_, options);
    Connection().SetAutoConnect(true);
    Main().Btn41Click();
    QEventLoop entered;
    QObject::connect(&Connection(), &TConnectionForm::LinkFellIdle, &entered, &QEventLoop::quit);
    entered.exec();
    linkUp_ = Connection().IsConnected();
    if (!linkUp_) {
        std::fprintf(stderr, "soak: the panel did not enter the link to %s\n",
                     qPrintable(generator_.LinkPath()));
        return false;
    }
    Main().show();
    running_.start();
    return true;
}

void TSoak::PlanUnplugs() {
    // Spread over the run, each somewhere in its own stretch.
    const int stretch = options_.edits / (options_.unplugs + 1);
    for (int k = 1; k <= options_.unplugs; ++k)
        unplugAt_.push_back(k * stretch + Uniform(-stretch / 4, stretch / 4));
}

TTorryButton *TSoak::Button(int number) const {
    return program_->MainForm.findChild<TTorryButton *>(QStringLiteral("Btn%1").arg(number));
}

QToolButton *TSoak::Key(int number) const {
    return program_->MainForm.findChild<QToolButton *>(QStringLiteral("SpeedButton%1").arg(number));
}

void TSoak::Run() {
    QObject::connect(&driver_, &QTimer::timeout, &driver_, [this] { Step(); });
    driver_.start(options_.intervalMs);
    loop_.exec();
    driver_.stop();
}

void TSoak::Step() {
    // The driver's steps come every few milliseconds unless the window's loop is held up.
    if (sinceStep_.isValid())
        longestGapMs_ = std::max(longestGapMs_, sinceStep_.restart());
    else
        sinceStep_.start();
    // A memory being remembered runs the dialog's own loop, where the driver must wait.
    if (stepping_ || !Main().Activated())
        return;
    stepping_ = true;
    WatchLink();
    ReplugWhenDue();
    UnplugWhenDue();
    if (phase_ == TPhase::Editing) {
        if (edits_ < options_.edits) {
            Edit();
        } else {
            phase_ = TPhase::Settling;
            settling_.start();
        }
    } else if (phase_ == TPhase::Settling) {
        settled_ = !replugDue_ && unplugs_ == int(unplugAt_.size()) && Settled();
        if (settled_ || settling_.elapsed() > options_.settleLimitMs) {
            settleMs_ = settling_.elapsed();
            Compare();
            phase_ = TPhase::Done;
            loop_.quit();
        }
    }
    WatchLink();
    stepping_ = false;
}

void TSoak::Say(const QString &event) const {
    std::printf("soak: %6.1f s, edit %5d: %s\n", double(running_.elapsed()) / 1000, edits_,
                qPrintable(event));
    std::fflush(stdout);
}

void TSoak::WatchLink() {
    const bool up = Connection().IsConnected();
    if (up == linkUp_)
        return;
    linkUp_ = up;
    if (!up) {
        ++linkLosses_;
        Say(QStringLiteral("link lost"));
        return;
    }
    ++reconnects_;
    if (!sinceReplug_.isValid()) {
        Say(QStringLiteral("link up again"));
        return;
    }
    longestReconnectMs_ = std::max(longestReconnectMs_, sinceReplug_.elapsed());
    Say(QStringLiteral("link up again, %1 s after the replug")
            .arg(double(sinceReplug_.elapsed()) / 1000, 0, 'f', 1));
}

void TSoak::Unplug() {
    ++unplugs_;
    generator_.Unplug();
    sinceReplug_.invalidate();
    // Out for a while, during which the panel goes on being used; found again by the panel's
    // own search once it is back.
    replugDue_ = QDeadlineTimer(Uniform(1000, 3000));
    Say(QStringLiteral("generator unplugged"));
}

void TSoak::UnplugWhenDue() {
    // Pulled out only while the link is up, so each unplug is one the panel has to recover from;
    // one the edits did not reach comes while the panel settles.
    if (unplugs_ == int(unplugAt_.size()) || replugDue_ || !Connection().IsConnected())
        return;
    if (edits_ >= unplugAt_[size_t(unplugs_)] || phase_ == TPhase::Settling)
        Unplug();
}

void TSoak::ReplugWhenDue() {
    if (!replugDue_ || !replugDue_->hasExpired())
        return;
    replugDue_.reset();
    if (!generator_.Plug(options_.seed))
        std::fprintf(stderr, "soak: the generator did not start again\n");
    sinceReplug_.start();
    Say(QStringLiteral("generator plugged in again"));
}

void TSoak::Edit() {
    crashEdit = edits_;
    const TEditKind kind = ChooseKind();
    try {
        switch (kind) {
        case ekKnob:
            TurnKnob();
            break;
        case ekArrowPad:
            PressArrow();
            break;
        case ekTypedValue:
            TypeValue();
            break;
        case ekParameter:
            SelectParameter();
            break;
        case ekFunction:
            SelectFunction();
            break;
        case ekOutput:
            PressOutputButton();
            break;
        case ekRemember:
            Remember();
            break;
        case ekRecall:
            Recall();
            break;
        case EditKindCount:
            break;
        }
    } catch (const ERuleViolation &e) {
        // The program's default handler would show it; here it is a finding.
        messages_ << QStringLiteral("edit %1 (%2): %3")
                         .arg(edits_)
                         .arg(QString::fromLatin1(EditKindNames[kind]), e.Message());
    }
    ++kinds_[kind];
    ++edits_;
    if (edits_ % 1000 == 0)
        Say(QStringLiteral("%1 failed attempts so far").arg(port_.Counts().quietWaits.load()));
    std::fflush(stdout);
}

TEditKind TSoak::ChooseKind() {
    int sum = 0;
    for (int weight : EditKindWeights)
        sum += weight;
    int draw = Uniform(0, sum - 1);
    for (int kind = 0; kind < EditKindCount; ++kind) {
        if (draw < EditKindWeights[kind])
            return TEditKind(kind);
        draw -= EditKindWeights[kind];
    }
    return ekKnob;
}

void TSoak::TurnKnob() {
    // Mostly the knob of the display being edited; now and then the other one, which does nothing.
    const int active = Main().Model().ActiveDisplay();
    const int knob = Chance(0.85) ? active : 1 - active;
    idleKnobTurns_ += knob != active;
    TKnob *control = Main().findChild<TKnob *>(knob == 0 ? "Knob1" : "Knob2");
    int steps = Uniform(1, 4);
    if (Chance(0.5))
        steps = -steps;
    control->SetPosition(qint32(quint32(control->Position()) + quint32(steps)));
}

void TSoak::PressArrow() {
    const int active = Main().Model().ActiveDisplay();
    const int pad = Chance(0.9) ? active : 1 - active;
    TArrowKey *control = Main().findChild<TArrowKey *>(pad == 0 ? "ArrowKey1" : "ArrowKey2");
    control->SetButton(TArrowButton(Uniform(abLeft, abBottom)));
    control->SetButton(abNone);
}

// A key of the keypad, or its key on the keyboard, as the user happens to use either.
void TSoak::PressTypingKey(int key, QChar keyboard) {
    if (!keyboard.isNull() && Chance(0.5))
        Main().FormKeyPress(keyboard);
    else
        Key(key)->click();
}

void TSoak::TypeValue() {
    // "NUM", or a digit typed straight away, which starts the entry as well.
    if (Chance(0.5))
        Key(13)->click();
    const int digits = Uniform(1, 10);
    for (int i = 0; i < digits; ++i) {
        const int digit = Uniform(0, 9);
        PressTypingKey(digit + 1, QChar(u'0' + digit));
        if (Chance(0.05))
            PressTypingKey(11, QChar(8)); // DEL
    }
    if (Chance(0.3))
        PressTypingKey(15, QChar(u'-')); // ±
    if (Chance(0.15))
        PressTypingKey(16, QChar()); // kHz
    if (Chance(0.85)) {
        PressTypingKey(12, QChar(13)); // =
    } else {
        PressTypingKey(14, QChar(27)); // ESC
        ++typedGivenUp_;
    }
}

void TSoak::SelectParameter() {
    std::vector<TTorryButton *> enabled;
    for (int parameter = 0; parameter < ParameterCount; ++parameter)
        if (TTorryButton *button = Button(PanelButtons::ParameterButton(parameter));
            button->Enabled())
            enabled.push_back(button);
    if (!enabled.empty())
        Main().ParameterChange(enabled[size_t(Uniform(0, int(enabled.size()) - 1))]);
}

void TSoak::SelectFunction() {
    const int number = PanelButtons::Function[size_t(Uniform(0, FunctionCount - 1))];
    if (TTorryButton *button = Button(number); button->Enabled())
        Main().FunctionChange(button);
}

void TSoak::PressOutputButton() {
    const TOutputButton &chosen = OutputButtons[size_t(Uniform(0, int(OutputButtons.size()) - 1))];
    if (TTorryButton *button = Button(chosen.number); button->Enabled())
        (Main().*chosen.handler)(button);
}

// The "Data properties" dialog opens modal: named and confirmed as soon as it shows.
void TSoak::AnswerDataForm(const QString &description, int triesLeft) {
    QTimer::singleShot(0, &program_->DataForm(), [this, description, triesLeft] {
        TDataForm &form = program_->DataForm();
        if (form.isVisible()) {
            form.SetDescription(description);
            form.accept();
        } else if (triesLeft > 0) {
            AnswerDataForm(description, triesLeft - 1);
        }
    });
}

void TSoak::Remember() {
    const int letter = Uniform(0, 9);
    AnswerDataForm(QStringLiteral("Soak %1 at edit %2").arg(QChar(u'A' + letter)).arg(edits_), 100);
    Main().SaveItem(Main().findChild<QAction *>(QString(QChar(u'A' + letter)) + "1"));
    remembered_[size_t(letter)] = true;
}

void TSoak::Recall() {
    const int letter = Uniform(0, 9);
    emptyRecalls_ += !remembered_[size_t(letter)];
    Main().RecallItem(Main().findChild<QAction *>(QString(QChar(u'A' + letter)) + "2"));
}

bool TSoak::Settled() const {
    if (!program_->ConnectionForm().IsConnected() || !program_->ConnectionForm().LastResult())
        return false;
    for (quint8 command : SettingCommands())
        if (program_->ConnectionForm().IsCommandPending(command))
            return false;
    return true;
}

void TSoak::Compare() {
    GeneratorModel generator;
    stateRead_ = generator_.ReadState(generator);
    frames_ = generator.AcknowledgedFrames();
    // What the panel shows, apart from what its link stored.
    RegisterCache shown;
    Main().Model().StoreAllSettings(shown);
    for (quint8 command : SettingCommands()) {
        const qint32 stored = Connection().GetCommandValue(command);
        savedSettings_[command] = stored;
        const qint64 cache = TravellingBits(command, stored);
        const qint64 model = TravellingBits(command, shown.GetCommandValue(command));
        const std::optional<qint32> held = generator.Register(command);
        if (!held || *held != cache || cache != model)
            differences_.push_back(
                {QStringLiteral("%1 (P%2)").arg(GeneratorModel::SettingName(command)).arg(command),
                 held, cache, model});
    }
}

void TSoak::Close() {
    Main().close();
    program_.reset();
    SetMessageBoxFunction({});
    CompareLastState();
}

// The last state the panel wrote on closing is what it had.
void TSoak::CompareLastState() {
    const TIniFile ini(iniPath_);
    for (const auto &[command, value] : savedSettings_) {
        const QString key = QStringLiteral("P%1").arg(command);
        if (!ini.ValueExists("Main", key) || ini.ReadInteger("Main", key, 0) != value)
            lastStateDifferences_ << QStringLiteral("%1=%2 (panel %3)")
                                         .arg(key, ini.ReadString("Main", key, "missing"))
                                         .arg(value);
    }
}

QString Figure(std::optional<qint64> value) {
    return value ? QString::number(*value) : QStringLiteral("missing");
}

void TSoak::Report(qint64 wallMs) const {
    const TLineCounts &line = port_.Counts();
    std::printf("\n== soak of the front panel ==\n");
    std::printf("seed %llu, line: drop %s, corrupt %s, late %s ms for a share of %s, "
                "time-out %d ms, an edit every %d ms\n",
                static_cast<unsigned long long>(options_.seed), qPrintable(options_.drop),
                qPrintable(options_.corrupt), qPrintable(options_.late),
                qPrintable(options_.lateShare), options_.timeoutMs, options_.intervalMs);
    std::printf("edits: %d\n", edits_);
    for (int kind = 0; kind < EditKindCount; ++kind) {
        std::printf("  %-20s %6d", EditKindNames[kind], kinds_[kind]);
        if (kind == ekKnob)
            std::printf("  (%d on the display not edited)", idleKnobTurns_);
        if (kind == ekTypedValue)
            std::printf("  (%d given up with ESC)", typedGivenUp_);
        if (kind == ekRecall)
            std::printf("  (%d of a memory never remembered)", emptyRecalls_);
        std::printf("\n");
    }
    std::printf("faults met at the panel's port: %lld reply bytes missing (dropped or too late), "
                "%lld garbled, %lld late but in time, of %lld received\n",
                static_cast<long long>(line.repliesMissing.load()),
                static_cast<long long>(line.repliesGarbled.load()),
                static_cast<long long>(line.repliesLate.load()),
                static_cast<long long>(line.repliesReceived.load()));
    std::printf("failed attempts (retried on a quiet line): %lld, %.1f s of quiet waits\n",
                static_cast<long long>(line.quietWaits.load()),
                double(line.quietWaitMs.load()) / 1000);
    if (stateRead_)
        std::printf("frames the generator acknowledged: %lld\n", static_cast<long long>(frames_));
    else
        std::printf("the generator's state file could not be read\n");
    std::printf("unplugs: %d, link losses seen: %d, reconnects by the panel: %d (longest from "
                "replug to link: %.1f s)\n",
                unplugs_, linkLosses_, reconnects_, double(longestReconnectMs_) / 1000);
    std::printf("settled: %s after %.1f s\n", settled_ ? "yes" : "NO", double(settleMs_) / 1000);
    if (differences_.empty()) {
        std::printf("settings that differ: none of 15\n");
    } else {
        std::printf("settings that differ: %d of 15\n", int(differences_.size()));
        for (const TDifference &d : differences_)
            std::printf("  %s: generator %s, panel's cache %lld, panel's settings %lld\n",
                        qPrintable(d.name), qPrintable(Figure(d.generator)),
                        static_cast<long long>(d.cache), static_cast<long long>(d.model));
    }
    std::printf("last state in the INI file: %s\n",
                lastStateDifferences_.isEmpty()
                    ? "as the panel had it"
                    : qPrintable("differs: " + lastStateDifferences_.join(", ")));
    std::printf("messages: %d\n", int(messages_.size()));
    for (const QString &message : messages_.mid(0, 20))
        std::printf("  %s\n", qPrintable(message));
    std::printf("Qt warnings: %d\n", qtWarnings);
    std::printf("generator ends that were not clean: %d\n", generator_.AbnormalEnds());
    std::printf("crashes: 0\n");
    std::printf("longest the window's loop was held up: %lld ms (a step is due every %d ms)\n",
                static_cast<long long>(longestGapMs_), options_.intervalMs);
    std::printf("wall time: %.1f s\n", double(wallMs) / 1000);
}

// ---------------------------------------------------------------------------------------------

QString DefaultSimProgram() {
    // In the build tree the tools sit beside the simulator's folder.
    return QDir(QCoreApplication::applicationDirPath()).filePath("../sim/veltrane-sim");
}

std::optional<TSoakOptions> ParseOptions(const QCoreApplication &app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Runs the front panel offscreen against veltrane-sim on a faulty line, makes random "
        "edits through the window's handlers, unplugs and replugs the generator, and compares "
        "the generator's registers with the panel's settings at the end.");
    parser.addHelpOption();
    const QCommandLineOption edits("edits", "Number of edits (10000).", "N", "10000");
    const QCommandLineOption seed("seed", "Seed of the edits and the faults (default: the time).",
                                  "N");
    const QCommandLineOption interval("interval", "Milliseconds between edits (5).", "MS", "5");
    const QCommandLineOption timeout("timeout", "The panel's reply time-out in ms (150).", "MS",
                                     "150");
    const QCommandLineOption unplugs("unplugs", "Times the generator is unplugged (3).", "N", "3");
    const QCommandLineOption drop("drop", "Share of reply bytes dropped (0.05).", "SHARE", "0.05");
    const QCommandLineOption corrupt("corrupt", "Share of reply bytes corrupted (0.05).", "SHARE",
                                     "0.05");
    const QCommandLineOption late("late", "Delay of a late reply (20-400).", "MS|MIN-MAX",
                                  "20-400");
    const QCommandLineOption lateShare("late-share", "Share of replies that come late (0.05).",
                                       "SHARE", "0.05");
    const QCommandLineOption sim("sim", "The veltrane-sim program.", "PROGRAM",
                                 DefaultSimProgram());
    const QCommandLineOption keep("keep", "Keep the INI and state files, and print where.");
    parser.addOptions(
        {edits, seed, interval, timeout, unplugs, drop, corrupt, late, lateShare, sim, keep});
    parser.process(app);

    TSoakOptions options;
    bool ok = true;
    const auto number = [&parser, &ok](const QCommandLineOption &option, int low) {
        bool valid = false;
        const int value = parser.value(option).toInt(&valid);
        ok = ok && valid && value >= low;
        return value;
    };
    options.edits = number(edits, 1);
    options.intervalMs = number(interval, 0);
    options.timeoutMs = number(timeout, 1);
    options.unplugs = number(unplugs, 0);
    if (parser.isSet(seed)) {
        bool valid = false;
        options.seed = parser.value(seed).toULongLong(&valid);
        ok = ok && valid;
    } else {
        options.seed = quint64(QDateTime::currentMSecsSinceEpoch()) % 1000000;
    }
    options.drop = parser.value(drop);
    options.corrupt = parser.value(corrupt);
    options.late = parser.value(late);
    options.lateShare = parser.value(lateShare);
    options.simProgram = parser.value(sim);
    options.keep = parser.isSet(keep);
    if (!ok) {
        std::fprintf(stderr, "soak: bad arguments; see --help\n");
        return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    const std::optional<TSoakOptions> options = ParseOptions(app);
    if (!options)
        return 2;
    if (!QFileInfo(options->simProgram).isExecutable()) {
        std::fprintf(stderr, "soak: no veltrane-sim at %s (see --sim)\n",
                     qPrintable(options->simProgram));
        return 2;
    }
    qInstallMessageHandler(CountQtMessage);
    ReportCrashes(options->seed);
    std::printf("soak: seed %llu, %d edits (repeat with --seed %llu)\n",
                static_cast<unsigned long long>(options->seed), options->edits,
                static_cast<unsigned long long>(options->seed));
    std::fflush(stdout);

    QTemporaryDir folder;
    folder.setAutoRemove(!options->keep);
    TGenerator generator(options->simProgram,
                         {"--baud", "0", "--drop", options->drop, "--corrupt", options->corrupt,
                          "--late", options->late, "--late-share", options->lateShare},
                         folder.path());
    if (!generator.Plug(options->seed) || !generator.WaitForLink(5000)) {
        std::fprintf(stderr, "soak: veltrane-sim did not start\n");
        return 1;
    }

    QElapsedTimer wall;
    wall.start();
    TSoak soak(*options, generator, folder.filePath("veltrane.ini"));
    if (!soak.Start())
        return 1;
    soak.Run();
    soak.Close();
    const qint64 wallMs = wall.elapsed();
    generator.Unplug();
    soak.Report(wallMs);
    if (options->keep)
        std::printf("files kept in %s\n", qPrintable(folder.path()));
    return soak.Passed() ? 0 : 1;
}
