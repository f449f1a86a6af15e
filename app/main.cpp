// Entry point of zn-lumivue: the processor check, the UI thread, then the application's
// run, which starts the test-only automation hook when LUMIVUE_AUTOMATION names a socket
// path and this process is the first instance (a later start only hands over). The
// process ends without running static destructors, as the application's exit intends:
// everything that must be saved was saved by then.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/automation/automation_commands.h"
#include "app/automation/automation_server.h"
#include "app/shell/editor_app.h"
#include "platform/imaging/page_advice.h"
#include "platform/window/ui_loop.h"

int main(int argc, char** argv) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("sse4.1")) {
        std::fputs("SSE4.1 is required.\n", stderr);
        return 1;
    }
    platform::imaging::ReturnLargeBlocksToTheSystem();
    platform::window::InitializeUi(argc, argv);
    LVCTRL::CZNLumivueApp app;
    std::unique_ptr<LVCTRL::AutomationServer> automation;
    if (const char* path = std::getenv("LUMIVUE_AUTOMATION"); path && *path) {
        app.first_instance_started = [&app, &automation, path] {
            automation = std::make_unique<LVCTRL::AutomationServer>(
                [&app](const std::string& request) { return LVCTRL::HandleAutomationRequest(app, request); });
            if (!automation->Listen(path)) std::fputs("The automation socket could not be opened.\n", stderr);
        };
    }
    const int code = app.Run(argc, argv);
    automation.reset();
    std::fflush(nullptr);
    std::_Exit(code);
}
