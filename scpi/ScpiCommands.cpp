// The command tree: one row per command, its header as the manuals write it, its handlers
// beside it. The handlers check their parameters and leave ranges, steps and pending marks to
// the instrument, which works the panel's own operations.

#include "scpi/ScpiEngine.h"

#include "model/ParameterTable.h"
#include "model/Units.h"
#include "platform/RuleViolation.h"
#include "scpi/ScpiInstrument.h"
#include "scpi/ScpiPattern.h"
#include "scpi/ScpiValue.h"

#include <array>

// One row of the command table: a header pattern, a handler for the set form and one for the query
// form, either of which may be null, and one integer passed to the handler.
struct TScpiCommand {
    using THandler = void (TScpiEngine::*)(const TScpiUnit &, int);
    TScpiPattern Pattern;
    THandler Set = nullptr;
    THandler Query = nullptr;
    // For parameter rows the index into InitialParameters and ParameterUnits, for switch rows the
    // setting id that SetSwitch and QuerySwitch select on, otherwise 0.
    int Argument = 0;
};

namespace {

// True only for a word parameter matching one of the mnemonics as ScpiWordMatches decides; numbers
// and quoted text never match.
bool IsWord(const TScpiParameter &parameter, std::initializer_list<const char *> words) {
    if (parameter.Kind != TScpiParameter::TKind::Word)
        return false;
    for (const char *word : words)
        if (ScpiWordMatches(word, parameter.Text))
            return true;
    return false;
}

// A command value as a query answers it: the short form of its word, or the number itself
// where no word stands for it.
QByteArray WordResponse(std::span<const TValueWord> words, qint32 value) {
    // A value that no word carries is answered as its decimal number.
    const TValueWord *word = WordOfValue(words, value);
    return word ? ScpiShortForm(word->Mnemonic) : QByteArray::number(value);
}

} // namespace

const QList<TScpiCommand> &TScpiEngine::Commands() {
    using E = TScpiEngine;
    // Built once on first use. Execute takes the first row that has a handler for the unit's form
    // and whose pattern matches, so row order decides between overlapping patterns.
    static const QList<TScpiCommand> commands = {
        {TScpiPattern("*IDN?"), nullptr, &E::Identify},
        {TScpiPattern("*RST"), &E::ResetInstrument},
        {TScpiPattern("*CLS"), &E::ClearStatus},
        {TScpiPattern("*OPC"), &E::OperationComplete, &E::QueryOperationComplete},
        {TScpiPattern("*WAI"), &E::WaitToContinue},
        {TScpiPattern("*ESR?"), nullptr, &E::QueryEventStatus},
        {TScpiPattern("*ESE"), &E::SetEventEnable, &E::QueryEventEnable},
        {TScpiPattern("*SRE"), &E::SetServiceEnable, &E::QueryServiceEnable},
        {TScpiPattern("*STB?"), nullptr, &E::QueryStatusByte},
        {TScpiPattern("*TST?"), nullptr, &E::SelfTest},
        {TScpiPattern("*SAV"), &E::SaveMemory},
        {TScpiPattern("*RCL"), &E::RecallMemory},
        {TScpiPattern("SYSTem:ERRor[:NEXT]?"), nullptr, &E::NextError},
        {TScpiPattern("SYSTem:ERRor:COUNt?"), nullptr, &E::ErrorCount},
        {TScpiPattern("SYSTem:VERSion?"), nullptr, &E::SystemVersion},
        {TScpiPattern("[SOURce:]FREQuency[1][:CW]"), &E::SetParameter, &E::QueryParameter, 0},
        {TScpiPattern("[SOURce:]FREQuency2"), &E::SetParameter, &E::QueryParameter, 1},
        {TScpiPattern("[SOURce:]PHASe[1]"), &E::SetParameter, &E::QueryParameter, 2},
        {TScpiPattern("[SOURce:]PHASe2"), &E::SetParameter, &E::QueryParameter, 3},
        {TScpiPattern("[SOURce:]SWEep:DWELl"), &E::SetParameter, &E::QueryParameter, 4},
        {TScpiPattern("[SOURce:]SWEep:STEP"), &E::SetParameter, &E::QueryParameter, 5},
        {TScpiPattern("[SOURce:]POWer[1][:LEVel][:IMMediate][:AMPLitude]"), &E::SetParameter,
         &E::QueryParameter, 6},
        {TScpiPattern("[SOURce:]POWer2[:LEVel][:IMMediate][:AMPLitude]"), &E::SetParameter,
         &E::QueryParameter, 7},
        {TScpiPattern("[SOURce:]DC"), &E::SetParameter, &E::QueryParameter, 8},
        {TScpiPattern("[SOURce:]FUNCtion[:MODE]"), &E::SetFunction, &E::QueryFunction},
        {TScpiPattern("OUTPut[1][:STATe]"), &E::SetSwitch, &E::QuerySwitch, siOutputI},
        {TScpiPattern("OUTPut2:MODE"), &E::SetOutputQ, &E::QueryOutputQ},
        {TScpiPattern("OUTPut3[:STATe]"), &E::SetSwitch, &E::QuerySwitch, siComparator},
        {TScpiPattern("[SOURce:]FILTer[:STATe]"), &E::SetSwitch, &E::QuerySwitch, siFilter},
        {TScpiPattern("DISPlay:BACKlight[:STATe]"), &E::SetSwitch, &E::QuerySwitch, siBacklight},
    };
    return commands;
}

