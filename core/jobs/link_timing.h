// Clock and patience shared by the instrument conversations.
#pragma once

#include <cstdint>

namespace zk {

struct App;

// Milliseconds of the steady clock: silences and deadlines of a conversation.
int64_t steady_now_ms();

// How many rounds an attempt to reach the instrument may take: the batch
// caller's /TIMEOUT= where one was given, otherwise the family's usual count.
int connection_rounds(const App& app, int usual = 30);

}  // namespace zk
