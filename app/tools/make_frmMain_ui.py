#!/usr/bin/env python3
"""Writes app/frmMain.ui from the table below. Not part of the build: run it
by hand after changing the table, then commit both files.

Places and sizes are in twips (15 to a pixel). Fonts are "宋体"; .ui files only
hold whole points, so a fractional size is written rounded and, on every
widget whose size it is, as the dynamic property "pointSizeF", which
ApplyFormDefaults applies after setupUi.
Editable lists carry their starting text as the dynamic property "editText".
Every text with Chinese in it is translated (translations/velq_en.ts, context
"frmMain"); the others are marked notr="true".
"""

import os
import sys
from xml.sax.saxutils import escape

SONG = "宋体"
# Captions take the text colour of the palette (WindowText); the frames'
# children draw with other roles, so the colour stays on the caption.
BLUE = (0, 0, 255)
BAUDS = ["300", "600", "1200", "2400", "4800", "9600", "19200", "38400",
         "43000", "56000", "57600", "115200"]
# A list entry that reads like another text of the form but means something
# else there carries its sense, so that it gets its own translation.
OFF = ("关闭", "an input switched off")
AD_TIP = "读取前先选择通道和读取输取输入类型，否则显示的值将会不对"


def px(twips):
    if twips % 15:
        sys.exit(f"{twips} twips is not a whole pixel")
    return twips // 15


def W(cls, name, x, y, w, h, text=None, tip=None, font=None, bold=False,
      hidden=False, center=False, items=None, editable=False, colour=None,
      children=None, extra=None):
    return dict(cls=cls, name=name, geo=(x, y, w, h), text=text, tip=tip,
                font=font, bold=bold, hidden=hidden, center=center,
                items=items, editable=editable, colour=colour,
                children=children or [], extra=extra or [])


def btn(name, x, y, w, h, text, **kw):
    return W("QPushButton", name, x, y, w, h, text, **kw)


def edit(name, x, y, w, h, text=None, **kw):
    return W("QLineEdit", name, x, y, w, h, text, **kw)


def combo(name, x, y, w, h, items, **kw):
    return W("QComboBox", name, x, y, w, h, items=items, **kw)


def frame(name, x, y, w, h, title, children, font=10.5, **kw):
    return W("QGroupBox", name, x, y, w, h, title, font=font,
             children=children, **kw)


def ad_frame(name, x, y, title, box, button):
    return frame(name, x, y, 2895, 810, title, [
        edit(box, 105, 315, 1695, 375, tip=AD_TIP, center=True),
        btn(button, 1920, 315, 855, 375, "读取"),
    ], colour=BLUE)


# Frame3: (channel, box left, box top, button, button left, button top)
CHANNEL_ROWS = [
    (1, 120, 315, "Command8", 1215, 315),
    (2, 105, 765, "Command9", 1215, 765),
    (3, 105, 1215, "Command10", 1215, 1215),
    (4, 105, 1665, "Command11", 1215, 1680),
    (5, 105, 2115, "Command31", 1200, 2115),
    (6, 90, 2565, "Command30", 1200, 2565),
    (7, 90, 3015, "Command29", 1200, 3015),
    (8, 90, 3465, "Command28", 1200, 3480),
    (9, 120, 3960, "Command19", 1230, 3960),
    (10, 120, 4410, "Command18", 1230, 4410),
    (11, 120, 4860, "Command17", 1230, 4860),
    (12, 120, 5310, "Command16", 1230, 5325),
]

frame3_children = []
for ch, bx, by, bname, cx, cy in CHANNEL_ROWS:
    frame3_children.append(edit(f"CH{ch}", bx, by, 975, 375, center=True))
    frame3_children.append(btn(bname, cx, cy, 1335, 375, f"读取CH{ch}"))
frame3_children.append(btn("Command12", 600, 5760, 1665, 375, "读取所有"))

