// SIGTERM, SIGINT and SIGHUP end a run cleanly: a running export is
// cancelled (its temporary file discarded, the old output kept) and the
// process ends with 128 + the signal's number and a line saying why.
#pragma once

#include <functional>

// Blocks the three signals in the calling thread (and so in every thread it
// starts later) and starts the thread that waits for them. Call once, before
// any other thread starts.
void installInterruptWatch();

// Runs `step` while no signal is handled; `cancel` becomes what a signal
// does from then on (null: end the process at once). A signal that came
// before makes it return false without running `step`.
bool runUninterrupted(const std::function<void()>& step, std::function<void()> cancel);

// The signal that interrupted the run, or 0.
int interruptSignal();
