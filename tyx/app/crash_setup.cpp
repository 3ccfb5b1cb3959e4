// The crash handler module is not linked into this build yet; until it is,
// start-up says so through the engine log (which is not set up at this point,
// so only the log's own "uninitialized" notice appears) and crashes end the
// process without a dump.
#include "app/crash_setup.h"

#include "helper/tyx_logger.h"

void installCrashHandling(const std::string& dumpDir, const std::string& version) {
  TYX_LOG(2, formatLog("crash handler not built in; version %s, no dumps in %s", version.c_str(),
                       dumpDir.c_str()));
}