CONTROLS = [
    W("QLabel", "Label5", 225, 120, 9600, 615, "VELQ 调试软件", font=27.75,
      bold=True, center=True, colour=BLUE),
    frame("Frame1", 240, 840, 3810, 1095, "通迅口", font=9, children=[
        combo("ComboPort", 120, 240, 975, 300, [], font=9, tip="通信端口"),
        combo("Combt", 1200, 240, 1215, 330, BAUDS, font=10.5,
              tip="PC不支持43000波特率"),
        combo("StopBit", 2520, 240, 1215, 330, ["1", "2"], font=10.5,
              tip="PC端停止位不支持1.5位停止位"),
        btn("cmdClosePort", 480, 600, 555, 345, "关闭", font=9),
        btn("cmdOpenPort", 1440, 585, 585, 345, "打开", font=9),
        combo("Parity", 2520, 600, 1215, 330, ["None", "Odd", "Even"],
              font=10.5, tip="校验"),
        btn("Command1", 4200, 225, 1335, 735, "自动查找", tip="请先关闭串口",
            hidden=True),
    ]),
    frame("Frame15", 4200, 1080, 975, 810, "站地址", [
        edit("Slaveaddr", 105, 315, 735, 375, "0", center=True,
             tip="需要配置的设备的站地址，广播请用0"),
    ]),
    frame("Frame10", 5280, 1080, 1575, 810, "通道选择", colour=BLUE, children=[
        combo("CHx", 120, 360, 1215, 330, [f"CH{i}" for i in range(1, 13)],
              tip="先选择后操作"),
    ]),
    btn("Command13", 7080, 1080, 1335, 495, "复位通信参数", font=9,
        tip="在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1"),
    btn("Command59", 8520, 1080, 1335, 615, "重启模块"),
    frame("Frame3", 240, 2025, 2895, 6300, "实时物理量", frame3_children),
    frame("Frame2", 3360, 2025, 3375, 900, "满量程校准", colour=BLUE,
          tip="(-12.8-12.7)", children=[
              btn("Command3", 120, 360, 855, 375, "设置"),
              edit("just1", 1080, 360, 1215, 375, "0", center=True,
                   tip="设置范围为(-12.8~12.7)"),
              btn("Command2", 2400, 360, 855, 375, "读取"),
          ]),
    ad_frame("Frame14", 6960, 2040, "实时AD值（16Bit)协议1", "CH_data16Bit",
             "Command47"),
    frame("Frame4", 3360, 3000, 3375, 825, "模拟量输入类型设置", colour=BLUE,
          children=[
              btn("Command14", 2160, 0, 1095, 285, "set all CH", font=9),
              btn("Command41", 120, 375, 855, 375, "设置"),
              combo("Analog_type1", 1080, 375, 1215, 330,
                    ["0~5V", "1~5V", "0~10V", "2~10V", "0~20mA", "4~20mA"],
                    editable=True),
              btn("Command40", 2400, 375, 855, 375, "读取"),
          ]),
    ad_frame("Frame17", 6960, 3000, "实时AD值（16Bit)协议2", "CH_data16BitX2",
             "Command46"),
    W("QLabel", "MAV", 6960, 3840, 3135, 495, "0", font=21.75, center=True),
    frame("Frame9", 3360, 3960, 3375, 1335, "物理量设置", colour=BLUE, children=[
        btn("Command50", 120, 360, 1095, 375, "上限设置"),
        edit("Conversion_H", 1320, 360, 855, 375, center=True,
             tip="-3276.8~+3276.7"),
        btn("Command51", 2280, 360, 975, 375, "上限读取"),
        btn("Command48", 120, 840, 1095, 375, "下限设置"),
        edit("Conversion_L", 1320, 840, 855, 375, center=True,
             tip="-3276.8~+3276.7"),
        btn("Command49", 2280, 840, 975, 375, "下限读取"),
    ]),
    ad_frame("Frame19", 6960, 4440, "实时AD值（16Bit)Kestra协议",
             "CH_data16BitKestra", "Command52"),
    frame("Frame12", 3360, 5400, 3375, 825, "模拟量输入使能", colour=BLUE,
          children=[
              btn("Command15", 2160, 0, 1095, 285, "set all CH", font=9),
              btn("Command42", 120, 360, 855, 375, "设置"),
              combo("CV_EN", 1080, 375, 1215, 330, [OFF, "低速", "快速"],
                    editable=True),
              btn("Command43", 2400, 375, 855, 375, "读取"),
          ]),
    frame("Frame23", 6960, 5400, 2895, 795, "校验", [
        btn("Command60", 120, 240, 735, 375, "设置"),
        combo("usart_PS", 960, 240, 975, 330, ["NONE", "ODD", "EVEN"]),
        btn("Command57", 2040, 240, 735, 375, "读取"),
    ]),
    frame("Frame7", 3360, 6360, 3375, 855, "波特率", [
        btn("Command6", 120, 360, 735, 375, "设置"),
        combo("bt", 960, 360, 1455, 330, BAUDS, tip="PC端不支持43000"),
        btn("Command7", 2520, 360, 735, 375, "读取"),
    ]),
    frame("Frame11", 6960, 6360, 2895, 810, "ID", [
        edit("random_ID", 105, 315, 1695, 375, center=True, tip="随机ID，会重复"),
        btn("Command58", 1920, 315, 855, 375, "读取"),
    ]),
    frame("Frame24", 3360, 7440, 3375, 855, "停止位", [
        btn("Command64", 120, 360, 735, 375, "设置"),
        combo("usart_stop", 960, 360, 1455, 330, ["1.0", "1.5", "2.0"],
              tip="PC端不支持1.5，可使用2.0停止位测试"),
        btn("Command65", 2520, 360, 735, 375, "读取"),
    ]),
    frame("Frame5", 6960, 7440, 2910, 855, "站地址设置", [
        btn("Command21", 75, 360, 855, 375, "设置"),
        edit("fhGPRSaddr", 1035, 360, 855, 375, center=True, tip="1~255"),
        btn("Command20", 1935, 360, 855, 375, "读取"),
    ]),
    W("QPlainTextEdit", "txtMonitor", 240, 8520, 9630, 1605,
      "本软件不支持43000波特率\n电流电压软件切换\n", font=9),
    # Overlaps the top of the monitor box; created after it so it stays on top.
    btn("Command23", 8730, 8280, 825, 330, "CLR"),
    # Groups the window carries but never shows.
    # Its caption takes the highlight colour in ApplyFormDefaults.
    frame("Frame13", 10680, 7440, 3375, 825, "传感器输入使能", hidden=True,
          children=[
              btn("Command45", 120, 375, 855, 375, "设置"),
              combo("Sensor_EN", 1080, 375, 1215, 330, [OFF, "开启"],
                    editable=True),
              btn("Command44", 2400, 375, 855, 375, "读取"),
          ]),
    frame("Frame8", 10680, 8400, 2895, 855, "传感器输入类型", hidden=True,
          children=[
              btn("Command26", 120, 360, 735, 375, "设置"),
              combo("Array_type", 975, 360, 960, 330,
                    ["PT100", "PT1000", "K", "J", "R", "S", "T", "E", "B",
                     "N"], editable=True),
              btn("Command27", 2040, 360, 735, 375, "读取"),
          ]),
    frame("Frame6", 10680, 9360, 3375, 735, "模块温度", hidden=True, children=[
        edit("NtcTemp", 240, 240, 2055, 375, center=True),
        btn("Command25", 2400, 240, 855, 375, "读取"),
    ]),
]

