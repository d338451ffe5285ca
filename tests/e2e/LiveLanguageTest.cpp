// The real program in each way its language is chosen (the locale, --lang,
// Language= in velq.conf), on an X server of its own with velq-sim as its
// port: what its windows' title bars say, as the X server has them.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/SimProcess.h"

namespace velq::test {
namespace {

constexpr int kSimPort = 4;

// Xvfb on the first free display, gone with the object.
class XServer {
  public:
    XServer() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        // It writes the display it took to the descriptor given.
        m_x.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
        QByteArray out;
        for (QDeadlineTimer until(20000); !out.contains('\n') && !until.hasExpired();)
            if (m_x.waitForReadyRead(200))
                out += m_x.readAllStandardOutput();
        bool ok = false;
        const int number = out.trimmed().toInt(&ok);
        if (ok)
            display = QStringLiteral(":%1").arg(number);
    }
    ~XServer() {
        m_x.terminate();
        if (!m_x.waitForFinished(10000)) {
            m_x.kill();
            m_x.waitForFinished();
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The titles of the windows on it now.
    QStringList Titles() const {
        QProcess info;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        info.setProcessEnvironment(env);
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        if (!info.waitForFinished(10000))
            return {};
        static const QRegularExpression kNamed(QStringLiteral("^\\s*0x[0-9a-f]+ \"(.*)\": \\("));
        QStringList titles;
        for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
            if (const auto m = kNamed.match(line); m.hasMatch())
                titles << m.captured(1);
        return titles;
    }

    QString display;  // empty: no server

  private:
    QProcess m_x;
};

struct LanguageRun {
    const char* name;
    const char* lang;  // LANG, with LANGUAGE, LC_ALL and LC_MESSAGES unset
    std::vector<const char*> args;
    const char* languageSetting;  // Language= in [System]; nullptr: none
    bool withSim;                 // else no port at all, which a message box says
    const char* title;            // a window with this title appears
};

void PrintTo(const LanguageRun& run, std::ostream* os) {
    *os << run.name;
}

class LiveLanguage : public ::testing::TestWithParam<LanguageRun> {};

TEST_P(LiveLanguage, TheWindowSpeaksTheLanguageChosen) {
    const LanguageRun& run = GetParam();
    XServer x;
    if (x.display.isEmpty())
        GTEST_SKIP() << "no Xvfb to run the program on";
    QTemporaryDir config, runtime;
    ASSERT_TRUE(config.isValid() && runtime.isValid());
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The simulator's port links are the program's: it sees the simulator and nothing else.
    SimProcess sim(config.path().toStdString());
    std::string error;
    if (run.withSim) {
        ASSERT_TRUE(sim.Start(VELQ_SIM_PATH, {"--com", std::to_string(kSimPort), "--quiet"}, error))
            << error;
    }
    ASSERT_TRUE(sim.ShadowOtherPorts(error)) << error;
    if (run.languageSetting) {
        QSettings conf(QDir(config.path()).filePath(QStringLiteral("velq/velq.conf")),
                       QSettings::IniFormat);
        conf.setValue(QStringLiteral("System/Language"), QLatin1String(run.languageSetting));
        conf.sync();
        ASSERT_EQ(conf.status(), QSettings::NoError);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("LANG"), QLatin1String(run.lang));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), x.display);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QStringList args;
    for (const char* a : run.args)
        args << QLatin1String(a);
    QProcess velq;
    velq.setProcessEnvironment(env);
    velq.start(QStringLiteral(VELQ_APP_PATH), args);
    ASSERT_TRUE(velq.waitForStarted(10000));

    // The main window comes 1.5 s after the splash; a loaded machine takes longer.
    const QString wanted = QString::fromUtf8(run.title);
    QStringList titles;
    for (QDeadlineTimer until(20000); !until.hasExpired(); QThread::msleep(100)) {
        titles = x.Titles();
        if (titles.contains(wanted) || velq.state() != QProcess::Running)
            break;
    }
    EXPECT_TRUE(titles.contains(wanted))
        << "no \"" << run.title << "\" among: " << titles.join(QStringLiteral(" | ")).toStdString()
        << "\n"
        << velq.readAllStandardError().toStdString();

    velq.terminate();
    if (!velq.waitForFinished(10000)) {
        velq.kill();
        velq.waitForFinished();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Choices, LiveLanguage,
    ::testing::Values(
        LanguageRun{"EnglishLocale",
                    "en_US.UTF-8",
                    {},
                    nullptr,
                    true,
                    "VELQ Configuration Tool https://www.velq.example"},
        LanguageRun{
            "CLocale", "C.UTF-8", {}, nullptr, true, "VELQ 调试软件 https://www.velq.example"},
        LanguageRun{"LangOption",
                    "C.UTF-8",
                    {"--lang", "en"},
                    nullptr,
                    true,
                    "VELQ Configuration Tool https://www.velq.example"},
        // 未发现串口!, in its box.
        LanguageRun{"LanguageSetting", "C.UTF-8", {}, "en", false, "Warning"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velq::test
