#pragma once
// The bodies behind the page's ten commands: each reads its arguments in order, runs its body
// and answers the call exactly once.

#include "src/app/application.hpp"
#include "src/shell/command_call.hpp"

namespace halvern::commands {

void list_services(Application& app, CommandCall& call);
void service_action(Application& app, CommandCall& call);
void set_service_enabled(Application& app, CommandCall& call);
void service_details(Application& app, CommandCall& call);
void service_logs(Application& app, CommandCall& call);
void list_processes(Application& app, CommandCall& call);
void kill_process(Application& app, CommandCall& call);
void run_stack(Application& app, CommandCall& call);
void get_config(Application& app, CommandCall& call);
void save_config(Application& app, CommandCall& call);

}  // namespace halvern::commands
