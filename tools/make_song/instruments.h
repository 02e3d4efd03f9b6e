// The song's synthesised instruments.
#pragma once

#include <vector>

#include "tools/xm_writer/xm_writer.h"

// Instrument numbers as the pattern cells name them (1-based).
enum InstrumentNumber : uint8_t {
    KICK = 1,
    SNARE,
    CLOSED_HAT,
    OPEN_HAT,
    BASS,
    LEAD,
    PAD,
    ARP,
    BELL,
    CRASH,
    SWEEP,
};

// All instruments, in the order of InstrumentNumber. Drums play their sample unchanged at C-4;
// the pitched instruments sound middle C at C-4.
std::vector<XmInstrument> make_instruments();
