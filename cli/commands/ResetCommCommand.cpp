// reset-comm: the reset key, sent until the module takes it after power-up.
#include "cli/CliText.h"

#include <QCoreApplication>
#include "cli/ModuleSteps.h"
#include "cli/Signals.h"
#include "cli/commands/AllCommands.h"
#include "device/Requests.h"

namespace velq::cli {

namespace {

const QCommandLineOption kWait(
    QStringLiteral("wait"), QStringLiteral("Seconds to keep sending the reset key (default 10)."),
    QStringLiteral("S"), QStringLiteral("10"));

class ResetCommCommand : public ModuleCommand {
  public:
    const char* Name() const override { return "reset-comm"; }
    const char* Synopsis() const override { return "[--wait S]"; }
    const char* Summary() const override {
        return QT_TRANSLATE_NOOP(
            "velq-cli",
            "Sends the reset key every 100 ms until it takes, as the window's 复位通信参数.");
    }
    const char* Details() const override {
        return "The module takes it only in its first 2 s after power-up: power it off and on "
               "while\n"
               "this runs. It then answers at 9600, 8 N 1, station 1.\n";
    }
    void AddOptions(QCommandLineParser& p) const override { p.addOption(kWait); }

  protected:
    // The module answers at station 1 once it has taken the key.
    bool TakesStationList() const override { return false; }
    int Prepare(Context& c, const Arguments& a) override {
        bool ok = false;
        m_waitSeconds = a.Value(kWait).toDouble(&ok);
        if (!a.Params().isEmpty() || !ok || m_waitSeconds <= 0 || m_waitSeconds > 3600)
            return Usage(c, QStringLiteral("--wait takes seconds, up to 3600"));
        return kExitDone;
    }
    int RunStation(Context& c, ModuleRequests& link) override;

  private:
    double m_waitSeconds = 10;
};

int ResetCommCommand::RunStation(Context& c, ModuleRequests& link) {
    // Short tries, so one lands in the module's first two seconds after power-up.
    link.SetTimeout(std::min(link.Timeout(), 100));
    link.SetRetries(0);
    // The module is off while the tries go out: nothing can come late, and
    // the tries must keep their pace to land in its first two seconds.
    link.SetLateWindow(0);
    const ModbusRequest reset = ResetComm(c.station, c.settings.ResetKey).request;
    const auto start = Clock::now();
    Progress progress(c.err, QStringLiteral("reset"), 0, c.quiet);
    c.Note(QStringLiteral("sending the reset key every 100 ms for up to %1 s: power the module "
                          "off and on now")
               .arg(m_waitSeconds));
    int attempts = 0;
    LinkResult last;
    for (auto next = start; !SignalGuard::Interrupted() && MsSince(start) < m_waitSeconds * 1000;) {
        ++attempts;
        last = link.Run(reset);
        if (last.Ok()) {
            progress.Finish();
            const double after = MsSince(start) / 1000.0;
            if (c.json)
                c.PrintJson(Document("reset", {{QStringLiteral("reset"), true},
                                               {QStringLiteral("seconds"), after},
                                               {QStringLiteral("attempts"), attempts}}));
            else
                c.Say(QCoreApplication::translate("velq-cli",
                                                  "复位成功 after %1 s (try %2): the module is at "
                                                  "9600, 8 N 1, station 1")
                          .arg(after, 0, 'f', 1)
                          .arg(attempts));
            return kExitDone;
        }
        // A key the module does not know will not take however often it goes.
        if (last.error == LinkResult::Error::Exception && last.exception != 0x04) {
            progress.Finish();
            c.Error(CodeOf(last), QStringLiteral("reset: %1").arg(ErrorText(last, link.Timeout())));
            return kExitModule;
        }
        if (last.error != LinkResult::Error::Timeout)
            link.Flush();
        progress.Step(attempts, ErrorText(last, link.Timeout()));
        next += std::chrono::milliseconds(100);
        SleepUntil(next);
    }
    progress.Finish();
    c.Error(last.Ok() ? ErrorCode::NoAnswer : CodeOf(last),
            QStringLiteral("the module did not take the reset key within %1 s (last: %2)")
                .arg(m_waitSeconds)
                .arg(ErrorText(last, link.Timeout())));
    return kExitModule;
}

}  // namespace

std::unique_ptr<Command> MakeResetCommCommand() {
    return std::make_unique<ResetCommCommand>();
}

}  // namespace velq::cli