void TScpiEngine::Execute(const TScpiUnit &unit) {
    // A header without a leading ":" goes on from the node of the previous one; a common
    // command neither uses nor moves that place.
    QList<QByteArray> header = unit.Mnemonics;
    // Example: "SOUR:FREQ 1;PHAS 2" runs SOURce:FREQuency and leaves path_ at SOURce, so PHAS is
    // read as SOURce:PHASe. The header is never empty here because RunUnit skips units without
    // mnemonics.
    if (!unit.Common) {
        if (!unit.Absolute)
            header = path_ + header;
        // The path moves to every node but the last before any matching, so even an undefined
        // header moves it.
        path_ = header.first(header.size() - 1);
    }
    for (const TScpiCommand &command : Commands()) {
        // A row without a handler for this form is skipped, so a set form of a query-only row, or
        // the reverse, falls through to the undefined header error below.
        const TScpiCommand::THandler handler = unit.Query ? command.Query : command.Set;
        if (!handler || !command.Pattern.Matches(header))
            continue;
        // A rule violation raised by the instrument, such as a recalled record that breaks the
        // panel's rules, becomes an execution error with its message; only this unit ends and the
        // line goes on.
        try {
            (this->*handler)(unit, command.Argument);
        } catch (const ERuleViolation &violation) {
            PushError(seExecution, violation.Message());
        }
        return;
    }
    PushError(seUndefinedHeader);
}

// ---- Parameters -------------------------------------------------------------------------------

bool TScpiEngine::NoParameters(const TScpiUnit &unit) {
    if (unit.Parameters.isEmpty())
        return true;
    PushError(seParameterNotAllowed);
    return false;
}

const TScpiParameter *TScpiEngine::OneParameter(const TScpiUnit &unit) {
    // Checks run in this order: none given, more than one, then quoted text; only a single
    // unquoted parameter is returned.
    if (unit.Parameters.isEmpty()) {
        PushError(seMissingParameter);
        return nullptr;
    }
    if (unit.Parameters.size() > 1) {
        PushError(seParameterNotAllowed);
        return nullptr;
    }
    const TScpiParameter &parameter = unit.Parameters.first();
    // No command takes text in quotes.
    if (parameter.Kind == TScpiParameter::TKind::String) {
        PushError(seParameter, QStringLiteral("Text in quotes"));
        return nullptr;
    }
    return &parameter;
}

