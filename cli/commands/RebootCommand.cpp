// reboot: the reboot key, as the window's 重启模块.
#include "cli/ModuleSteps.h"

#include <QCoreApplication>
#include "cli/commands/AllCommands.h"
#include "device/Requests.h"

namespace velq::cli {

namespace {

// Sends a single reboot request, built from the context's station and the RebootKey setting, and
// reports that the module took it. Prepare refuses any parameter, so a mistyped command line does
// not restart a module. Success is printed only after RunOrSay returns a result; without one the
// run ends with kExitModule.
class RebootCommand : public ModuleCommand {
  public:
    const char* Name() const override { return "reboot"; }
    const char* Synopsis() const override { return ""; }
    const char* Summary() const override {
        return QT_TRANSLATE_NOOP("velq-cli", "Sends the reboot key, as the window's 重启模块.");
    }

  protected:
    int Prepare(Context& c, const Arguments& a) override {
        if (!a.Params().isEmpty())
            return Usage(c, QStringLiteral("reboot takes no arguments"));
        return kExitDone;
    }
    int RunStation(Context& c, ModuleRequests& link) override {
        // Only the presence of a result matters here; its values are not looked at.
        if (!RunOrSay(c, link, Reboot(c.station, c.settings.RebootKey).request))
            return kExitModule;
        if (c.json)
            c.PrintJson(Document("reboot", {{QStringLiteral("rebooted"), true}}));
        else
            c.Say(QCoreApplication::translate(
                "velq-cli", "重启模块: the module took the reboot key and restarts"));
        return kExitDone;
    }
};

}  // namespace

std::unique_ptr<Command> MakeRebootCommand() {
    return std::make_unique<RebootCommand>();
}

}  // namespace velq::cli
