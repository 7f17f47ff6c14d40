#include "model/Instrument.h"

#include "platform/IniFiles.h"
#include "platform/RuleViolation.h"

#include <QScopeGuard>

using namespace PanelButtons;

namespace {

const QString MainSection = QStringLiteral("Main");
const QString NotAssigned = QStringLiteral("- not assigned -");

} // namespace

TInstrument::TInstrument(const QString &iniFileName, LinkPort *port, int timeout, QObject *parent)
    : QObject(parent), iniFileName_(iniFileName), link_(port, timeout) {
    captions_.fill(NotAssigned);
    tick_.setInterval(TickInterval);
    connect(&tick_, &QTimer::timeout, this, &TInstrument::Tick);
    connect(&link_, &TLink::RuleViolated, this, &TInstrument::RuleViolated);
}

TInstrument::~TInstrument() {
    Finish();
}

void TInstrument::Done() {
    lastStateSaved_ = false;
    emit Changed();
}

void TInstrument::Start() {
    started_ = true;
    // What the start did up to a record the panel refuses is shown, and goes out, all the same;
    // the rest of the start is skipped.
    const auto shown = qScopeGuard([this] { Done(); });
    model_.StoreAllSettings(Cache());
    const TIniFile ini(iniFileName_);
    LoadSetup(ini, MainSection, Cache(), setup_);
    LoadAllSettings();
    emit SetupChanged();
    LoadMemoryCaptions();
}

void TInstrument::LoadAllSettings() {
    model_.LoadAllSettings(Cache());
    model_.ShowParameter(0);
    model_.ShowParameter(FirstRightParameter);
}

void TInstrument::LoadMemoryCaptions() {
    const TIniFile ini(iniFileName_);
    for (int letter = 0; letter < int(captions_.size()); ++letter) {
        const QString section = MemorySection(letter);
        captions_[letter] =
            ini.SectionExists(section)
                ? ini.ReadString(section, QStringLiteral("SectionName"), NotAssigned)
                : NotAssigned;
        emit MemoryCaptionChanged(letter, captions_[letter]);
    }
}

void TInstrument::SetSetup(const TSetupInfo &setup) {
    setup_ = setup;
    lastStateSaved_ = false;
    emit SetupChanged();
}

void TInstrument::SelectFunction(int function) {
    model_.SelectFunction(function);
    Done();
    link_.SendCommand(FunctionCommand, model_.CurrentFunction, this,
                      [this](bool sent) { emit FunctionSent(sent); });
}

void TInstrument::SelectParameter(int parameter) {
    model_.SaveParameter(model_.EditedParameter);
    model_.SelectParameter(parameter);
    Done();
}

void TInstrument::SendSwitch(quint8 command, qint32 value) {
    // A switch the generator does not take stays pending, so the next send takes it again.
    link_.SendCommand(command, value);
}

void TInstrument::SelectOutputI(int button) {
    SendSwitch(OutputICommand, TPanelModel::OutputIValue(button));
    model_.SelectOutputI(button);
    Done();
}

void TInstrument::SelectOutputQ(int button) {
    SendSwitch(OutputQCommand, TPanelModel::OutputQValue(button));
    model_.SelectOutputQ(button);
    Done();
}

void TInstrument::SelectComparator(int button) {
    SendSwitch(ComparatorCommand, TPanelModel::ComparatorValue(button));
    model_.SelectComparator(button);
    Done();
}

void TInstrument::SetFilter(bool on) {
    model_.SetLedOn(PanelButtons::Filter, on);
    Done();
    SendSwitch(FilterCommand, on);
}

void TInstrument::SetBacklight(bool on) {
    model_.SetLedOn(PanelButtons::Backlight, on);
    Done();
    SendSwitch(BacklightCommand, on);
}

bool TInstrument::KnobChange(int knob, qint32 position) {
    if (!model_.KnobChange(Cache(), knob, position))
        return false;
    Done();
    return true;
}

int TInstrument::ArrowKeyChange(int pad, TArrowButton button) {
    const int step = model_.ArrowKeyChange(pad, button);
    Done();
    return step;
}

bool TInstrument::SelectDigit(int display, int digit) {
    if (!model_.SelectDigit(display, digit))
        return false;
    Done();
    return true;
}

void TInstrument::KeypadNum() {
    model_.KeypadNum();
    Done();
}

void TInstrument::KeypadDigit(int digit) {
    model_.KeypadDigit(digit);
    Done();
}

void TInstrument::KeypadDelete() {
    model_.KeypadDelete();
    Done();
}

void TInstrument::KeypadSign() {
    model_.KeypadSign();
    Done();
}

void TInstrument::KeypadEnter() {
    model_.KeypadEnter(Cache());
    Done();
}

void TInstrument::KeypadEscape() {
    model_.KeypadEscape();
    Done();
}

void TInstrument::KeypadThousand() {
    model_.KeypadThousand();
    Done();
}

void TInstrument::EnterValue(int parameter, qint64 value) {
    model_.EnterValue(Cache(), parameter, value);
    Done();
}

void TInstrument::Reset() {
    // The knobs keep their positions, so the model keeps where it last saw them.
    const TPanelModel design;
    const std::array<qint64, 2> knobs = {model_.LastKnobPosition[0], model_.LastKnobPosition[1]};
    model_ = design;
    model_.LastKnobPosition[0] = knobs[0];
    model_.LastKnobPosition[1] = knobs[1];
    model_.StoreAllSettings(Cache());
    model_.SelectParameter(0);
    model_.ShowParameter(FirstRightParameter);
    Done();
}

void TInstrument::Remember(int letter) {
    captions_[letter] = setup_.Description;
    emit MemoryCaptionChanged(letter, captions_[letter]);
    emit SetupChanged();
    TIniFile ini(iniFileName_);
    SaveSetup(ini, MemorySection(letter), Cache(), setup_);
}

bool TInstrument::Recall(int letter) {
    const QString section = MemorySection(letter);
    const TIniFile ini(iniFileName_);
    if (!ini.SectionExists(section))
        return false;
    // A record the panel refuses is shown as far as it loaded, and goes out with the next sends.
    const auto shown = qScopeGuard([this] { Done(); });
    LoadSetup(ini, section, Cache(), setup_);
    LoadAllSettings();
    emit SetupChanged();
    return true;
}

void TInstrument::Tick() {
    // The pending slots go to the link thread when it is free, and the outcome is worth showing
    // once they went; a busy link takes them at a later tick.
    if (!link_.SendPending(this, [this] { emit TickDone(); }))
        emit TickDone();
}

void TInstrument::StartTicking() {
    tick_.start();
}

void TInstrument::SaveLastState() {
    // Before the start the cache holds nothing of the panel: the file's last state stays.
    if (!started_)
        return;
    TIniFile ini(iniFileName_);
    SaveSetup(ini, MainSection, Cache(), setup_);
    lastStateSaved_ = true;
}

QString TInstrument::Finish() {
    if (finished_)
        return QString();
    finished_ = true;
    tick_.stop();
    // The link is left even when the last state cannot be written; the failure is reported.
    QString violation;
    if (!lastStateSaved_) {
        try {
            SaveLastState();
        } catch (const ERuleViolation &e) {
            violation = e.Message();
        }
    }
    const QString sent = link_.Finish();
    return violation.isEmpty() ? sent : violation;
}
