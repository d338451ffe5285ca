// The program as started from a shell: options, no display, Qt's own texts
// in Chinese, Enter on buttons.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <map>
#include <memory>

#include "app/Startup.h"
#include "i18n/Language.h"

namespace velq {
namespace {

// The initial values describe a run that gave no result: a start that failed or a timeout returns
// them unchanged, so a test on exitCode or crashed fails by itself.
struct ProgramRun {
    int exitCode = -1;
    bool crashed = true;
    QString out;
    QString err;
};

// Runs the real program with these arguments and environment changes (an
// empty value unsets the variable).
ProgramRun RunVelq(const QStringList& args, const std::map<QString, QString>& env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Taken out before env is applied, so the desktop the tests run on cannot supply a display and
    // a row can still set one.
    for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(QLatin1String(display));
    for (const auto& [name, value] : env)
        if (value.isEmpty())
            e.remove(name);
        else
            e.insert(name, value);
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(VELQ_APP_PATH), args);
    ProgramRun r;
    // False for a timeout of 30 seconds and also when the program could not be started. After kill
    // a second wait is needed so that the process has ended before p is destroyed.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The environment has no display at all: XDG_RUNTIME_DIR is a fresh folder,
// so no Wayland socket is found there either.
TEST(ProgramTest, HelpAndVersionNeedNoDisplay) {
    // It must outlive the runs, since its destructor removes the folder.
    QTemporaryDir runtime;
    const std::map<QString, QString> bare = {{"XDG_RUNTIME_DIR", runtime.path()}};
    for (const char* arg : {"--version", "-V"}) {
        const ProgramRun r = RunVelq({QLatin1String(arg)}, bare);
        EXPECT_FALSE(r.crashed) << arg;
        EXPECT_EQ(r.exitCode, 0) << arg;
        EXPECT_EQ(r.out, QStringLiteral("velq " VELQ_VERSION "\n")) << arg;
    }
    for (const char* arg : {"--help", "-h"}) {
        const ProgramRun r = RunVelq({QLatin1String(arg)}, bare);
        EXPECT_EQ(r.exitCode, 0) << arg;
        for (const char* listed : {"--version", "--help-all"})
            EXPECT_TRUE(r.out.contains(QLatin1String(listed))) << arg << r.out.toStdString();
    }
    // Qt's own options are passed through to it.
    const ProgramRun all = RunVelq({QStringLiteral("--help-all")}, bare);
    EXPECT_TRUE(all.out.contains(QLatin1String("-platform"))) << all.out.toStdString();
}

TEST(ProgramTest, NoDisplayIsOneLineAndStatusOne) {
    QTemporaryDir runtime;
    const QString rt = runtime.path();
    const std::vector<std::map<QString, QString>> rows = {
        {{"XDG_RUNTIME_DIR", rt}},
        {{"XDG_RUNTIME_DIR", rt}, {"QT_QPA_PLATFORM", "xcb"}},
        // Set, but nothing answers there.
        {{"XDG_RUNTIME_DIR", rt}, {"DISPLAY", ":4711"}},
    };
    for (const auto& env : rows) {
        const ProgramRun r = RunVelq({}, env);
        const QString row = env.size() > 1 ? std::prev(env.end())->second : QStringLiteral("bare");
        EXPECT_FALSE(r.crashed) << row.toStdString();
        EXPECT_EQ(r.exitCode, 1) << row.toStdString();
        // One line after trimming means that no further text, such as Qt's own platform message,
        // came with it.
        const QStringList lines = r.err.trimmed().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String("velq: no display")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String("-platform offscreen")));
    }
}

TEST(ProgramTest, UnknownOptionIsRefused) {
    // -v is no option of velq (velq-cli's -v is --verbose).
    for (const char* option : {"--frobnicate", "-v"}) {
        // The offscreen platform removes the missing display as a cause, so status 1 comes from
        // the option.
        const ProgramRun r = RunVelq(
            {QStringLiteral("-platform"), QStringLiteral("offscreen"), QLatin1String(option)}, {});
        EXPECT_FALSE(r.crashed) << option;
        EXPECT_EQ(r.exitCode, 1) << option;
        // Cuts off the dashes, --frobnicate to frobnicate and -v to v, so the check holds however
        // the message writes the option.
        EXPECT_TRUE(r.err.contains(
            QLatin1String(option).mid(QLatin1String(option).lastIndexOf(QLatin1Char('-')) + 1)))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << option << r.out.toStdString();
    }
}

