// The window in English (translations/velq_en.ts), at each scale the screen
// tests run at: every translated text of the menu bar, its dialogs and the
// form's controls is there and fits its control; under the Chinese choice the
// form keeps its own texts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <QTranslator>
#include <string>
#include <vector>

#include "app/MainMenu.h"
#include "app/NetworkPortsDialog.h"
#include "i18n/Language.h"
#include "tests/support/TextRoom.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

// A text that does not fit the room its control gives it.
struct Misfit {
    QString name;
    QString text;
    int needs = 0;
    int has = 0;
};

std::string Describe(const std::vector<Misfit>& misfits) {
    std::string out;
    for (const Misfit& m : misfits)
        out += "  " + m.name.toStdString() + " \"" + m.text.toStdString() + "\" needs " +
               std::to_string(m.needs) + " px, has " + std::to_string(m.has) + "\n";
    return out;
}

QString WithoutMnemonic(QString text) {
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Where a frame's caption stands, as its style places it.
QRect CaptionRect(const QGroupBox& box) {
    QStyleOptionGroupBox opt;
    opt.initFrom(&box);
    opt.text = box.title();
    opt.textAlignment = box.alignment();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box.isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    return box.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &box);
}

// Room for a push button's caption: the contents rectangle its style draws
// the label in.
int CaptionRoom(const QPushButton& button) {
    QStyleOptionButton opt;
    opt.initFrom(&button);
    opt.text = button.text();
    if (button.isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    if (button.isFlat())
        opt.features |= QStyleOptionButton::Flat;
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &button).width();
}

// Every text the controls under `root` show, each measured with the
// control's own font against the room its geometry leaves it. Controls the
// form never shows are left out.
std::vector<Misfit> Misfits(QWidget& root) {
    std::vector<Misfit> out;
    const auto check = [&out](const QWidget& w, const QString& text, int needs, int has) {
        if (!text.isEmpty() && needs > has)
            out.push_back({w.objectName(), text, needs, has});
    };
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root) || w->objectName().isEmpty())
            continue;
        const QFontMetrics fm(w->font());
        if (const auto* box = qobject_cast<QGroupBox*>(w)) {
            // The caption, with the two pixels of air the border keeps, ends
            // before the right border and before any control that stands on
            // the caption's line ("set all CH").
            const QRect caption = CaptionRect(*box);
            int room = box->width() - 3;
            for (const QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (child->isVisibleTo(&root) && child->y() <= caption.center().y() &&
                    child->x() > caption.left())
                    room = std::min(room, child->x());
            check(*box, box->title(),
                  caption.left() + fm.horizontalAdvance(WithoutMnemonic(box->title())) + 2, room);
        } else if (const auto* button = qobject_cast<QPushButton*>(w)) {
            int needs = fm.horizontalAdvance(WithoutMnemonic(button->text()));
            if (!button->icon().isNull())
                needs += button->iconSize().width() + 4;
            check(*button, button->text(), needs, CaptionRoom(*button));
        } else if (const auto* button = qobject_cast<QAbstractButton*>(w)) {
            // A check box or radio button: its indicator and the space after it, then the text.
            const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
            const QStyle* style = button->style();
            const int indicator = style->pixelMetric(
                radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr,
                button);
            const int spacing = style->pixelMetric(
                radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                nullptr, button);
            check(*button, button->text(),
                  indicator + spacing + fm.horizontalAdvance(WithoutMnemonic(button->text())),
                  button->width());
        } else if (const auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap() || label->textFormat() == Qt::RichText)
                continue;
            const int indent = label->indent() >= 0
                                   ? label->indent()
                                   : (label->frameWidth() > 0 ? fm.horizontalAdvance('x') / 2 : 0);
            check(*label, label->text(), fm.horizontalAdvance(label->text()),
                  label->contentsRect().width() - 2 * label->margin() - indent);
        } else if (const auto* list = qobject_cast<QComboBox*>(w)) {
            const int room = TextRoom(*list);
            for (int i = 0; i < list->count(); ++i)
                check(*list, list->itemText(i), fm.horizontalAdvance(list->itemText(i)), room);
            // A list that takes typed text shows its starting text with no entry chosen.
            if (list->isEditable() && list->currentIndex() < 0)
                check(*list, list->currentText(), fm.horizontalAdvance(list->currentText()), room);
        } else if (const auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (qobject_cast<QComboBox*>(edit->parentWidget()))
                continue;
            check(*edit, edit->placeholderText(), fm.horizontalAdvance(edit->placeholderText()),
                  TextRoom(*edit));
        }
    }
    return out;
}

