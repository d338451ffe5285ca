/*
 * Pins down how the main window looks when WindowFixture has just loaded it. A table of expected
 * rows is matched against the live widgets by object name, and TextOf turns each widget's content
 * into one string so that a single loop can compare them all. Further tests cover what the table
 * cannot hold: the fixed window size, centred texts, caption colours and the starting state of the
 * lists. A last test builds the same controls without the window, to show that setupUi followed by
 * ApplyFormDefaults gives the same defaults.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include "app/FormDefaults.h"
#include "app/StatusBar.h"
#include "tests/support/WindowFixture.h"
#include "ui_frmMain.h"

namespace velq {
namespace {

// One control of the main window as laid out: place and size in twips
// relative to its container, its text (a frame's caption, a list's entries
// joined by '|'), tooltip, font size in points, and whether it shows.
struct Row {
    // The object name handed to findChild, so a control renamed in the form has to be renamed here
    // too.
    const char* name;
    // Compared with the meta object's class name, so it must be the exact class: a subclass with
    // its own Q_OBJECT would not match.
    const char* cls;
    // Object name of the direct parent, not of some outer container. "frmMain" stands here for the
    // client area, which carries that name.
    const char* parent;
    // There are 15 twips to a pixel here. Frame1 at 240, 840 with size 3810 x 1095 is therefore
    // expected at pixel 16, 56 with size 254 x 73.
    int x, y, w, h;
    // UTF-8 text in the form TextOf returns. For a list it pins both the entries and their order,
    // not the current selection.
    const char* text;
    // An empty string is checked as well: it demands that the control has no tooltip.
    const char* tip;
    // Fractional because the form uses sizes such as 10.5 and 27.75, which an integer point size
    // could not hold.
    double pt;
    // The effective state, which depends on the containers too: a control inside a hidden frame,
    // such as Command45 in Frame13, is listed as hidden.
    bool visible;
};

// Shared by Combt and bt, so the PC's list and the module's list must offer the same twelve rates
// in the same order.
constexpr const char* kBauds = "300|600|1200|2400|4800|9600|19200|38400|43000|56000|57600|115200";
// The same hint is expected on all three 16-bit AD fields, CH_data16Bit, CH_data16BitX2 and
// CH_data16BitKestra.
constexpr const char* kAdTip = "读取前先选择通道和读取输取输入类型，否则显示的值将会不对";
// The span of a signed 16-bit number counted in tenths: -32768 gives -3276.8 and 32767 gives
// +3276.7.
constexpr const char* kConvTip = "-3276.8~+3276.7";
// One-letter names for shown and hidden, which keep the rows of the table short.
constexpr bool V = true;
constexpr bool H = false;

// clang-format off
const Row kLayout[] = {
    {"Label5", "QLabel", "frmMain", 225, 120, 9600, 615, "VELQ 调试软件", "", 27.75, V},
    {"Frame1", "QGroupBox", "frmMain", 240, 840, 3810, 1095, "通迅口", "", 9, V},
    {"ComboPort", "QComboBox", "Frame1", 120, 240, 975, 300, "COM3|COM12", "通信端口", 9, V},
    {"Combt", "QComboBox", "Frame1", 1200, 240, 1215, 330, kBauds, "PC不支持43000波特率", 10.5, V},
    {"StopBit", "QComboBox", "Frame1", 2520, 240, 1215, 330, "1|2", "PC端停止位不支持1.5位停止位", 10.5, V},
    {"cmdClosePort", "QPushButton", "Frame1", 480, 600, 555, 345, "关闭", "", 9, V},
    {"cmdOpenPort", "QPushButton", "Frame1", 1440, 585, 585, 345, "打开", "", 9, V},
    {"Parity", "QComboBox", "Frame1", 2520, 600, 1215, 330, "None|Odd|Even", "校验", 10.5, V},
    {"Command1", "QPushButton", "Frame1", 4200, 225, 1335, 735, "自动查找", "请先关闭串口", 9, H},
    {"Frame15", "QGroupBox", "frmMain", 4200, 1080, 975, 810, "站地址", "", 10.5, V},
    {"Slaveaddr", "QLineEdit", "Frame15", 105, 315, 735, 375, "0", "需要配置的设备的站地址，广播请用0", 10.5, V},
    {"Frame10", "QGroupBox", "frmMain", 5280, 1080, 1575, 810, "通道选择", "", 10.5, V},
    {"CHx", "QComboBox", "Frame10", 120, 360, 1215, 330,
     "CH1|CH2|CH3|CH4|CH5|CH6|CH7|CH8|CH9|CH10|CH11|CH12", "先选择后操作", 10.5, V},
    {"Command13", "QPushButton", "frmMain", 7080, 1080, 1335, 495, "复位通信参数",
     "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1", 9, V},
    {"Command59", "QPushButton", "frmMain", 8520, 1080, 1335, 615, "重启模块", "", 14.25, V},
    {"Frame3", "QGroupBox", "frmMain", 240, 2025, 2895, 6300, "实时物理量", "", 10.5, V},
    {"CH1", "QLineEdit", "Frame3", 120, 315, 975, 375, "", "", 10.5, V},
    {"Command8", "QPushButton", "Frame3", 1215, 315, 1335, 375, "读取CH1", "", 10.5, V},
    {"CH2", "QLineEdit", "Frame3", 105, 765, 975, 375, "", "", 10.5, V},
    {"Command9", "QPushButton", "Frame3", 1215, 765, 1335, 375, "读取CH2", "", 10.5, V},
    {"CH3", "QLineEdit", "Frame3", 105, 1215, 975, 375, "", "", 10.5, V},
    {"Command10", "QPushButton", "Frame3", 1215, 1215, 1335, 375, "读取CH3", "", 10.5, V},
    {"CH4", "QLineEdit", "Frame3", 105, 1665, 975, 375, "", "", 10.5, V},
    {"Command11", "QPushButton", "Frame3", 1215, 1680, 1335, 375, "读取CH4", "", 10.5, V},
    {"CH5", "QLineEdit", "Frame3", 105, 2115, 975, 375, "", "", 10.5, V},
    {"Command31", "QPushButton", "Frame3", 1200, 2115, 1335, 375, "读取CH5", "", 10.5, V},
    {"CH6", "QLineEdit", "Frame3", 90, 2565, 975, 375, "", "", 10.5, V},
    {"Command30", "QPushButton", "Frame3", 1200, 2565, 1335, 375, "读取CH6", "", 10.5, V},
    {"CH7", "QLineEdit", "Frame3", 90, 3015, 975, 375, "", "", 10.5, V},
    {"Command29", "QPushButton", "Frame3", 1200, 3015, 1335, 375, "读取CH7", "", 10.5, V},
    {"CH8", "QLineEdit", "Frame3", 90, 3465, 975, 375, "", "", 10.5, V},
    {"Command28", "QPushButton", "Frame3", 1200, 3480, 1335, 375, "读取CH8", "", 10.5, V},
    {"CH9", "QLineEdit", "Frame3", 120, 3960, 975, 375, "", "", 10.5, V},
    {"Command19", "QPushButton", "Frame3", 1230, 3960, 1335, 375, "读取CH9", "", 10.5, V},
    {"CH10", "QLineEdit", "Frame3", 120, 4410, 975, 375, "", "", 10.5, V},
    {"Command18", "QPushButton", "Frame3", 1230, 4410, 1335, 375, "读取CH10", "", 10.5, V},
    {"CH11", "QLineEdit", "Frame3", 120, 4860, 975, 375, "", "", 10.5, V},
    {"Command17", "QPushButton", "Frame3", 1230, 4860, 1335, 375, "读取CH11", "", 10.5, V},
    {"CH12", "QLineEdit", "Frame3", 120, 5310, 975, 375, "", "", 10.5, V},
    {"Command16", "QPushButton", "Frame3", 1230, 5325, 1335, 375, "读取CH12", "", 10.5, V},
    {"Command12", "QPushButton", "Frame3", 600, 5760, 1665, 375, "读取所有", "", 10.5, V},
    {"Frame2", "QGroupBox", "frmMain", 3360, 2025, 3375, 900, "满量程校准", "(-12.8-12.7)", 10.5, V},
    {"Command3", "QPushButton", "Frame2", 120, 360, 855, 375, "设置", "", 10.5, V},
    {"just1", "QLineEdit", "Frame2", 1080, 360, 1215, 375, "0", "设置范围为(-12.8~12.7)", 10.5, V},
    {"Command2", "QPushButton", "Frame2", 2400, 360, 855, 375, "读取", "", 10.5, V},
    {"Frame14", "QGroupBox", "frmMain", 6960, 2040, 2895, 810, "实时AD值（16Bit)协议1", "", 10.5, V},
    {"CH_data16Bit", "QLineEdit", "Frame14", 105, 315, 1695, 375, "", kAdTip, 10.5, V},
    {"Command47", "QPushButton", "Frame14", 1920, 315, 855, 375, "读取", "", 10.5, V},
    {"Frame4", "QGroupBox", "frmMain", 3360, 3000, 3375, 825, "模拟量输入类型设置", "", 10.5, V},
    {"Command14", "QPushButton", "Frame4", 2160, 0, 1095, 285, "set all CH", "", 9, V},
    {"Command41", "QPushButton", "Frame4", 120, 375, 855, 375, "设置", "", 10.5, V},
    {"Analog_type1", "QComboBox", "Frame4", 1080, 375, 1215, 330,
     "0~5V|1~5V|0~10V|2~10V|0~20mA|4~20mA", "", 10.5, V},
    {"Command40", "QPushButton", "Frame4", 2400, 375, 855, 375, "读取", "", 10.5, V},
    {"Frame17", "QGroupBox", "frmMain", 6960, 3000, 2895, 810, "实时AD值（16Bit)协议2", "", 10.5, V},
    {"CH_data16BitX2", "QLineEdit", "Frame17", 105, 315, 1695, 375, "", kAdTip, 10.5, V},
    {"Command46", "QPushButton", "Frame17", 1920, 315, 855, 375, "读取", "", 10.5, V},
    {"MAV", "QLabel", "frmMain", 6960, 3840, 3135, 495, "0", "", 21.75, V},
    {"Frame9", "QGroupBox", "frmMain", 3360, 3960, 3375, 1335, "物理量设置", "", 10.5, V},
    {"Command50", "QPushButton", "Frame9", 120, 360, 1095, 375, "上限设置", "", 10.5, V},
    {"Conversion_H", "QLineEdit", "Frame9", 1320, 360, 855, 375, "", kConvTip, 10.5, V},
    {"Command51", "QPushButton", "Frame9", 2280, 360, 975, 375, "上限读取", "", 10.5, V},
    {"Command48", "QPushButton", "Frame9", 120, 840, 1095, 375, "下限设置", "", 10.5, V},
    {"Conversion_L", "QLineEdit", "Frame9", 1320, 840, 855, 375, "", kConvTip, 10.5, V},
    {"Command49", "QPushButton", "Frame9", 2280, 840, 975, 375, "下限读取", "", 10.5, V},
    {"Frame19", "QGroupBox", "frmMain", 6960, 4440, 2895, 810, "实时AD值（16Bit)Kestra协议", "", 10.5, V},
    {"CH_data16BitKestra", "QLineEdit", "Frame19", 105, 315, 1695, 375, "", kAdTip, 10.5, V},
    {"Command52", "QPushButton", "Frame19", 1920, 315, 855, 375, "读取", "", 10.5, V},
    {"Frame12", "QGroupBox", "frmMain", 3360, 5400, 3375, 825, "模拟量输入使能", "", 10.5, V},
    {"Command15", "QPushButton", "Frame12", 2160, 0, 1095, 285, "set all CH", "", 9, V},
    {"Command42", "QPushButton", "Frame12", 120, 360, 855, 375, "设置", "", 10.5, V},
    {"CV_EN", "QComboBox", "Frame12", 1080, 375, 1215, 330, "关闭|低速|快速", "", 10.5, V},
    {"Command43", "QPushButton", "Frame12", 2400, 375, 855, 375, "读取", "", 10.5, V},
    {"Frame23", "QGroupBox", "frmMain", 6960, 5400, 2895, 795, "校验", "", 10.5, V},
    {"Command60", "QPushButton", "Frame23", 120, 240, 735, 375, "设置", "", 10.5, V},
    {"usart_PS", "QComboBox", "Frame23", 960, 240, 975, 330, "NONE|ODD|EVEN", "", 10.5, V},
    {"Command57", "QPushButton", "Frame23", 2040, 240, 735, 375, "读取", "", 10.5, V},
    {"Frame7", "QGroupBox", "frmMain", 3360, 6360, 3375, 855, "波特率", "", 10.5, V},
    {"Command6", "QPushButton", "Frame7", 120, 360, 735, 375, "设置", "", 10.5, V},
    {"bt", "QComboBox", "Frame7", 960, 360, 1455, 330, kBauds, "PC端不支持43000", 10.5, V},
    {"Command7", "QPushButton", "Frame7", 2520, 360, 735, 375, "读取", "", 10.5, V},
    {"Frame11", "QGroupBox", "frmMain", 6960, 6360, 2895, 810, "ID", "", 10.5, V},
    {"random_ID", "QLineEdit", "Frame11", 105, 315, 1695, 375, "", "随机ID，会重复", 10.5, V},
    {"Command58", "QPushButton", "Frame11", 1920, 315, 855, 375, "读取", "", 10.5, V},
    {"Frame24", "QGroupBox", "frmMain", 3360, 7440, 3375, 855, "停止位", "", 10.5, V},
    {"Command64", "QPushButton", "Frame24", 120, 360, 735, 375, "设置", "", 10.5, V},
    {"usart_stop", "QComboBox", "Frame24", 960, 360, 1455, 330, "1.0|1.5|2.0",
     "PC端不支持1.5，可使用2.0停止位测试", 10.5, V},
    {"Command65", "QPushButton", "Frame24", 2520, 360, 735, 375, "读取", "", 10.5, V},
    {"Frame5", "QGroupBox", "frmMain", 6960, 7440, 2910, 855, "站地址设置", "", 10.5, V},
    {"Command21", "QPushButton", "Frame5", 75, 360, 855, 375, "设置", "", 10.5, V},
    {"fhGPRSaddr", "QLineEdit", "Frame5", 1035, 360, 855, 375, "", "1~255", 10.5, V},
    {"Command20", "QPushButton", "Frame5", 1935, 360, 855, 375, "读取", "", 10.5, V},
    {"Command23", "QPushButton", "frmMain", 8730, 8280, 825, 330, "CLR", "", 14.25, V},
    {"txtMonitor", "QPlainTextEdit", "frmMain", 240, 8520, 9630, 1605,
     "本软件不支持43000波特率\n电流电压软件切换\n", "", 9, V},
    {"Frame13", "QGroupBox", "frmMain", 10680, 7440, 3375, 825, "传感器输入使能", "", 10.5, H},
    {"Command45", "QPushButton", "Frame13", 120, 375, 855, 375, "设置", "", 10.5, H},
    {"Sensor_EN", "QComboBox", "Frame13", 1080, 375, 1215, 330, "关闭|开启", "", 10.5, H},
    {"Command44", "QPushButton", "Frame13", 2400, 375, 855, 375, "读取", "", 10.5, H},
    {"Frame8", "QGroupBox", "frmMain", 10680, 8400, 2895, 855, "传感器输入类型", "", 10.5, H},
    {"Command26", "QPushButton", "Frame8", 120, 360, 735, 375, "设置", "", 10.5, H},
    {"Array_type", "QComboBox", "Frame8", 975, 360, 960, 330, "PT100|PT1000|K|J|R|S|T|E|B|N", "", 10.5, H},
    {"Command27", "QPushButton", "Frame8", 2040, 360, 735, 375, "读取", "", 10.5, H},
    {"Frame6", "QGroupBox", "frmMain", 10680, 9360, 3375, 735, "模块温度", "", 10.5, H},
    {"NtcTemp", "QLineEdit", "Frame6", 240, 240, 2055, 375, "", "", 10.5, H},
    {"Command25", "QPushButton", "Frame6", 2400, 240, 855, 375, "读取", "", 10.5, H},
};
// clang-format on

QString TextOf(QWidget& w) {
    // Each cast yields null unless the widget is of that class, and the classes tried here do not
    // derive from one another, so the order of the branches does not matter.
    if (auto* box = qobject_cast<QGroupBox*>(&w))
        return box->title();
    if (auto* b = qobject_cast<QPushButton*>(&w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(&w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(&w))
        return e->text();
    if (auto* t = qobject_cast<QPlainTextEdit*>(&w))
        return t->toPlainText();
    // Joins all entries instead of taking the current text, so a missing, extra or moved entry
    // changes the result: StopBit gives "1|2". A list without entries gives an empty string.
    if (auto* c = qobject_cast<QComboBox*>(&w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return items.join(QLatin1Char('|'));
    }
    // No row of the table expects this text, so a control of a class without a branch above fails
    // the comparison instead of passing unnoticed.
    return QStringLiteral("?");
}

// Builds a fresh window for each test, so what one test types or selects cannot reach the next.
class LayoutTest : public ::testing::Test {
  protected:
    // The two port numbers are what the ComboPort row expects to see as "COM3|COM12"; changing
    // them here means changing that row.
    void SetUp() override { f.Load({3, 12}); }
    WindowFixture f;
};

// Walks the table and compares each row with the live widget. Only the listed controls are
// checked, so a control added to the form needs a row of its own to be covered.
TEST_F(LayoutTest, EveryControlHasItsPlaceTextFontAndVisibility) {
    frmMain& window = *f.window;
    for (const Row& r : kLayout) {
        // Adds the control's name to each failure message, since the line number alone would be
        // the same for every row.
        SCOPED_TRACE(r.name);
        QWidget* w = window.findChild<QWidget*>(QString::fromLatin1(r.name));
        // An ASSERT, because the lines below dereference the pointer. A missing control thus ends
        // the whole test, and the rows after it are not looked at.
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), r.cls);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(r.parent));
        // Integer division, so a value that is not a multiple of 15 would lose its remainder. The
        // result is relative to the parent, as geometry() is.
        EXPECT_EQ(w->geometry(), QRect(r.x / 15, r.y / 15, r.w / 15, r.h / 15));
        // The form's own controls sit on the client area below the menu bar.
        if (QLatin1String(r.parent) == QLatin1String("frmMain")) {
            // The name alone would not tell which widget is meant, so the pointer is compared too:
            // a control placed directly on the window would be covered by or shifted against the
            // menu bar.
            EXPECT_EQ(w->parentWidget(), &window.ClientArea());
        }
        // The expected texts hold Chinese characters, so they are decoded as UTF-8; the Latin-1
        // conversion used for the object names would garble them.
        EXPECT_EQ(TextOf(*w), QString::fromUtf8(r.text));
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(r.tip));
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), r.pt);
        EXPECT_EQ(w->font().family(), QStringLiteral("宋体"));
        // isVisible() is true only when the widget and all its ancestors are shown, so the rows
        // marked V also require that loading leaves the window on screen.
        EXPECT_EQ(w->isVisible(), r.visible);
    }
}

// Checks the window from the outside in: three strips stacked without gaps, then the size limits,
// the title and the window buttons. The bar heights are measured instead of fixed, because they
// depend on the style and the font.
TEST_F(LayoutTest, WindowIsFixedWithCloseButtonOnly) {
    frmMain& window = *f.window;
    // 10020 x 10290 twips of client area between the menu bar and the
    // status bar, which add their own heights to the window's.
    const int menu = window.MenuBar().sizeHint().height();
    // Taken from the live status bar and used in the sums below, so the test holds whatever height
    // the style gives it.
    const int status = window.Status().height();
    // Without these two checks a bar of zero height would still satisfy the sums below.
    EXPECT_GT(menu, 0);
    EXPECT_GT(status, 0);
    // A native menu bar can be moved out of the window by the platform, and then it would take no
    // height here and the client area would start at 0.
    EXPECT_FALSE(window.MenuBar().isNativeMenuBar());
    EXPECT_EQ(window.MenuBar().geometry(), QRect(0, 0, 668, menu));
    // 10020 / 15 = 668 and 10290 / 15 = 686; the literals below are these same two numbers.
    EXPECT_EQ(window.ClientArea().size(), QSize(668, 686));
    // mapTo converts the client area's own origin into window coordinates, which proves that it
    // begins right under the menu bar.
    EXPECT_EQ(window.ClientArea().mapTo(&window, QPoint(0, 0)), QPoint(0, menu));
    // The status bar starts where the client area ends, at the menu's height plus 686, and spans
    // the full width.
    EXPECT_EQ(window.Status().geometry(), QRect(0, menu + 686, 668, status));
    EXPECT_EQ(window.size(), QSize(668, menu + 686 + status));
    // Equal limits leave the user no size to drag to, which is what makes the window fixed.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("VELQ 调试软件 https://www.velq.example"));
    const Qt::WindowFlags flags = window.windowFlags();
    // The bits are tested one by one, so other flags that the platform or Qt adds do not matter.
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(window.windowIcon().isNull());
    // The window's own font differs from the 9 and 10.5 points most controls are listed with, so a
    // control that lost its own size would inherit this one and fail its row.
    EXPECT_DOUBLE_EQ(window.font().pointSizeF(), 14.25);
    EXPECT_TRUE(f.ui().Label5->font().bold());
}

// Covers alignment and scroll bar policy, which the table has no column for.
TEST_F(LayoutTest, TextsThatAreShownCentred) {
    Ui::frmMain& u = f.ui();
    for (QLineEdit* e : {u.Slaveaddr, u.CH1, u.CH7, u.CH12, u.just1, u.Conversion_H, u.Conversion_L,
                         u.CH_data16Bit, u.CH_data16BitX2, u.CH_data16BitKestra, u.random_ID,
                         u.fhGPRSaddr, u.NtcTemp}) {
        SCOPED_TRACE(e->objectName().toStdString());
        // The mask drops the vertical bits, so only the horizontal placement is compared.
        EXPECT_EQ(e->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }
    EXPECT_EQ(u.Label5->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(u.MAV->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // With the bar present from the start, the text area keeps its width when the log grows past
    // the visible lines.
    EXPECT_EQ(u.txtMonitor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

// A palette set on a frame is inherited by its children in Qt, so a blue caption could easily
// colour the controls inside. The test checks blue frames, plain frames and the contents of blue
// frames separately.
TEST_F(LayoutTest, BlueCaptionsStayOnTheCaption) {
    Ui::frmMain& u = f.ui();
    const QColor blue(0, 0, 255);
    // WindowText is the role compared for labels and frame captions alike.
    for (QWidget* w :
         std::initializer_list<QWidget*>{u.Label5, u.Frame10, u.Frame2, u.Frame14, u.Frame4,
                                         u.Frame17, u.Frame9, u.Frame19, u.Frame12})
        EXPECT_EQ(w->palette().color(QPalette::WindowText), blue) << w->objectName().toStdString();
    // The other side of the check: these captions must not be blue, so colouring everything would
    // fail.
    for (QWidget* w :
         std::initializer_list<QWidget*>{u.Frame1, u.Frame15, u.Frame3, u.Frame23, u.Frame7,
                                         u.Frame11, u.Frame24, u.Frame5, u.MAV})
        EXPECT_NE(w->palette().color(QPalette::WindowText), blue) << w->objectName().toStdString();
    // What the blue frames hold keeps its own colours.
    for (QWidget* w : std::initializer_list<QWidget*>{u.CHx, u.just1, u.Command41, u.CV_EN})
        for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText})
            EXPECT_NE(w->palette().color(role), blue) << w->objectName().toStdString();
    // Compared with the frame's own Highlight colour, not with a fixed RGB value, so the check
    // holds under any colour scheme.
    EXPECT_EQ(u.Frame13->palette().color(QPalette::WindowText),
              u.Frame13->palette().color(QPalette::Highlight));
}

// Index -1 means that no entry is chosen. The test separates lists that start blank or with an
// entry from those that start with a prompt.
TEST_F(LayoutTest, ListsStartWithTheirSelectionOrText) {
    Ui::frmMain& u = f.ui();
    // CHx starts with no channel chosen; as it cannot be edited, it has no prompt text to show
    // either.
    EXPECT_EQ(u.CHx->currentIndex(), -1);
    EXPECT_FALSE(u.CHx->isEditable());
    // These four are editable so that they can show a prompt that is not one of their entries: the
    // text reads 请选择 while the index stays -1.
    for (QComboBox* c : {u.Analog_type1, u.CV_EN, u.Sensor_EN, u.Array_type}) {
        SCOPED_TRACE(c->objectName().toStdString());
        EXPECT_TRUE(c->isEditable());
        EXPECT_EQ(c->currentIndex(), -1);
        EXPECT_EQ(c->currentText(), QStringLiteral("请选择"));
    }
    // In these lists the user can pick an entry but not type one.
    for (QComboBox* c :
         {u.ComboPort, u.Combt, u.StopBit, u.Parity, u.bt, u.usart_stop, u.usart_PS, u.CHx})
        EXPECT_FALSE(c->isEditable()) << c->objectName().toStdString();
}

// Text typed into an editable list and confirmed with Enter must not become an
// entry: every entry's index stands for a module code.
TEST_F(LayoutTest, TypedTextNeverBecomesAnEntry) {
    // Analog_type1 shows the danger: its six entries have the indexes 0 to 5, so an appended text
    // would get index 6, for which no input type is listed.
    Ui::frmMain& u = f.ui();
    for (QComboBox* c : {u.Analog_type1, u.CV_EN, u.Sensor_EN, u.Array_type}) {
        SCOPED_TRACE(c->objectName().toStdString());
        const int entries = c->count();
        // Close to the real entry "4~20mA" but equal to none, so it cannot be taken as a selection
        // of an existing entry.
        c->lineEdit()->setText(QStringLiteral("4~20mA?"));
        // Return is the key at which an editable QComboBox inserts the typed text under its
        // default insert policy; setting the text alone would not put that to the test.
        QTest::keyClick(c->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(c->count(), entries);
        // The typed text must not select anything either, so the list still counts as having no
        // choice.
        EXPECT_EQ(c->currentIndex(), -1);
    }
}

// Subsystem tests build the controls with setupUi alone; ApplyFormDefaults
// gives them the window's starting state.
TEST(FormDefaultsTest, SetupUiPlusDefaultsMatchesTheWindow) {
    // The plain widget becomes the parent and owner of the controls, while ui only holds pointers
    // to them; w must therefore outlive each use of ui.
    QWidget w;
    Ui::frmMain ui;
    ui.setupUi(&w);
    // Has to come after setupUi, which creates the controls that the pointers in ui refer to.
    ApplyFormDefaults(ui);
    EXPECT_EQ(ui.Analog_type1->currentText(), QStringLiteral("请选择"));
    EXPECT_EQ(ui.Array_type->currentIndex(), -1);
    // One sample for each of three sizes; they agree with the CH1, Command14 and MAV rows of the
    // table above.
    EXPECT_DOUBLE_EQ(ui.CH1->font().pointSizeF(), 10.5);
    EXPECT_DOUBLE_EQ(ui.Command14->font().pointSizeF(), 9);
    EXPECT_DOUBLE_EQ(ui.MAV->font().pointSizeF(), 21.75);
    // Both are marked hidden in the table, one a frame with contents and the other a single
    // button.
    EXPECT_TRUE(ui.Frame6->isHidden());
    EXPECT_TRUE(ui.Command1->isHidden());
}

}  // namespace
}  // namespace velq
