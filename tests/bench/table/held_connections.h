// Many connections held at once behind one listener, for the door server's
// figures: opened one after another as fast as they go, each watched from its
// connect to its first byte and to the marker that says its service is there (the
// door's pause prompt, cat's echo), then held while the memory of the processes
// behind them is taken.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/bench/table/scratch_directory.h"
#include "tests/support/rlogin_listener.h"

namespace bench {

// What `count` connections held at once came to.
struct HeldFigures {
    double all_there_seconds = 0;       // from the first connect until the last marker came
    std::vector<double> first_byte_ms;  // each connection's connect to its first byte
    double pss_kib_per_process = 0;     // the mean proportional set size of their processes
};

// `count` connections to `listener`, the i-th sending `opening(i)` at once, its
// first byte the first after `skip` bytes; held until `marker` has come on every
// one, the processes of `binary` in `directory` are measured (there must be one for
// each connection); then every connection is reset and their processes awaited.
// Throws when a connection fails or a marker does not come within `limit_seconds`.
HeldFigures hold_connections(const rlogin_test::Listener& listener,
                             const ScratchDirectory& directory, const std::string& binary,
                             const std::function<std::string(int)>& opening, std::size_t skip,
                             const std::string& marker, int count, int limit_seconds);

}  // namespace bench
