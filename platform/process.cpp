// The command tail, shared by the real and the fake platform.
#include "platform/process.h"

namespace platform {

std::string command_tail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            tail += ' ';
        tail += argv[i];
    }
    return tail;
}

}  // namespace platform
