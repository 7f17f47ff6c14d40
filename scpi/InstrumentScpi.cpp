/*
 * Reads come straight from the panel model; writes go through the same instrument calls as the
 * panel's controls. A two-state output is read from one LED and the three-state Q output from two.
 * SetParameter, Reset and Recall send what is pending at once; the other writes leave sending to
 * the instrument call they make.
 */
#include "scpi/InstrumentScpi.h"

#include "model/Instrument.h"
#include "platform/VersionInfo.h"

#include <QScopeGuard>

using namespace PanelButtons;

TInstrumentScpi::TInstrumentScpi(TInstrument &instrument) : instrument_(instrument) {}

qint64 TInstrumentScpi::Parameter(int index) const {
    // index must name an existing parameter; nothing is checked here.
    return instrument_.Model().Parameters[index].Value;
}

void TInstrumentScpi::SetParameter(int index, qint64 value) {
    instrument_.EnterValue(index, value);
    instrument_.SendPendingNow();
}

int TInstrumentScpi::Function() const {
    return instrument_.Model().CurrentFunction;
}

void TInstrumentScpi::SetFunction(int function) {
    instrument_.SelectFunction(function);
}

bool TInstrumentScpi::OutputI() const {
    return instrument_.Model().LedOn(OutputICosine);
}

void TInstrumentScpi::SetOutputI(bool cosine) {
    instrument_.SelectOutputI(cosine ? OutputICosine : OutputIOff);
}

TOutputQ TInstrumentScpi::OutputQ() const {
    const TPanelModel &model = instrument_.Model();
    // Sine is tested first, so with both LEDs lit the answer is sine; neither lit gives off.
    if (model.LedOn(OutputQSine))
        return oqSine;
    return model.LedOn(OutputQDcValue) ? oqDcValue : oqOff;
}

void TInstrumentScpi::SetOutputQ(TOutputQ mode) {
    // Any mode other than sine or DC value selects off.
    instrument_.SelectOutputQ(mode == oqSine      ? OutputQSine
                              : mode == oqDcValue ? OutputQDcValue
                                                  : OutputQOff);
}

bool TInstrumentScpi::Comparator() const {
    return instrument_.Model().LedOn(ComparatorOn);
}

void TInstrumentScpi::SetComparator(bool on) {
    instrument_.SelectComparator(on ? ComparatorOn : ComparatorOff);
}

bool TInstrumentScpi::Filter() const {
    // Qualified because the member Filter hides PanelButtons::Filter inside the class; Backlight
    // below is the same.
    return instrument_.Model().LedOn(PanelButtons::Filter);
}

void TInstrumentScpi::SetFilter(bool on) {
    instrument_.SetFilter(on);
}

bool TInstrumentScpi::Backlight() const {
    return instrument_.Model().LedOn(PanelButtons::Backlight);
}

void TInstrumentScpi::SetBacklight(bool on) {
    instrument_.SetBacklight(on);
}

void TInstrumentScpi::Reset() {
    instrument_.Reset();
    instrument_.SendPendingNow();
}

void TInstrumentScpi::Save(int memory) {
    // Only the creation time changes; the description and the rest of the setup are kept.
    TSetupInfo setup = instrument_.Setup();
    setup.Created = QDateTime::currentDateTime();
    instrument_.SetSetup(setup);
    instrument_.Remember(memory);
}

bool TInstrumentScpi::Recall(int memory) {
    // What a refused record loaded goes out all the same, as the menu's recall sends it.
    const auto send = qScopeGuard([this] { instrument_.SendPendingNow(); });
    return instrument_.Recall(memory);
}

QString TInstrumentScpi::Version() const {
    const TProductVersion version = ReadExecutableVersionInfo().product;
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version.MS >> 16)
        .arg(version.MS & 0xFFFF)
        .arg(version.LS >> 16)
        .arg(version.LS & 0xFFFF);
}

void TInstrumentScpi::WhenSettled(std::function<void(bool ok)> done) {
    instrument_.Link().WhenSettled(&instrument_, std::move(done));
}