std::optional<qint64> TScpiEngine::ParameterSteps(const TScpiUnit &unit, int parameter) {
    const TScpiParameter *given = OneParameter(unit);
    if (!given)
        return std::nullopt;
    // MINimum, MAXimum and DEFault give the table's Min, Max and design value in steps without any
    // suffix conversion; any other word is an illegal value.
    const TParameterEntry &entry = InitialParameters[parameter];
    if (given->Kind == TScpiParameter::TKind::Word) {
        if (IsWord(*given, {"MINimum"}))
            return entry.Min;
        if (IsWord(*given, {"MAXimum"}))
            return entry.Max;
        if (IsWord(*given, {"DEFault"}))
            return entry.Value;
        PushError(seIllegalParameterValue);
        return std::nullopt;
    }
    const TParameterUnit &unitOf = ParameterUnits[parameter];
    // The suffix must fit the parameter's quantity; its exponent and the parameter's step exponent
    // both go to ScpiSteps to turn the number into steps.
    const std::optional<int> exponent = ScpiSuffixExponent(unitOf.Quantity, given->Suffix);
    if (!exponent) {
        PushError(seInvalidSuffix);
        return std::nullopt;
    }
    const qint64 steps = ScpiSteps(given->Number, *exponent, unitOf.StepExponent);
    // The range is checked on the converted steps, so the same Min and Max bound the value
    // whatever suffix was written.
    if (steps < entry.Min || steps > entry.Max) {
        PushError(seDataOutOfRange);
        return std::nullopt;
    }
    return steps;
}

std::optional<qint64> TScpiEngine::Integer(const TScpiUnit &unit, qint64 min, qint64 max) {
    const TScpiParameter *given = OneParameter(unit);
    if (!given)
        return std::nullopt;
    // Unlike ParameterSteps, no word such as MINimum is taken here: only a plain number without
    // suffix.
    if (given->Kind != TScpiParameter::TKind::Number) {
        PushError(seIllegalParameterValue);
        return std::nullopt;
    }
    if (!given->Suffix.isEmpty()) {
        PushError(seInvalidSuffix);
        return std::nullopt;
    }
    // With both exponents 0 the number becomes a whole count with no scaling, then is
    // range-checked, so for the enable masks 255 passes and 256 is out of range.
    const qint64 value = ScpiSteps(given->Number, 0, 0);
    if (value < min || value > max) {
        PushError(seDataOutOfRange);
        return std::nullopt;
    }
    return value;
}

std::optional<bool> TScpiEngine::Boolean(const TScpiUnit &unit, std::span<const TValueWord> words) {
    const TScpiParameter *given = OneParameter(unit);
    if (!given)
        return std::nullopt;
    // A number with a suffix is rejected before its value is read.
    if (given->Kind == TScpiParameter::TKind::Number) {
        if (!given->Suffix.isEmpty()) {
            PushError(seInvalidSuffix);
            return std::nullopt;
        }
        // A number is rounded; anything but 0 is ON.
        return ScpiSteps(given->Number, 0, 0) != 0;
    }
    // Words are tried in table order; the first match gives on when its command value is nonzero.
    for (const TValueWord &word : words)
        if (IsWord(*given, {word.Mnemonic}))
            return word.Value != 0;
    PushError(seIllegalParameterValue);
    return std::nullopt;
}

std::optional<qint32> TScpiEngine::Choice(const TScpiUnit &unit,
                                          std::span<const TValueWord> words) {
    const TScpiParameter *given = OneParameter(unit);
    if (!given)
        return std::nullopt;
    // Unlike Boolean, a number is not accepted: IsWord fails for it and it ends as an illegal
    // value.
    for (const TValueWord &word : words)
        if (IsWord(*given, {word.Mnemonic}))
            return word.Value;
    PushError(seIllegalParameterValue);
    return std::nullopt;
}

// ---- Common commands --------------------------------------------------------------------------

void TScpiEngine::Identify(const TScpiUnit &unit, int) {
    // The last field of the answer is the program version as the instrument reports it.
    if (NoParameters(unit))
        Respond("Veltrane,AD985x front panel,0," + instrument_.Version().toUtf8());
}

