#include "sip/FileLog.h"
#include "sip/SuaLogWriters.h"
#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia-codec/silk.h"
#include "sip/stack/pjsip/SipTcpTransport.h"
#include "support/TestUtil.h"

namespace {
const bool registered = (testutil::resetBeforeEachTest([] {
    // Kept for the process by design (they outlive a stack restart), so an earlier test's keep-alive
    // request, time-out or file logging would reach the next test's transport and writers.
    pjsip_tcp_reset_ka_settings();
    // Bigger packets (more frames each) make a test that counts packets wait several times as long.
    silk_reset_settings();
    sua_log_set_options(false, 4);
    // A stack set up with a quieter log level leaves it for the process; a test that reads the error
    // lines would see none.
    pj_log_set_level(4);
    // The shared logs opened in an earlier test's home.
    FileLog::resetSharedForTesting();
}),
    true);
} // namespace
