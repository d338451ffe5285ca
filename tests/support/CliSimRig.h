#pragma once

// velq-cli against velq-sim on pseudo-terminals, in real time: a test's own
// settings folder with the simulators' port links, and the binary run as an
// operator runs it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/CliProcess.h"
#include "tests/support/SimProcess.h"

namespace velq::test {

struct CliSim : ::testing::Test {
    QTemporaryDir home;
    std::vector<std::unique_ptr<SimProcess>> sims;

    std::string Home() const { return home.path().toStdString(); }
    std::string File(const char* name) const { return home.filePath(name).toStdString(); }

    // A simulated module linked as COMn in the shared port-link folder.
    SimProcess& Sim(int com, std::vector<std::string> args = {}) {
        sims.push_back(std::make_unique<SimProcess>(Home()));
        args.insert(args.begin(), {"--com", std::to_string(com)});
        std::string error;
        EXPECT_TRUE(sims.back()->Start(VELQ_SIM_PATH, args, error)) << error;
        return *sims.back();
    }

    CliRun Cli(std::vector<std::string> args, int timeoutMs = 20000) {
        return RunProgram(VELQ_CLI_PATH, args, Home(), timeoutMs);
    }
    // velq-cli started, for a test that reads its output as it comes or signals it.
    std::unique_ptr<ProgramRun> Start(std::vector<std::string> args) {
        return std::make_unique<ProgramRun>(VELQ_CLI_PATH, args, Home());
    }

    static void WriteFile(const std::string& path, const QByteArray& bytes) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadFile(const std::string& path) {
        QFile f(QString::fromStdString(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The module on COM7 backed up into `name` in the home folder, with every
    // channel's limits changed in the file (upper 50 + channel index, lower 1):
    // a file whose restore writes 24 fields one by one. Its path.
    std::string BackupWithNewLimits(const char* name = "module.json") {
        const std::string file = File(name);
        EXPECT_EQ(Cli({"--port", "COM7", "backup", file}).exitCode, 0);
        QJsonObject root = QJsonDocument::fromJson(ReadFile(file)).object();
        QJsonArray channels = root["channels"].toArray();
        for (int ch = 0; ch < channels.size(); ++ch) {
            QJsonObject c = channels[ch].toObject();
            c["upper"] = 50 + ch;
            c["lower"] = 1;
            channels[ch] = c;
        }
        root["channels"] = channels;
        WriteFile(file, QJsonDocument(root).toJson());
        return file;
    }
};

// How often `pattern` matches in `text` (a simulator's log, say).
inline int Count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// Requests that change something, as the simulator logged them.
inline int Writes(const SimProcess& sim) {
    return Count(sim.Log(), R"(rx [0-9A-F]{2} (06|10) )");
}

#define EXPECT_RUN(run, code) \
    EXPECT_EQ((run).exitCode, code) << "stdout:\n" << (run).out << "stderr:\n" << (run).err

}  // namespace velq::test