// Each text a control of the form carries, shown or not: caption, entries,
// starting text, tooltip.
struct FormText {
    QString name;
    QString text;
};

std::vector<FormText> FormTexts(QWidget& root) {
    std::vector<FormText> out;
    const auto add = [&out](const QWidget& w, const QString& text) {
        if (!text.isEmpty())
            out.push_back({w.objectName(), text});
    };
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty())
            continue;
        add(*w, w->toolTip());
        if (const auto* box = qobject_cast<QGroupBox*>(w))
            add(*box, box->title());
        else if (const auto* button = qobject_cast<QAbstractButton*>(w))
            add(*button, button->text());
        else if (const auto* label = qobject_cast<QLabel*>(w))
            add(*label, label->text());
        else if (const auto* list = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < list->count(); ++i)
                add(*list, list->itemText(i));
            if (list->isEditable())
                add(*list, list->currentText());
        } else if (const auto* edit = qobject_cast<QLineEdit*>(w))
            add(*edit, edit->placeholderText());
    }
    return out;
}

bool HasChinese(const QString& text) {
    for (QChar ch : text)
        if (ch.unicode() >= 0x2E80)
            return true;
    return false;
}

class EnglishFitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(english.load(QStringLiteral(":/i18n/velq_en.qm")));
        QCoreApplication::installTranslator(&english);
        f.Load({3});
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void TearDown() override { QCoreApplication::removeTranslator(&english); }
    QTranslator english;
    WindowFixture f;
};

TEST_F(EnglishFitTest, MenuBarAndMenusAreEnglishAndFit) {
    QMenuBar& bar = f.window->MenuBar();
    QStringList titles;
    for (QAction* a : bar.actions()) {
        titles << a->text();
        const QRect at = bar.actionGeometry(a);
        EXPECT_LE(at.right(), bar.width()) << a->text().toStdString();
        EXPECT_GE(at.width(), QFontMetrics(bar.font()).horizontalAdvance(a->text().remove('&')))
            << a->text().toStdString();
    }
    EXPECT_EQ(titles, (QStringList{"&File", "&Tools", "&Help"}));
    // A bar too narrow for its menus hides the last behind an extension button.
    for (const QToolButton* ext : bar.findChildren<QToolButton*>())
        EXPECT_FALSE(ext->isVisible()) << "menu bar overflows";

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (QAction* a : bar.actions()) {
        QMenu* menu = a->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_LE(menu->sizeHint().width(), screen.width()) << a->text().toStdString();
        for (const QAction* entry : menu->actions()) {
            if (entry->isSeparator())
                continue;
            // No Chinese is left in an entry.
            for (QChar ch : entry->text())
                EXPECT_LT(ch.unicode(), 0x2E80) << entry->text().toStdString();
        }
    }
    EXPECT_EQ(f.window->Menu().ContinuousReadAction()->text(), "&Continuous reading…");
    EXPECT_EQ(f.window->Menu().AboutAction()->text(), "&About");
}

