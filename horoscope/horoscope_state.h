// The run-wide state of the horoscope layer: the tables, the composed set, the
// frequency code, the generator, where the printer prints, and the caller's place in the sign
// store.
#pragma once

#include "horoscope/composition.h"
#include "horoscope/generator.h"
#include "horoscope/phrase_tables.h"
#include "horoscope/print_wrapped.h"
#include "horoscope/sign_store.h"

struct HoroscopeState {
    PhraseTables tables;
    HoroscopeSet set;
    int frequency_code = 0;
    Generator generator;
    PrintTarget print_target = PrintTarget::caller;
    SignStore store;
};
