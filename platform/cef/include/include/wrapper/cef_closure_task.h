// Tasks from bound closures.
#pragma once

#include "include/base/cef_callback.h"
#include "include/cef_task.h"

// CefCreateClosureTask: a task that runs the closure.
CefRefPtr<CefTask> CefCreateClosureTask(base::OnceClosure closure);
// CefPostTask / CefPostDelayedTask with a closure.
bool CefPostTask(cef_thread_id_t threadId, base::OnceClosure closure);
bool CefPostDelayedTask(cef_thread_id_t threadId, base::OnceClosure closure, int64_t delay_ms);