void TScpiEngine::ResetInstrument(const TScpiUnit &unit, int) {
    if (NoParameters(unit))
        instrument_.Reset();
}

void TScpiEngine::ClearStatus(const TScpiUnit &unit, int) {
    if (!NoParameters(unit))
        return;
    // Errors and event status are cleared and the generation moves on, so a pending *OPC callback
    // sets nothing; the two enable masks are kept.
    errors_.Clear();
    eventStatus_ = 0;
    // A *OPC still waiting no longer sets its bit.
    ++*alive_;
}

void TScpiEngine::OperationComplete(const TScpiUnit &unit, int) {
    if (!NoParameters(unit))
        return;
    // The weak pointer tells whether the session still exists, the generation whether a *CLS came
    // since; the callback may run at once or later, depending on the instrument.
    const std::weak_ptr<int> alive = alive_;
    const int generation = *alive_;
    instrument_.WhenSettled([this, alive, generation](bool ok) {
        const std::shared_ptr<int> still = alive.lock();
        if (!still || *still != generation)
            return;
        // A failed settle adds a device-specific error and still sets the operation complete bit.
        if (!ok)
            ReportDeviceError();
        eventStatus_ |= esOperationComplete;
    });
}

void TScpiEngine::QueryOperationComplete(const TScpiUnit &unit, int) {
    // Holds the rest of the line and every later line; once settled, "1" joins the line's answers
    // in its place.
    if (NoParameters(unit))
        Wait(true);
}

void TScpiEngine::WaitToContinue(const TScpiUnit &unit, int) {
    // The same wait as *OPC?, without an answer.
    if (NoParameters(unit))
        Wait(false);
}

void TScpiEngine::QueryEventStatus(const TScpiUnit &unit, int) {
    if (!NoParameters(unit))
        return;
    // Reading the register clears it.
    Respond(QByteArray::number(eventStatus_));
    eventStatus_ = 0;
}

void TScpiEngine::SetEventEnable(const TScpiUnit &unit, int) {
    // The range 0 to 255 keeps the cast to quint8 exact.
    if (const std::optional<qint64> mask = Integer(unit, 0, 255))
        eventEnable_ = quint8(*mask);
}

void TScpiEngine::QueryEventEnable(const TScpiUnit &unit, int) {
    if (NoParameters(unit))
        Respond(QByteArray::number(eventEnable_));
}

void TScpiEngine::SetServiceEnable(const TScpiUnit &unit, int) {
    if (const std::optional<qint64> mask = Integer(unit, 0, 255))
        serviceEnable_ = quint8(*mask);
}

void TScpiEngine::QueryServiceEnable(const TScpiUnit &unit, int) {
    if (NoParameters(unit))
        Respond(QByteArray::number(serviceEnable_));
}

void TScpiEngine::QueryStatusByte(const TScpiUnit &unit, int) {
    if (NoParameters(unit))
        Respond(QByteArray::number(StatusByte()));
}

void TScpiEngine::SelfTest(const TScpiUnit &unit, int) {
    // The panel has nothing of its own to test; 0 is a passed test.
    if (NoParameters(unit))
        Respond("0");
}

void TScpiEngine::SaveMemory(const TScpiUnit &unit, int) {
    // Only memories 0 to 9 reach the instrument; any other number is out of range.
    if (const std::optional<qint64> memory = Integer(unit, 0, 9))
        instrument_.Save(int(*memory));
}

void TScpiEngine::RecallMemory(const TScpiUnit &unit, int) {
    const std::optional<qint64> memory = Integer(unit, 0, 9);
    // A failed Integer has already queued its own error, so only an empty memory adds this one;
    // memory n is named by letter, 0 as A, 2 as C, 9 as J.
    if (memory && !instrument_.Recall(int(*memory)))
        PushError(
            seExecution,
            QStringLiteral("Memory %1 holds no settings").arg(QChar(char16_t(u'A' + *memory))));
}

// ---- SYSTem -----------------------------------------------------------------------------------

