/*
 * Publishes the context being constructed as the process-wide one and clears it upon destruction.
 */
#include "main_context.h"

namespace client {
namespace {
MainContext* g_main_context = nullptr;
}  // namespace

MainContext* MainContext::Get() { return g_main_context; }

MainContext::MainContext() { g_main_context = this; }

MainContext::~MainContext() { g_main_context = nullptr; }

}  // namespace client