TEST_F(EnglishFitTest, DialogTitlesAndTheIntervalLabelAreEnglishAndFit) {
    ASSERT_TRUE(f.OpenPort(3));
    int labelRoom = -1, labelNeeds = 0;
    QString about;
    f.onDialog = [&](QDialog& dialog) {
        dialog.adjustSize();
        if (const auto* text = dialog.findChild<QLabel*>(QStringLiteral("AboutText")))
            about = text->text();
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() != QLatin1String("Read interval (ms):"))
                continue;
            labelRoom = label->sizeHint().width();
            labelNeeds = QFontMetrics(label->font()).horizontalAdvance(label->text());
            EXPECT_LE(label->geometry().right(), dialog.width());
        }
        return int(QDialog::Rejected);
    };
    f.window->Menu().ContinuousReadAction()->setChecked(true);
    f.window->Menu().AboutAction()->trigger();
    EXPECT_EQ(f.dialogTitles, (QStringList{"Continuous reading", "About"}));
    EXPECT_GE(labelRoom, labelNeeds) << "the interval's label is not in its dialog";
    EXPECT_TRUE(about.contains(QStringLiteral("Version " VELQ_VERSION))) << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("released under the MIT licence")));
}

// The port's state in the status bar, closed and open, fits its label.
TEST_F(EnglishFitTest, StatusBarPortTextIsEnglishAndFits) {
    const auto* port = f.window->findChild<QLabel*>(QStringLiteral("StatusPort"));
    ASSERT_NE(port, nullptr);
    const auto fits = [port] {
        QCoreApplication::processEvents();
        EXPECT_GE(port->width(), QFontMetrics(port->font()).horizontalAdvance(port->text()))
            << port->text().toStdString();
    };
    EXPECT_EQ(port->text(), QStringLiteral("Closed"));
    fits();
    ASSERT_TRUE(f.OpenPort(3));
    EXPECT_TRUE(port->text().endsWith(QStringLiteral(" · open"))) << port->text().toStdString();
    fits();
    f.ClosePort();
    EXPECT_EQ(port->text(), QStringLiteral("Closed"));
}

// The windows and dialogs the menu opens carry English titles.
TEST_F(EnglishFitTest, WindowsTheMenuOpensHaveEnglishTitles) {
    f.window->Menu().TrendAction()->trigger();
    f.window->Menu().StatisticsAction()->trigger();
    f.window->Menu().BusScanAction()->trigger();
    QCoreApplication::processEvents();
    QStringList titles;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            titles << w->windowTitle();
    for (const char* title : {"Trend graph", "Communication statistics", "Scan bus"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title)))
            << title << " not in " << titles.join(", ").toStdString();
    const NetworkPortsDialog network({}, f.window.get());
    EXPECT_EQ(network.windowTitle(), QStringLiteral("Network ports"));
}

// Every text of the form is English and fits its control with the control's
// own font, the full text in the tooltip where the caption is shortened.
TEST_F(EnglishFitTest, FormControlsAreEnglishAndFit) {
    QWidget& form = *f.ui().Label5->parentWidget();
    std::string chinese;
    for (const FormText& t : FormTexts(form))
        if (HasChinese(t.text))
            chinese += "  " + t.name.toStdString() + " \"" + t.text.toStdString() + "\"\n";
    EXPECT_TRUE(chinese.empty()) << "not in English:\n" << chinese;
    const std::vector<Misfit> misfits = Misfits(form);
    EXPECT_TRUE(misfits.empty()) << "texts that do not fit:\n" << Describe(misfits);

    Ui::frmMain& ui = f.ui();
    EXPECT_EQ(ui.Command12->text(), QStringLiteral("Read all"));
    EXPECT_EQ(ui.cmdOpenPort->text(), QStringLiteral("Open"));
    EXPECT_EQ(ui.Frame7->title(), QStringLiteral("Baud rate"));
    // The same Chinese word is the port's button and an input switched off.
    EXPECT_EQ(ui.cmdClosePort->text(), QStringLiteral("Close"));
    EXPECT_EQ(ui.CV_EN->itemText(0), QStringLiteral("Off"));
    EXPECT_EQ(ui.Sensor_EN->itemText(0), QStringLiteral("Off"));
    // Codes, units and numbers stay as they are.
    EXPECT_EQ(ui.usart_PS->itemText(2), QStringLiteral("EVEN"));
    EXPECT_EQ(ui.Analog_type1->itemText(5), QStringLiteral("4~20mA"));
    EXPECT_EQ(ui.Command23->text(), QStringLiteral("CLR"));
    // A shortened caption's full text leads its tooltip, before the control's own one.
    EXPECT_EQ(ui.Command59->toolTip(), QStringLiteral("Restart module"));
    EXPECT_EQ(ui.Frame15->toolTip(), QStringLiteral("Station address"));
    EXPECT_TRUE(ui.Command13->toolTip().startsWith(
        QStringLiteral("Reset communication settings\nSent within 2 seconds")))
        << ui.Command13->toolTip().toStdString();
    // A caption that fits whole gets none.
    EXPECT_EQ(ui.Command50->toolTip(), QString());
    EXPECT_TRUE(ui.txtMonitor->toPlainText().startsWith(
        QStringLiteral("This program does not support 43000 baud\n")))
        << ui.txtMonitor->toPlainText().toStdString();
}

