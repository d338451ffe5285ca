/*
 * Declares a maker for each command, the list that owns what they make and a lookup by name. A new
 * command needs its maker declared here and a push_back in AllCommands(), or FindCommand cannot
 * return it.
 */
#pragma once

#include <memory>
#include <vector>

#include "cli/Command.h"

namespace velq::cli {

// One maker per command, in cli/commands/<Name>Command.cpp.
std::unique_ptr<Command> MakeReadCommand();
std::unique_ptr<Command> MakeRawCommand();
std::unique_ptr<Command> MakeCommissionCommand();
std::unique_ptr<Command> MakeServeCommand();
std::unique_ptr<Command> MakeSetCommand();
std::unique_ptr<Command> MakeBackupCommand();
std::unique_ptr<Command> MakeRestoreCommand();
std::unique_ptr<Command> MakeVerifyCommand();
std::unique_ptr<Command> MakeWatchCommand();
std::unique_ptr<Command> MakeRebootCommand();
std::unique_ptr<Command> MakeResetCommCommand();
std::unique_ptr<Command> MakeDetectCommand();
std::unique_ptr<Command> MakePortsCommand();
std::unique_ptr<Command> MakeScanCommand();
std::unique_ptr<Command> MakeListenCommand();

// Every command, in the order velq-cli --help lists them.
const std::vector<std::unique_ptr<Command>>& AllCommands();
// Gives nullptr for an unknown name. The list keeps ownership, so callers must not delete the
// result.
Command* FindCommand(const QString& name);

}  // namespace velq::cli
