// The reply target's run of one case against the driver core and the host doubles: the request
// is built, each reply goes through the TCP exchange byte by byte and through the UDP exchange as
// one datagram, and a good reply's values are stored and decoded for the case's items (a group
// read goes through the block reader's start and finish instead). Every outcome is checked
// against the oracle; a failed check aborts. Shared by the fuzz target and the seed generator.
// Single-threaded.
#ifndef VELMO_TESTS_FUZZ_REPLY_TARGET_H_
#define VELMO_TESTS_FUZZ_REPLY_TARGET_H_

#include <string>
#include <vector>

#include "tests/fuzz/reply_case.h"

namespace velmofuzz {

// Runs `replyCase` and returns the request text of every request the driver sent, in order; the
// k-th request gets the case's k-th reply, or none when the case has fewer.
std::vector<std::string> RunReplyCase(const ReplyCase& replyCase);

}  // namespace velmofuzz

#endif  // VELMO_TESTS_FUZZ_REPLY_TARGET_H_
