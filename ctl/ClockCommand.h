#pragma once

// The clock commands: the clock dialog's entries given as options, refused where the dialog
// refuses them, and the header word read back written out.

#include "clock/ClockArithmetic.h"
#include "ctl/Parsed.h"

#include <QStringList>

// The ranges of the dialog's entries: the crystal from 5 MHz to the chip's limit, the multiplier
// from 4 to 20. A bypassed PLL is flashed with the multiplier the dialog starts with, so the
// dialog shows it unchanged when it reads the configuration back.
constexpr int CrystalMinimum = 5;
constexpr int MultiplierMinimum = 4;
constexpr int MultiplierMaximum = 20;
constexpr int BypassedMultiplier = 15;

// Flash that was never written reads as all ones.
constexpr quint32 ErasedHeaderWord = 0xFFFFFFFFu;

// The options of "clock flash": --variant ASQ|AST, --crystal 20MHz, --pll 15|bypass, each once
// and in any order, as "--name value" or "--name=value".
TParsed<TClockSettings> ParseClockFlash(const QStringList &options);

// The header word as "name: value" lines: chip, crystal, PLL, the DDS clock and the highest
// output frequency they give, and the word itself.
QStringList ClockHeaderLines(quint32 header);