TEST(MissingDisplayTest, ByPlatformAndEnvironment) {
    struct Row {
        QStringList args;
        std::map<QString, QString> env;
        bool missing;
    };
    // A platform that needs a display is compared with the variable that serves it: wayland with
    // only DISPLAY set is missing, but the list wayland;xcb can fall back on xcb and is not. After
    // -- the words are no longer options, so the offscreen there does not count.
    const Row rows[] = {
        {{}, {}, true},
        {{}, {{"DISPLAY", ":0"}}, false},
        {{}, {{"WAYLAND_DISPLAY", "wayland-1"}}, false},
        {{"-platform", "offscreen"}, {}, false},
        {{"--platform=offscreen"}, {}, false},
        {{}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
        // The argument wins over the environment.
        {{"-platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}, true},
        {{}, {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}, false},
        {{"--", "-platform", "offscreen"}, {}, true},
    };
    for (const Row& row : rows) {
        // The first entry is the program name, as in argv.
        QStringList args{QStringLiteral("velq")};
        args += row.args;
        // Looks variables up in the row instead of the real environment, with a null string for
        // one not set, so the result is the same on any machine.
        const auto env = [&row](const char* name) {
            const auto it = row.env.find(QLatin1String(name));
            return it == row.env.end() ? QString() : it->second;
        };
        // MissingDisplay returns a text, and an empty one means a display can be had.
        EXPECT_EQ(!MissingDisplay(args, env).isEmpty(), row.missing)
            << args.join(' ').toStdString();
    }
}

TEST(QtTranslationsTest, StandardTextsAreChinese) {
    QTranslator* qt = InstallQtChinese(*QCoreApplication::instance());
    ASSERT_NE(qt, nullptr) << "qtbase_zh_CN.qm is missing";

    QLineEdit edit;
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    // A menu text carries its shortcut after a tab; the part before it is the caption. Separators
    // have none.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            actions.append(a->text().section(QLatin1Char('\t'), 0, 0));
    QMessageBox box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    const QString ok = box.button(QMessageBox::Ok)->text();
    const QString cancel = box.button(QMessageBox::Cancel)->text();

    // The translator is removed before the checks, because a failing ASSERT leaves the function at
    // once and would leave the Chinese texts in place for later tests. The texts were copied out
    // while it was installed.
    QCoreApplication::removeTranslator(qt);
    delete qt;

    ASSERT_FALSE(actions.isEmpty());
    EXPECT_TRUE(actions.contains(QStringLiteral("全选")) &&
                actions.contains(QStringLiteral("粘贴(&P)")))
        << actions.join('|').toStdString();
    EXPECT_EQ(ok, QStringLiteral("确定"));
    EXPECT_EQ(cancel, QStringLiteral("取消"));
}

class EnterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Owned by the fixture: deleting the filter object takes it off the application, so that
        // it does not act in other tests.
        m_filter.reset(InstallEnterPressesButtons(*QCoreApplication::instance()));
    }
    std::unique_ptr<QObject> m_filter;
};

TEST_F(EnterTest, EnterPressesTheFocusedButtonOnce) {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("读取"), &window);
    auto* other = new QPushButton(QStringLiteral("设置"), &window);
    window.show();
    QSignalSpy clicks(button, &QPushButton::clicked);
    QSignalSpy otherClicks(other, &QPushButton::clicked);
    // Return and the keypad's Enter click once; Ctrl+Return, a disabled button and another key do
    // not. A count of 1 also rules out a second click from the release that keyClick sends after
    // the press.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool enabled;
        int clicks;
    } rows[] = {
        {Qt::Key_Return, Qt::NoModifier, true, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {Qt::Key_Return, Qt::ControlModifier, true, 0},
        {Qt::Key_Return, Qt::NoModifier, false, 0},
        {Qt::Key_A, Qt::NoModifier, true, 0},
    };
    for (const auto& row : rows) {
        // Enabled first, since a disabled widget does not take the focus.
        button->setEnabled(row.enabled);
        button->setFocus();
        clicks.clear();
        QTest::keyClick(button, row.key, row.modifiers);
        EXPECT_EQ(clicks.count(), row.clicks) << row.key << " " << row.modifiers;
    }
    // This spy is not cleared between rows, so one check covers them all.
    EXPECT_EQ(otherClicks.count(), 0);
}

}  // namespace
}  // namespace velq