// The form under the Chinese choice, on an English desktop: its own texts,
// character for character.
class ChineseFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const UiLanguage language = ChooseLanguage({QStringLiteral("en-US"), QStringLiteral("en")},
                                                   LanguageChoice::Chinese, LanguageChoice::Auto);
        ASSERT_EQ(language, UiLanguage::Chinese);
        const QList<QTranslator*> before = qApp->findChildren<QTranslator*>();
        InstallTranslations(*qApp, language, QtTexts::FollowLanguage);
        for (QTranslator* t : qApp->findChildren<QTranslator*>())
            if (!before.contains(t))
                installed.push_back(t);
        f.Load({3});
    }
    void TearDown() override {
        f.window.reset();
        qDeleteAll(installed);
    }
    std::vector<QTranslator*> installed;
    WindowFixture f;
};

TEST_F(ChineseFormTest, CaptionsStayChinese) {
    Ui::frmMain& ui = f.ui();
    const struct {
        QString shown;
        const char* text;
    } rows[] = {
        {ui.Frame1->title(), "通迅口"},
        {ui.cmdOpenPort->text(), "打开"},
        {ui.cmdClosePort->text(), "关闭"},
        {ui.Command13->text(), "复位通信参数"},
        {ui.Command12->text(), "读取所有"},
        {ui.Command16->text(), "读取CH12"},
        {ui.Frame14->title(), "实时AD值（16Bit)协议1"},
        {ui.Frame4->title(), "模拟量输入类型设置"},
        {ui.CV_EN->itemText(0), "关闭"},
        {ui.CV_EN->currentText(), "请选择"},
        {ui.Combt->toolTip(), "PC不支持43000波特率"},
        {ui.Label5->text(), "VELQ 调试软件"},
        {ui.txtMonitor->toPlainText().section('\n', 0, 1),
         "本软件不支持43000波特率\n电流电压软件切换"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.shown, QString::fromUtf8(row.text));
    // No tooltip is added to a caption shown whole.
    EXPECT_EQ(ui.Command59->toolTip(), QString());
    EXPECT_EQ(ui.Command13->toolTip(),
              QString::fromUtf8(
                  "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1"));
    // The Chinese captions fit too, the one the form itself lays out wider
    // than its frame aside (it runs to the frame's right edge, as it always has).
    std::vector<Misfit> misfits = Misfits(*ui.Label5->parentWidget());
    std::erase_if(misfits, [](const Misfit& m) { return m.name == QLatin1String("Frame19"); });
    EXPECT_TRUE(misfits.empty()) << "texts that do not fit:\n" << Describe(misfits);
}

}  // namespace
}  // namespace velq
