/*
 * Publishes the loop being constructed as the process-wide one and posts closures to it as tasks.
 */
#include "main_message_loop.h"

#include "include/wrapper/cef_closure_task.h"

namespace client {
namespace {
MainMessageLoop* g_main_message_loop = nullptr;
}  // namespace

MainMessageLoop* MainMessageLoop::Get() { return g_main_message_loop; }

MainMessageLoop::MainMessageLoop() { g_main_message_loop = this; }

MainMessageLoop::~MainMessageLoop() { g_main_message_loop = nullptr; }

void MainMessageLoop::PostClosure(base::OnceClosure closure) {
  // The closure is moved because a OnceClosure cannot be copied.
  PostTask(CefCreateClosureTask(std::move(closure)));
}

}  // namespace client