void TScpiEngine::NextError(const TScpiUnit &unit, int) {
    if (NoParameters(unit))
        Respond(errors_.Next().Response());
}

void TScpiEngine::ErrorCount(const TScpiUnit &unit, int) {
    if (NoParameters(unit))
        Respond(QByteArray::number(errors_.Count()));
}

void TScpiEngine::SystemVersion(const TScpiUnit &unit, int) {
    if (NoParameters(unit))
        Respond("1999.0");
}

// ---- Settings ---------------------------------------------------------------------------------

void TScpiEngine::SetParameter(const TScpiUnit &unit, int parameter) {
    // A bad suffix or an out-of-range value never reaches the instrument; ParameterSteps has
    // already queued its error.
    if (const std::optional<qint64> steps = ParameterSteps(unit, parameter))
        instrument_.SetParameter(parameter, *steps);
}

void TScpiEngine::QueryParameter(const TScpiUnit &unit, int parameter) {
    // MINimum, MAXimum or DEFault ask for the range and the design value instead.
    qint64 steps = 0;
    // No parameter asks for the present value.
    if (unit.Parameters.isEmpty()) {
        steps = instrument_.Parameter(parameter);
    } else if (unit.Parameters.size() == 1 &&
               IsWord(unit.Parameters[0], {"MINimum", "MAXimum", "DEFault"})) {
        const std::optional<qint64> limit = ParameterSteps(unit, parameter);
        if (!limit)
            return;
        steps = *limit;
    } else {
        // A single other parameter is an illegal value here; several parameters or quoted text
        // already got their error from OneParameter.
        if (OneParameter(unit))
            PushError(seIllegalParameterValue);
        return;
    }
    // Every branch answers in the same format, from steps at the parameter's step exponent.
    Respond(ScpiFormatSteps(steps, ParameterUnits[parameter].StepExponent));
}

void TScpiEngine::SetFunction(const TScpiUnit &unit, int) {
    if (const std::optional<qint32> function = Choice(unit, FunctionWords))
        instrument_.SetFunction(*function);
}

void TScpiEngine::QueryFunction(const TScpiUnit &unit, int) {
    if (NoParameters(unit))
        Respond(WordResponse(FunctionWords, instrument_.Function()));
}

void TScpiEngine::SetSwitch(const TScpiUnit &unit, int setting) {
    // The words come from SettingWords for this row's setting, so each switch takes its own
    // spellings as well as any number.
    const std::optional<bool> on = Boolean(unit, SettingWords(setting));
    if (!on)
        return;
    // Only the four setting ids the table uses are handled; another id would change nothing.
    switch (setting) {
    case siOutputI:
        instrument_.SetOutputI(*on);
        break;
    case siComparator:
        instrument_.SetComparator(*on);
        break;
    case siFilter:
        instrument_.SetFilter(*on);
        break;
    case siBacklight:
        instrument_.SetBacklight(*on);
        break;
    }
}

void TScpiEngine::QuerySwitch(const TScpiUnit &unit, int setting) {
    if (!NoParameters(unit))
        return;
    bool on = false;
    switch (setting) {
    case siOutputI:
        on = instrument_.OutputI();
        break;
    case siComparator:
        on = instrument_.Comparator();
        break;
    case siFilter:
        on = instrument_.Filter();
        break;
    case siBacklight:
        on = instrument_.Backlight();
        break;
    }
    // Switches answer 1 or 0 whatever words they accept.
    Respond(on ? "1" : "0");
}

void TScpiEngine::SetOutputQ(const TScpiUnit &unit, int) {
    // The word's value is cast straight to TOutputQ, so the values in OutputQWords must be the
    // enum's values.
    if (const std::optional<qint32> mode = Choice(unit, OutputQWords))
        instrument_.SetOutputQ(TOutputQ(*mode));
}

void TScpiEngine::QueryOutputQ(const TScpiUnit &unit, int) {
    // Answers the short form of the word whose value equals the present mode.
    if (NoParameters(unit))
        Respond(WordResponse(OutputQWords, instrument_.OutputQ()));
}
