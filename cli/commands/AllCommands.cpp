/*
 * Builds the one list of commands and looks them up by name. Both functions share the static list,
 * which owns every command until the program exits.
 */
#include "cli/commands/AllCommands.h"

namespace velq::cli {

const std::vector<std::unique_ptr<Command>>& AllCommands() {
    // Filled by a lambda on the first call, because an initializer list cannot hand over
    // unique_ptr elements: they would have to be copied.
    static const std::vector<std::unique_ptr<Command>> commands = [] {
        std::vector<std::unique_ptr<Command>> list;
        list.push_back(MakeReadCommand());
        list.push_back(MakeSetCommand());
        list.push_back(MakeBackupCommand());
        list.push_back(MakeRestoreCommand());
        list.push_back(MakeVerifyCommand());
        list.push_back(MakeWatchCommand());
        list.push_back(MakeRebootCommand());
        list.push_back(MakeResetCommCommand());
        list.push_back(MakeDetectCommand());
        list.push_back(MakePortsCommand());
        list.push_back(MakeScanCommand());
        list.push_back(MakeRawCommand());
        list.push_back(MakeCommissionCommand());
        list.push_back(MakeServeCommand());
        list.push_back(MakeListenCommand());
        return list;
    }();
    return commands;
}

Command* FindCommand(const QString& name) {
    // Compares the whole name, case included.
    for (const auto& c : AllCommands())
        if (name == QLatin1String(c->Name()))
            return c.get();
    return nullptr;
}

}  // namespace velq::cli
