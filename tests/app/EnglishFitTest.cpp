// The window in English (translations/velq_en.ts), at each scale the screen
// tests run at: every translated text of the menu bar, its dialogs, the
// form's controls and the windows the menu opens is there and fits its
// control; under the Chinese choice the form keeps its own texts.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QToolButton>
#include <QTranslator>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/BusScanWindow.h"
#include "app/ChannelReads.h"
#include "app/ListenWindow.h"
#include "app/MainMenu.h"
#include "app/Module1.h"
#include "app/NetworkPortsDialog.h"
#include "app/RecordingControl.h"
#include "app/ScreenFit.h"
#include "app/StatisticsWindow.h"
#include "app/StatusFeed.h"
#include "app/TrendWindow.h"
#include "device/NumberText.h"
#include "device/RawValues.h"
#include "device/RegisterMap.h"
#include "i18n/Language.h"
#include "modbus/FrameCodec.h"
#include "modbus/LineStatistics.h"
#include "sim/SimBus.h"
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
// the label in, less a pixel of air at either side, without which the
// caption touches the button's frame.
int CaptionRoom(const QPushButton& button) {
    QStyleOptionButton opt;
    opt.initFrom(&button);
    opt.text = button.text();
    if (button.isDefault())
        opt.features |= QStyleOptionButton::DefaultButton;
    if (button.isFlat())
        opt.features |= QStyleOptionButton::Flat;
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &opt, &button).width() - 2;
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

// The fonts the program draws the form in (宋体 stands for a Noto CJK face),
// for as long as a test runs.
struct ProgramFonts {
    ProgramFonts() { InstallFontSubstitutes(); }
    ~ProgramFonts() {
        for (const char* song : {"宋体", "SimSun"})
            QFont::removeSubstitutions(QString::fromUtf8(song));
    }
};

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
    ProgramFonts fonts;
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

// A value field and every text the window's code can put into it.
struct ValueField {
    QWidget* field = nullptr;
    std::vector<QString> texts;
};

template <class Text>
std::vector<QString> OverWords(std::int32_t from, std::int32_t to, Text text) {
    std::vector<QString> out;
    for (std::int32_t v = from; v <= to; ++v)
        out.push_back(text(v));
    return out;
}

// The value fields of the form, each with the texts its producer gives for
// every register value it can read, in the language installed now.
std::vector<ValueField> ValueFields(Ui::frmMain& ui, QLabel& outcome) {
    const auto channel = [](std::int32_t v) {
        // The channel fields' own mark, as ReadingsView shows it.
        if (v == kErrorMark)
            return QCoreApplication::translate("ReadingsView", "错误");
        return QString::fromStdString(ChannelValueText(static_cast<std::int16_t>(v)));
    };
    const auto tenths = [](std::int32_t v) { return QString::fromStdString(TenthsText(v)); };
    const auto whole = [](std::int32_t v) { return QString::fromStdString(WholeText(v)); };
    const auto word = [](std::int32_t v) {
        return QString::fromStdString(UnsignedText(static_cast<std::uint16_t>(v)));
    };
    std::vector<QString> channelTexts = OverWords(-32768, 32767, channel);
    std::vector<ValueField> out;
    for (const ChannelValueRead& read : kChannelValueReads)
        out.push_back({ui.*read.box, channelTexts});
    out.push_back({ui.NtcTemp, channelTexts});
    out.push_back({ui.Conversion_H, OverWords(-32768, 32767, tenths)});
    out.push_back({ui.Conversion_L, OverWords(-32768, 32767, tenths)});
    out.push_back({ui.just1, OverWords(-32768, 32767, whole)});
    out.push_back({ui.fhGPRSaddr, OverWords(0, 65535, word)});
    out.push_back({ui.random_ID, OverWords(0, 65535, word)});
    out.push_back({ui.CH_data16Bit, OverWords(0, 65535, word)});
    out.push_back({ui.CH_data16BitX2, OverWords(0, 65535, word)});
    out.push_back({ui.CH_data16BitKestra, OverWords(-32768, 32767, whole)});
    // The converted value or wiring mark of every raw value in every layout and input type.
    ValueField mav{ui.MAV, {}};
    for (const RawLayout layout : {RawLayout::Protocol1, RawLayout::Protocol2, RawLayout::Kestra})
        for (int type = 0; type < static_cast<int>(kAnalogTypeEntries.size()); ++type)
            for (std::int32_t w = 0; w <= 65535; ++w)
                mav.texts.push_back(QString::fromStdString(
                    ConvertRaw(layout, RawValueOfWord(layout, static_cast<std::uint16_t>(w)), type)
                        .text));
    out.push_back(std::move(mav));

    // The last outcome in the status bar: every request the form sends, each
    // way it can end.
    std::vector<ModbusRequest> requests;
    for (const std::uint16_t single :
         {reg::StationAddress, reg::BaudRate, reg::Temperature, reg::RandomId, reg::StopBits,
          reg::Parity, reg::Reboot, reg::SensorType, reg::ResetComm})
        requests.push_back({1, fn::ReadHolding, single, 1, {}});
    for (const std::uint16_t block :
         {reg::RawValue, reg::ChannelValue, reg::UpperLimit, reg::LowerLimit, reg::AnalogType,
          reg::Calibration, reg::RawValueKestra, reg::InputEnable}) {
        requests.push_back({1, fn::ReadHolding, block, kChannelCount, {}});
        for (int ch = 0; ch < kChannelCount; ++ch)
            requests.push_back({1, fn::ReadHolding, static_cast<std::uint16_t>(block + ch), 1, {}});
    }
    ValueField status{&outcome, {}};
    for (ModbusRequest request : requests) {
        for (const std::uint8_t function : {fn::ReadHolding, fn::ReadInput, fn::WriteSingle}) {
            request.function = function;
            status.texts.push_back(StatusFeed::Accepted(request, {1, function, 0, 0}));
            for (int code = 1; code <= 0x0C; ++code)
                status.texts.push_back(
                    StatusFeed::Accepted(request, {1, static_cast<std::uint8_t>(function | 0x80),
                                                   static_cast<std::uint8_t>(code), 0, 0}));
        }
    }
    for (const ReplyFault fault : {ReplyFault::Crc, ReplyFault::Station, ReplyFault::Function,
                                   ReplyFault::Length, ReplyFault::Register})
        status.texts.push_back(StatusFeed::Rejected(fault));
    for (const OutcomeKind kind :
         {OutcomeKind::NoAnswer, OutcomeKind::Unfinished, OutcomeKind::SendFailed}) {
        Outcome o;
        o.kind = kind;
        o.request = requests.front();
        status.texts.push_back(StatusFeed::Text(o));
    }
    out.push_back(std::move(status));
    return out;
}

