// The eight-line configuration file SIDERIX.CFG.
#pragma once

struct DoorSession;

void read_config(DoorSession& s);
