// Preloaded into the real rlogin client by the door server's tests: the client
// sends its local user's name as the rlogin client user name, which a board fills
// with "TAG:SECRET", and no account can be named so (passwd entries are split at
// colons). getpwuid therefore answers with SIDERIX_TEST_CLIENT_USER as the name and
// everything else as the system has it. Built without sanitizers: it is loaded into
// a program that has none.
#include <dlfcn.h>
#include <pwd.h>
#include <stdlib.h>

extern "C" passwd* getpwuid(uid_t uid) {
    using Real = passwd* (*)(uid_t);
    static Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getpwuid"));
    passwd* entry = real != nullptr ? real(uid) : nullptr;
    const char* name = ::getenv("SIDERIX_TEST_CLIENT_USER");
    if (entry != nullptr && name != nullptr)
        entry->pw_name = const_cast<char*>(name);
    return entry;
}