// The room a value field gives its text: a line edit's, or a label's contents.
int ValueRoom(const QWidget& field) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(&field))
        return TextRoom(*edit);
    return field.contentsRect().width();
}

// For each field, its producer's texts that do not fit. The texts are
// grouped by their shape (every digit alike) and each shape is measured with
// the font's widest digit in every place, so the widest value a field can
// hold is measured without drawing all of them.
std::vector<Misfit> ValueMisfits(const std::vector<ValueField>& fields) {
    std::vector<Misfit> out;
    for (const ValueField& f : fields) {
        const QFontMetrics fm(f.field->font());
        QChar widest = QLatin1Char('0');
        for (char d = '1'; d <= '9'; ++d)
            if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest))
                widest = QLatin1Char(d);
        std::map<QString, QString> shapes;  // shape -> the first text of that shape
        for (const QString& text : f.texts) {
            QString shape = text;
            for (QChar& ch : shape)
                if (ch.isDigit())
                    ch = widest;
            shapes.emplace(shape, text);
        }
        const int room = ValueRoom(*f.field);
        int needs = 0;
        QString worst;
        for (const auto& [shape, text] : shapes) {
            const int width = fm.horizontalAdvance(shape);
            if (width > room && width > needs) {
                needs = width;
                worst = text == shape ? text : text + QStringLiteral(" (as ") + shape + ')';
            }
        }
        if (needs > 0)
            out.push_back({f.field->objectName(), worst, needs, room});
    }
    return out;
}

