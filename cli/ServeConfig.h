#pragma once

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

namespace velq::cli {

// serve --config FILE: the options of serve, global ones (--port, --station,
// --timeout ...) included, one a line, so a service runs with nothing on its
// command line but the file's name:
//
//     # /etc/velq/serve-line1.conf
//     port /dev/ttyUSB0
//     station 1,5,17
//     listen 0.0.0.0:1502
//     allow-writes
//
// A line is NAME, NAME VALUE or NAME=VALUE ("--" before NAME may be left out);
// blank lines and lines starting with # are skipped. The file's options take
// the place of --config FILE; options given after it on the command line win.
const QCommandLineOption& ServeConfigOption();

// The arguments with each `--config FILE` after the command `serve` replaced
// by the file's options. False with `error` set for a file that cannot be
// read or a line that is not an option.
bool ExpandServeConfig(const QStringList& arguments, QStringList& expanded, QString& error);

}  // namespace velq::cli
