// Siderix, a horoscope door for bulletin-board systems.
#include "visit/run_session.h"

int main(int argc, char** argv) {
    return run_session(argc, argv);
}