// The values the form's fields receive fit them: channel values and their
// error mark, the temperature, limits, calibration, station address and ID,
// the raw values and MAV's voltages, currents and wiring marks, and the last
// outcome in the status bar with the port open.
TEST_F(EnglishFitTest, ValuesInTheFieldsAreEnglishAndFit) {
    ASSERT_TRUE(f.OpenPort(3));
    QCoreApplication::processEvents();
    auto* outcome = f.window->findChild<QLabel*>(QStringLiteral("StatusOutcome"));
    ASSERT_NE(outcome, nullptr);
    Ui::frmMain& ui = f.ui();
    // The window itself shows the English mark: 读取所有 answered with the error mark on every
    // channel.
    f.serial.onWrite = [&](int port, const Bytes& written) {
        if (written.size() < 2 || written[1] != fn::ReadHolding)
            return;
        Bytes reply{written[0], fn::ReadHolding, 2 * kChannelCount};
        for (int k = 0; k < kChannelCount; ++k)
            reply.insert(reply.end(), {0xF8, 0x00});
        f.PeerSends(port, WithCRC(reply), 5);
    };
    ui.Command12->click();
    f.Advance(500);
    QCoreApplication::processEvents();
    f.serial.onWrite = nullptr;
    for (const ChannelValueRead& read : kChannelValueReads)
        EXPECT_EQ((ui.*read.box)->text().toStdString(), "Error")
            << (ui.*read.box)->objectName().toStdString();
    const std::vector<ValueField> fields = ValueFields(ui, *outcome);
    // The marks are the English ones.
    EXPECT_EQ(fields.front().texts[kErrorMark + 32768], "Error");
    const std::vector<QString>& mav = fields[fields.size() - 2].texts;
    for (const char* mark : {"open circuit", "short circuit", "over range"})
        EXPECT_NE(std::find(mav.begin(), mav.end(), QString::fromUtf8(mark)), mav.end()) << mark;
    const std::vector<Misfit> misfits = ValueMisfits(fields);
    EXPECT_TRUE(misfits.empty()) << "values that do not fit:\n" << Describe(misfits);
    // The monitor's lines wrap at its width: a long one takes a second line, never a clipped end.
    EXPECT_NE(ui.txtMonitor->lineWrapMode(), QPlainTextEdit::NoWrap);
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
    ProgramFonts fonts;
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

// The same values in Chinese fit the same fields.
TEST_F(ChineseFormTest, ValuesInTheFieldsFit) {
    ASSERT_TRUE(f.OpenPort(3));
    QCoreApplication::processEvents();
    auto* outcome = f.window->findChild<QLabel*>(QStringLiteral("StatusOutcome"));
    ASSERT_NE(outcome, nullptr);
    const std::vector<ValueField> fields = ValueFields(f.ui(), *outcome);
    EXPECT_EQ(fields.front().texts[kErrorMark + 32768], QString::fromUtf8("错误"));
    const std::vector<Misfit> misfits = ValueMisfits(fields);
    EXPECT_TRUE(misfits.empty()) << "values that do not fit:\n" << Describe(misfits);
}

// The texts of a table's column headers that do not fit their columns.
std::vector<Misfit> HeaderMisfits(const QTableWidget& table) {
    std::vector<Misfit> out;
    const QHeaderView& header = *table.horizontalHeader();
    const QFontMetrics fm(header.font());
    const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
    for (int c = 0; c < table.columnCount(); ++c) {
        const QString text = table.horizontalHeaderItem(c)->text();
        const int needs = fm.horizontalAdvance(text) + 2 * margin;
        if (needs > header.sectionSize(c))
            out.push_back({table.objectName() + QStringLiteral(" column %1").arg(c), text, needs,
                           header.sectionSize(c)});
    }
    return out;
}

// A window of its own in English: its title, every text of its controls and
// its table's headers are English, each fits its control, and the window is
// on the screen.
void ExpectEnglishAndFitting(QWidget& window) {
    const std::string name = window.objectName().toStdString();
    EXPECT_FALSE(HasChinese(window.windowTitle()))
        << name << ": " << window.windowTitle().toStdString();
    std::string chinese;
    for (const FormText& t : FormTexts(window))
        if (HasChinese(t.text))
            chinese += "  " + t.name.toStdString() + " \"" + t.text.toStdString() + "\"\n";
    std::vector<Misfit> misfits = Misfits(window);
    for (const QTableWidget* table : window.findChildren<QTableWidget*>()) {
        for (int c = 0; c < table->columnCount(); ++c)
            if (HasChinese(table->horizontalHeaderItem(c)->text()))
                chinese += "  " + table->objectName().toStdString() + " \"" +
                           table->horizontalHeaderItem(c)->text().toStdString() + "\"\n";
        for (const Misfit& m : HeaderMisfits(*table))
            misfits.push_back(m);
    }
    EXPECT_TRUE(chinese.empty()) << name << ": not in English:\n" << chinese;
    EXPECT_TRUE(misfits.empty()) << name << ": texts that do not fit:\n" << Describe(misfits);
    // No two buttons share an Alt key in English either.
    std::map<QString, QString> keys;
    for (const QPushButton* b : window.findChildren<QPushButton*>()) {
        const QString key = QKeySequence::mnemonic(b->text()).toString();
        if (!b->isVisibleTo(&window) || key.isEmpty())
            continue;
        const auto [at, fresh] = keys.emplace(key, b->text());
        EXPECT_TRUE(fresh) << name << ": " << key.toStdString() << " for \""
                           << at->second.toStdString() << "\" and \"" << b->text().toStdString()
                           << "\"";
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << name << " " << window.frameGeometry().width() << "x" << window.frameGeometry().height()
        << " on " << screen.width() << "x" << screen.height();
}

void Settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// 扫描总线 over stations 1, 5 and 17 with a second module at 5: the window,
// its running and finished state, and its table; the CSV keeps its Chinese.
TEST_F(EnglishFitTest, BusScanWindowIsEnglishAndFits) {
    sim::SimBus bus{sim::ModuleConfig{}, sim::FaultOptions{}, {1, 5, 17}, {5}};
    f.serial.onWrite = [&](int port, const Bytes& written) {
        std::vector<Bytes> replies;
        for (auto& a : bus.Handle(written, {9600, false}, f.time.TickCount() + 100000))
            if (a.outcome.reply)
                replies.push_back(*a.outcome.reply);
        if (!replies.empty())
            f.PeerSends(port, sim::Overlap(replies), 5);
    };
    ASSERT_TRUE(f.OpenPort(3));
    f.window->Menu().BusScanAction()->trigger();
    BusScanWindow* w = f.window->Menu().BusScanner();
    ASSERT_NE(w, nullptr);
    w->LastStation().setValue(20);
    w->StartButton().click();
    Settle();
    EXPECT_TRUE(w->Status().text().startsWith(QStringLiteral("Scanning stations 1 to 20")))
        << w->Status().text().toStdString();
    ExpectEnglishAndFitting(*w);
    for (int i = 0; i < 100000 && w->Scan().Running(); ++i)
        f.Advance(1);
    Settle();
    EXPECT_EQ(w->Status().text().toStdString(), "Scan done: 2 stations answered, data clashes: 1");
    EXPECT_TRUE(f.MonitorLines().join('\n').contains(
        QStringLiteral("Scan bus (stations 1 to 20): Scan done: 2 stations answered")));
    ASSERT_EQ(w->Table().rowCount(), 3);
    EXPECT_EQ(w->Table().item(1, 1)->text().toStdString(),
              "Data clash (duplicate station address?)");
    ExpectEnglishAndFitting(*w);
    // A single station's count takes the singular.
    EXPECT_EQ(BusScanWindow::SummaryText({ScanSummary::End::Cancelled, 3, 1, 0}).toStdString(),
              "Cancelled: 1 station answered");

    const QStringList csv = w->Csv().split('\n');
    EXPECT_EQ(csv.value(0).toStdString(), "站地址,随机ID,温度 (°C),波特率,停止位,校验");
    EXPECT_EQ(csv.value(2).toStdString(), "5,数据冲突 (可能有重复站号),,,,");
    f.serial.onWrite = nullptr;
}

// 通信统计 with two stations that never answer: the headers, the total
// row, the hint and 清零.
TEST_F(EnglishFitTest, StatisticsWindowIsEnglishAndFits) {
    LineStatistics& stats = f.window->session().Statistics();
    for (int i = 0; i < 12; ++i)
        stats.Add({static_cast<std::uint8_t>(1 + i % 2), RequestOutcome::Kind::NoAnswer,
                   ReplyFault::None, 0, std::nullopt});
    f.window->Menu().StatisticsAction()->trigger();
    StatisticsWindow* w = f.window->Menu().StatisticsView();
    ASSERT_NE(w, nullptr);
    Settle();
    EXPECT_EQ(w->Table()->item(2, 0)->text().toStdString(), "Total");
    EXPECT_EQ(w->HintsLabel()->text().toStdString(),
              "No answer at all: check the baud rate, parity, station address and the A/B wiring");
    // The hint wraps within its label rather than widening the window.
    EXPECT_GE(w->HintsLabel()->height(), w->HintsLabel()->heightForWidth(w->HintsLabel()->width()));
    ExpectEnglishAndFitting(*w);
}

// 趋势图: the bar over the chart (its span list, buttons and hint) and the axes.
TEST_F(EnglishFitTest, TrendWindowIsEnglishAndFits) {
    f.window->Menu().TrendAction()->trigger();
    TrendWindow* w = f.window->Menu().Trend();
    ASSERT_NE(w, nullptr);
    Settle();
    ExpectEnglishAndFitting(*w);
    QStringList axes;
    for (const QAbstractAxis* axis : w->Chart().axes())
        axes << axis->titleText();
    EXPECT_EQ(axes.join(", ").toStdString(), "Time, Value");
}

// 网络端口 with an address refused and one listed twice: the reasons wrap in
// their label.
TEST_F(EnglishFitTest, NetworkPortsDialogIsEnglishAndFits) {
    NetworkPortsDialog dialog({}, f.window.get());
    KeepOnScreen(dialog);
    dialog.show();
    Settle();
    ExpectEnglishAndFitting(dialog);
    // The reason after "Invalid address: " is the address parser's own.
    dialog.Address().setText(QStringLiteral("10.0.0.5:99999"));
    dialog.AddButton().click();
    EXPECT_TRUE(dialog.Problem().text().startsWith(QStringLiteral("Invalid address: ")))
        << dialog.Problem().text().toStdString();
    dialog.Address().setText(QStringLiteral("10.0.0.5:4001"));
    dialog.AddButton().click();
    dialog.AddButton().click();
    Settle();
    EXPECT_EQ(dialog.Problem().text().toStdString(), "Already in the list: TCP 10.0.0.5:4001");
    EXPECT_GE(dialog.Problem().height(), dialog.Problem().heightForWidth(dialog.Problem().width()));
    ExpectEnglishAndFitting(dialog);
}

// 记录数据: the rotation asked for, the lines the monitor gets and the
// status bar's text while it records.
TEST_F(EnglishFitTest, RecordingIsEnglishAndItsDialogFits) {
    f.saveFileAnswer = f.dir.filePath(QStringLiteral("data.csv"));
    bool asked = false;
    f.onDialog = [&](QDialog& dialog) {
        asked = true;
        // The input dialog's own controls have no names: they get them here,
        // for the failures to say which.
        for (QWidget* w : dialog.findChildren<QWidget*>())
            if (w->objectName().isEmpty())
                w->setObjectName(QStringLiteral("RecordRotation/") + w->metaObject()->className());
        dialog.show();
        Settle();
        ExpectEnglishAndFitting(dialog);
        auto* list = dialog.findChild<QComboBox*>();
        EXPECT_EQ(list ? list->itemText(1).toStdString() : "", "Hour (NAME-YYYYMMDD-HH.csv)");
        dialog.hide();
        return int(QDialog::Accepted);
    };
    f.window->Menu().RecordAction()->trigger();
    ASSERT_TRUE(asked);
    ASSERT_TRUE(f.window->Menu().Recording().Recorder().Recording());
    const auto* status = f.window->findChild<QLabel*>(QStringLiteral("StatusActivity_recording"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), "Recording: data-20261231.csv (0 lines)");
    Settle();
    const int needs = QFontMetrics(status->font()).horizontalAdvance(status->text());
    EXPECT_GE(status->contentsRect().width(), needs) << "StatusActivity_recording needs " << needs;
    f.window->Menu().RecordAction()->trigger();
    EXPECT_TRUE(
        f.MonitorLines().join('\n').contains(QStringLiteral("Recording data started: ") +
                                             f.dir.filePath(QStringLiteral("data-20261231.csv"))));
    EXPECT_TRUE(
        f.MonitorLines().join('\n').contains(QStringLiteral("Recording data stopped: 0 lines")));
}

// 监听总线 over another master's traffic: its bar, the counts, the rows'
// headers and 通信统计's table and hints within it; the CSV keeps its Chinese.
TEST_F(EnglishFitTest, ListenWindowIsEnglishAndFits) {
    f.window->Menu().ListenAction()->trigger();
    ListenWindow* w = f.window->Menu().Listener();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->Listening());
    for (std::uint32_t i = 0, t = 10; i < 12; ++i, t += 300)
        f.PeerSends(3, WithCRC(RequestBytes({9, 0x03, 0x28, 1, {}})), t);
    f.Advance(5000);
    Settle();
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral("Listen to bus - ")))
        << w->windowTitle().toStdString();
    const auto* state = w->findChild<QLabel*>(QStringLiteral("ListenState"));
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->text().startsWith(QStringLiteral("Listening, not sending: ")));
    const auto* counts = w->findChild<QLabel*>(QStringLiteral("ListenCounts"));
    ASSERT_NE(counts, nullptr);
    EXPECT_TRUE(counts->text().startsWith(QStringLiteral("Replies 0 (exceptions 0), no reply 12")))
        << counts->text().toStdString();
    w->findChild<QSpinBox*>(QStringLiteral("ListenStation"))->setValue(9);
    EXPECT_EQ(w->StatisticsView()->HintsLabel()->text().toStdString(),
              "No answer at all: check the baud rate, parity, station address and the A/B wiring");
    ExpectEnglishAndFitting(*w);
    const QString csv = f.dir.filePath(QStringLiteral("heard.csv"));
    ASSERT_TRUE(w->SaveCsv(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readLine()).trimmed().toStdString(),
              "时间,站,类型,请求,应答,应答时间(ms)");
}

}  // namespace
}  // namespace velq
