// Template part of session_fixture.h.
#pragma once

#include "terminal/exit_door.h"

template <typename Body>
bool ends_session(Body body) {
    try {
        body();
    } catch (const DoorExit&) {
        return true;
    }
    return false;
}