EDIT_TEXT = "请选择"


def s(text):
    # Texts without Chinese (numbers, baud rates, codes, units) read the same
    # in every language: lupdate passes them over.
    comment = ""
    if isinstance(text, tuple):
        text, sense = text
        comment = f' comment="{escape(sense)}"'
    notr = "" if any(ord(c) >= 0x2E80 for c in text) else ' notr="true"'
    return f"<string{notr}{comment}>{escape(text)}</string>"


def font_xml(size, bold, family=None):
    parts = []
    if family:
        parts.append(f"<family>{family}</family>")
    if size is not None:
        parts.append(f"<pointsize>{round(size)}</pointsize>")
    if bold:
        parts.append("<bold>true</bold>")
    return "<font>" + "".join(parts) + "</font>"


def prop(out, ind, name, value, stdset=True):
    attr = "" if stdset else ' stdset="0"'
    out.append(f'{ind}<property name="{name}"{attr}>{value}</property>')


def emit(out, w, depth, inherited):
    ind = " " * depth
    out.append(f'{ind}<widget class="{w["cls"]}" name="{w["name"]}">')
    pi = ind + " "
    x, y, wd, ht = (px(v) for v in w["geo"])
    prop(out, pi, "geometry",
         f"<rect><x>{x}</x><y>{y}</y><width>{wd}</width><height>{ht}</height></rect>")
    if w["hidden"]:
        prop(out, pi, "visible", "<bool>false</bool>")
    if w["font"] is not None or w["bold"]:
        prop(out, pi, "font", font_xml(w["font"], w["bold"]))
    size = w["font"] if w["font"] is not None else inherited
    # Every widget whose size is fractional carries it, inherited or not, so
    # the sizes do not hang on when each widget picks up its parent's font.
    if size != round(size):
        prop(out, pi, "pointSizeF", f"<double>{size}</double>", False)
    if w["tip"]:
        prop(out, pi, "toolTip", s(w["tip"]))
    if w["colour"]:
        r, g, b = w["colour"]
        colour = (f'<colorrole role="WindowText"><brush brushstyle="SolidPattern">'
                  f'<color alpha="255"><red>{r}</red><green>{g}</green><blue>{b}</blue>'
                  f'</color></brush></colorrole>')
        prop(out, pi, "palette",
             f"<palette><active>{colour}</active><inactive>{colour}</inactive>"
             f"<disabled/></palette>")
    cls = w["cls"]
    if cls == "QGroupBox":
        prop(out, pi, "title", s(w["text"]))
    elif cls == "QPlainTextEdit":
        prop(out, pi, "verticalScrollBarPolicy",
             "<enum>Qt::ScrollBarAlwaysOn</enum>")
        prop(out, pi, "plainText", s(w["text"]))
    elif w["text"] is not None:
        prop(out, pi, "text", s(w["text"]))
    if w["center"]:
        prop(out, pi, "alignment", "<set>Qt::AlignCenter</set>")
    if cls == "QComboBox":
        if w["editable"]:
            prop(out, pi, "editable", "<bool>true</bool>")
            prop(out, pi, "editText", s(EDIT_TEXT), False)
        prop(out, pi, "currentIndex", "<number>-1</number>")
        for item in w["items"]:
            out.append(f'{pi}<item><property name="text">{s(item)}</property></item>')
    for c in w["children"]:
        emit(out, c, depth + 1, size)
    out.append(f"{ind}</widget>")


def main():
    out = ['<?xml version="1.0" encoding="UTF-8"?>', '<ui version="4.0">',
           " <class>frmMain</class>",
           ' <widget class="QWidget" name="frmMain">']
    prop(out, "  ", "geometry",
         f"<rect><x>0</x><y>0</y><width>{px(10020)}</width><height>{px(10290)}</height></rect>")
    prop(out, "  ", "font", font_xml(14.25, False, SONG))
    prop(out, "  ", "pointSizeF", "<double>14.25</double>", False)
    prop(out, "  ", "windowTitle", s("VELQ 调试软件 "))
    for w in CONTROLS:
        emit(out, w, 2, 14.25)
    out += [" </widget>", " <resources/>", " <connections/>", "</ui>", ""]
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                        "frmMain.ui")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
