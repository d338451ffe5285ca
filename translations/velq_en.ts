<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BusScanWindow</name>
    <message>
        <source>扫描总线</source>
        <translation>Scan bus</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
</context>
<context>
    <name>ConfigTransfer</name>
    <message>
        <source>载入模块配置</source>
        <translation>Load module configuration</translation>
    </message>
    <message>
        <source>保存模块配置</source>
        <translation>Save module configuration</translation>
    </message>
    <message>
        <source>保存模块配置 (站地址 %1)</source>
        <translation>Save module configuration (station %1)</translation>
    </message>
    <message>
        <source>载入模块配置 (站地址 %1)</source>
        <translation>Load module configuration (station %1)</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>站地址为0 (广播): 总线上的每个模块都会被写入</source>
        <translation>Station 0 (broadcast): every module on the bus will be written</translation>
    </message>
    <message>
        <source>站地址为0 (广播): 总线上的每个模块都会应答</source>
        <translation>Station 0 (broadcast): every module on the bus will answer</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Continue</translation>
    </message>
</context>
<context>
    <name>NetworkPortsDialog</name>
    <message>
        <source>网络端口</source>
        <translation>Network ports</translation>
    </message>
</context>
<context>
    <name>RecordingControl</name>
    <message>
        <source>记录数据</source>
        <translation>Record data</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>StatisticsWindow</name>
    <message>
        <source>通信统计</source>
        <translation>Communication statistics</translation>
    </message>
</context>
<context>
    <name>TrendWindow</name>
    <message>
        <source>趋势图</source>
        <translation>Trend graph</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>VELQ 调试软件 </source>
        <translation>VELQ Configuration Tool </translation>
    </message>
    <message>
        <source>VELQ 调试软件</source>
        <translation>VELQ Configuration Tool</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>通信端口</source>
        <translation>Communication port</translation>
    </message>
    <message>
        <source>PC不支持43000波特率</source>
        <translation>The PC does not support 43000 baud</translation>
    </message>
    <message>
        <source>PC端停止位不支持1.5位停止位</source>
        <translation>The PC does not support 1.5 stop bits</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the serial port first</translation>
    </message>
    <message>
        <source>自动查找</source>
        <translation>Auto detect</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址，广播请用0</source>
        <translation>Station address of the device to configure; 0 to broadcast</translation>
    </message>
    <message>
        <source>通道选择</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>先选择后操作</source>
        <translation>Choose the channel first, then read or set</translation>
    </message>
    <message>
        <source>在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1</source>
        <translation>Sent within 2 seconds of the module powering up, resets baud rate, parity, stop bits and station address to 9600, 8 N 1 1</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset communication settings</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart module</translation>
    </message>
    <message>
        <source>实时物理量</source>
        <translation>Live values</translation>
    </message>
    <message>
        <source>读取CH1</source>
        <translation>Read CH1</translation>
    </message>
    <message>
        <source>读取CH2</source>
        <translation>Read CH2</translation>
    </message>
    <message>
        <source>读取CH3</source>
        <translation>Read CH3</translation>
    </message>
    <message>
        <source>读取CH4</source>
        <translation>Read CH4</translation>
    </message>
    <message>
        <source>读取CH5</source>
        <translation>Read CH5</translation>
    </message>
    <message>
        <source>读取CH6</source>
        <translation>Read CH6</translation>
    </message>
    <message>
        <source>读取CH7</source>
        <translation>Read CH7</translation>
    </message>
    <message>
        <source>读取CH8</source>
        <translation>Read CH8</translation>
    </message>
    <message>
        <source>读取CH9</source>
        <translation>Read CH9</translation>
    </message>
    <message>
        <source>读取CH10</source>
        <translation>Read CH10</translation>
    </message>
    <message>
        <source>读取CH11</source>
        <translation>Read CH11</translation>
    </message>
    <message>
        <source>读取CH12</source>
        <translation>Read CH12</translation>
    </message>
    <message>
        <source>读取所有</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>满量程校准</source>
        <translation>Full-scale calibration</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>设置范围为(-12.8~12.7)</source>
        <translation>Range (-12.8~12.7)</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)协议1</source>
        <translation>Live AD value (16 bit), protocol 1</translation>
    </message>
    <message>
        <source>读取前先选择通道和读取输取输入类型，否则显示的值将会不对</source>
        <translation>Choose the channel and read the input type first, or the value shown will be wrong</translation>
    </message>
    <message>
        <source>模拟量输入类型设置</source>
        <translation>Analog input type</translation>
    </message>
    <message>
        <source>请选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)协议2</source>
        <translation>Live AD value (16 bit), protocol 2</translation>
    </message>
    <message>
        <source>物理量设置</source>
        <translation>Physical value range</translation>
    </message>
    <message>
        <source>上限设置</source>
        <translation>Set high</translation>
    </message>
    <message>
        <source>上限读取</source>
        <translation>Read high</translation>
    </message>
    <message>
        <source>下限设置</source>
        <translation>Set low</translation>
    </message>
    <message>
        <source>下限读取</source>
        <translation>Read low</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)Kestra协议</source>
        <translation>Live AD value (16 bit), Kestra protocol</translation>
    </message>
    <message>
        <source>模拟量输入使能</source>
        <translation>Analog input enable</translation>
    </message>
    <message>
        <source>低速</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>快速</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>PC端不支持43000</source>
        <translation>The PC does not support 43000</translation>
    </message>
    <message>
        <source>随机ID，会重复</source>
        <translation>Random ID; it may repeat</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC does not support 1.5; test with 2.0 stop bits</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Set station address</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率
电流电压软件切换
</source>
        <translation>This program does not support 43000 baud
Current or voltage input, switched in software
</translation>
    </message>
    <message>
        <source>传感器输入使能</source>
        <translation>Sensor input enable</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>On</translation>
    </message>
    <message>
        <source>传感器输入类型</source>
        <translation>Sensor input type</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>关闭</source>
        <comment>an input switched off</comment>
        <translation>Off</translation>
    </message>
</context>
<context>
    <name>velq-cli</name>
    <message>
        <source>站地址0为广播地址, 不能读取</source>
        <translation>Station 0 is the broadcast address and cannot be read</translation>
    </message>
    <message>
        <source>站地址0为广播地址: 总线上的每个模块都会被写入 (确需如此, 请加 --broadcast)</source>
        <translation>Station 0 is the broadcast address: every module on the bus would be written (if that is what you want, add --broadcast)</translation>
    </message>
    <message>
        <source>写入失败: stdout: </source>
        <translation>Write failed: stdout: </translation>
    </message>
    <message>
        <source>打开%1失败: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>连接失败: %1: %2</source>
        <translation>Connection failed: %1: %2</translation>
    </message>
    <message>
        <source>多余数据, 已丢弃</source>
        <translation>Extra data, dropped</translation>
    </message>
    <message>
        <source>应答不符 (事务号), 已丢弃</source>
        <translation>Reply does not match (transaction ID), dropped</translation>
    </message>
    <message>
        <source>连接已断开</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source>写入失败: %1: %2</source>
        <translation>Write failed: %1: %2</translation>
    </message>
    <message>
        <source>串口已断开: %1, 每 2 秒重试</source>
        <translation>Serial port lost: %1, trying again every 2 s</translation>
    </message>
    <message>
        <source>串口已恢复: %1</source>
        <translation>Serial port back: %1</translation>
    </message>
    <message>
        <source>不是普通文件: </source>
        <translation>Not a regular file: </translation>
    </message>
    <message>
        <source>请连接下一个模块</source>
        <translation>Connect the next module</translation>
    </message>
    <message>
        <source>总线上有多个模块在出厂站号应答</source>
        <translation>More than one module on the bus answers at the factory station</translation>
    </message>
    <message>
        <source>module %1 failed (%2): station %3 可能已写入, the next module gets the next station</source>
        <translation>module %1 failed (%2): station %3 may have been written, the next module gets the next station</translation>
    </message>
    <message>
        <source>未找到模块</source>
        <translation>No module found</translation>
    </message>
    <message>
        <source>%1 %2: 可能有多个模块同时应答, 请用 velq-cli scan</source>
        <translation>%1 %2: several modules may be answering at once, use velq-cli scan</translation>
    </message>
    <message>
        <source>%1 %2: 通讯超时</source>
        <translation>%1 %2: no answer (time-out)</translation>
    </message>
    <message>
        <source>%1 %2: 通讯正常</source>
        <translation>%1 %2: communication OK</translation>
    </message>
    <message>
        <source>通讯超时</source>
        <translation>no answer (time-out)</translation>
    </message>
    <message>
        <source>%1 station %2: 通讯正常</source>
        <translation>%1 station %2: communication OK</translation>
    </message>
    <message>
        <source>未发现串口</source>
        <translation>No serial ports found</translation>
    </message>
    <message>
        <source>重启模块: the module took the reboot key and restarts</source>
        <translation>Restart module: the module took the reboot key and restarts</translation>
    </message>
    <message>
        <source>复位成功 after %1 s (try %2): the module is at 9600, 8 N 1, station 1</source>
        <translation>Reset succeeded after %1 s (try %2): the module is at 9600, 8 N 1, station 1</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>Serial port not open!</translation>
    </message>
    <message>
        <source>%1: 串口已断开</source>
        <translation>%1: serial port lost</translation>
    </message>
    <message>
        <source>站 %1: 无应答, %2 s 后重试</source>
        <translation>Station %1: no answer, trying again in %2 s</translation>
    </message>
    <message>
        <source>站 %1: 已恢复</source>
        <translation>Station %1: back</translation>
    </message>
    <message>
        <source>端口已被占用: %1</source>
        <translation>Port already in use: %1</translation>
    </message>
    <message>
        <source>串口已断开: </source>
        <translation>Serial port lost: </translation>
    </message>
    <message>
        <source>写入失败: %1</source>
        <translation>Write failed: %1</translation>
    </message>
    <message>
        <source>监听: %1 字节, 应答 %2 (异常 %3), 无应答 %4, 校验错误 %5, 无请求的应答 %6, 广播 %7, 噪声 %8 段 (%9 字节), 分段 %10</source>
        <translation>Listened: %1 bytes, replies %2 (exceptions %3), no reply %4, CRC errors %5, replies without a request %6, broadcasts %7, noise %8 runs (%9 bytes), split %10</translation>
    </message>
    <message>
        <source>pcap: %1 个数据包</source>
        <translation>pcap: %1 packets</translation>
    </message>
    <message>
        <source>监听 %1, 不发送 (Ctrl-C 结束)</source>
        <translation>Listening on %1, sending nothing (Ctrl-C ends)</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Serial port lost</translation>
    </message>
    <message>
        <source>Every frame sent and received, in hex, on stderr as the window&apos;s monitor shows it (发送:, 接收:).</source>
        <translation>Every frame sent and received, in hex, on stderr as the window&apos;s monitor shows it (Sent:, Received:).</translation>
    </message>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>For each station of LIST: waits for a module at the factory settings (station 1,
9600 8 N 1, or --from-station/--from-baud), reads its random ID, restores
TEMPLATE with that station (and --baud when given) including the line settings,
verifies it, restarts it with the reboot key and confirms it answers at its new
settings; then says 请连接下一个模块. A module that fails a step keeps the factory
settings&apos; station, is not asked again, and its station goes to the next one;
one that took the reboot key but does not answer at its new settings keeps its
station (可能已写入), and the next module gets the next station.
Ctrl-C ends it between modules. Exits 1 when any module failed.
</source>
        <translation>For each station of LIST: waits for a module at the factory settings (station 1,
9600 8 N 1, or --from-station/--from-baud), reads its random ID, restores
TEMPLATE with that station (and --baud when given) including the line settings,
verifies it, restarts it with the reboot key and confirms it answers at its new
settings; then says Connect the next module. A module that fails a step keeps the factory
settings&apos; station, is not asked again, and its station goes to the next one;
one that took the reboot key but does not answer at its new settings keeps its
station (may have been written), and the next module gets the next station.
Ctrl-C ends it between modules. Exits 1 when any module failed.
</translation>
    </message>
    <message>
        <source>站 %1</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>分段</source>
        <translation>split</translation>
    </message>
    <message>
        <source>  channels      CH1 to CH12, in tenths; 错误 where the module marks an error
  ch N          one channel
  config        station, line, sensor type and every channel&apos;s settings
  id            the module&apos;s random ID
  temperature   the module&apos;s temperature
  raw N         channel N&apos;s raw converter value and its V or mA (or mark), converted
                by the channel&apos;s input type as the module holds it
</source>
        <translation>  channels      CH1 to CH12, in tenths; 错误 (error) where the module marks one
  ch N          one channel
  config        station, line, sensor type and every channel&apos;s settings
  id            the module&apos;s random ID
  temperature   the module&apos;s temperature
  raw N         channel N&apos;s raw converter value and its V or mA (or mark), converted
                by the channel&apos;s input type as the module holds it
</translation>
    </message>
    <message>
        <source>Sends the reboot key, as the window&apos;s 重启模块.</source>
        <translation>Sends the reboot key, as the window&apos;s Restart module.</translation>
    </message>
    <message>
        <source>Sends the reset key every 100 ms until it takes, as the window&apos;s 复位通信参数.</source>
        <translation>Sends the reset key every 100 ms until it takes, as the window&apos;s Reset communication settings.</translation>
    </message>
    <message>
        <source>数据冲突 (可能有重复站号)</source>
        <translation>Data clash (duplicate station address?)</translation>
    </message>
    <message>
        <source>Fields: station, baud, parity, stop, sensor-type, and per channel type, enable,
upper, lower, calibration. Values as the window&apos;s lists and boxes take them:
  type         0~5V 1~5V 0~10V 2~10V 0~20mA 4~20mA
  enable       关闭 低速 快速 (or off, slow, fast)
  upper lower  -3276.8 to 3276.7, kept in tenths
  calibration  -128 to 127, whole units
  sensor-type  PT100 PT1000 K J R S T E B N
  baud         300 ... 115200 (not 43000)   parity NONE ODD EVEN   stop 1.0 1.5 2.0
  station      1 to 255
--ch all writes all twelve channels: type and enable in one block write.
Line settings act after the module restarts.
</source>
        <translation>Fields: station, baud, parity, stop, sensor-type, and per channel type, enable,
upper, lower, calibration. Values as the window&apos;s lists and boxes take them:
  type         0~5V 1~5V 0~10V 2~10V 0~20mA 4~20mA
  enable       off slow fast (or 关闭 低速 快速)
  upper lower  -3276.8 to 3276.7, kept in tenths
  calibration  -128 to 127, whole units
  sensor-type  PT100 PT1000 K J R S T E B N
  baud         300 ... 115200 (not 43000)   parity NONE ODD EVEN   stop 1.0 1.5 2.0
  station      1 to 255
--ch all writes all twelve channels: type and enable in one block write.
Line settings act after the module restarts.
</translation>
    </message>
</context>
<context>
    <name>velq::MainMenu</name>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>保存模块配置(&amp;S)…</source>
        <translation>&amp;Save module configuration…</translation>
    </message>
    <message>
        <source>载入模块配置(&amp;L)…</source>
        <translation>&amp;Load module configuration…</translation>
    </message>
    <message>
        <source>保存记录(&amp;R)…</source>
        <translation>Save &amp;record…</translation>
    </message>
    <message>
        <source>记录数据(&amp;D)…</source>
        <translation>Record &amp;data…</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>工具(&amp;T)</source>
        <translation>&amp;Tools</translation>
    </message>
    <message>
        <source>自动查找(&amp;A)</source>
        <translation>&amp;Auto detect</translation>
    </message>
    <message>
        <source>刷新串口(&amp;P)</source>
        <translation>Refresh &amp;ports</translation>
    </message>
    <message>
        <source>网络端口(&amp;N)…</source>
        <translation>&amp;Network ports…</translation>
    </message>
    <message>
        <source>连续读取(&amp;C)…</source>
        <translation>&amp;Continuous reading…</translation>
    </message>
    <message>
        <source>趋势图(&amp;G)</source>
        <translation>Trend &amp;graph</translation>
    </message>
    <message>
        <source>通信统计(&amp;S)…</source>
        <translation>Communication &amp;statistics…</translation>
    </message>
    <message>
        <source>扫描总线(&amp;B)…</source>
        <translation>Scan &amp;bus…</translation>
    </message>
    <message>
        <source>自动重连</source>
        <translation>Auto reconnect</translation>
    </message>
    <message>
        <source>显示时间(&amp;T)</source>
        <translation>Show &amp;time</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>连续读取</source>
        <translation>Continuous reading</translation>
    </message>
    <message>
        <source>读取间隔 (毫秒):</source>
        <translation>Read interval (ms):</translation>
    </message>
    <message>
        <source>请先关闭串口</source>
        <translation>Close the serial port first</translation>
    </message>
    <message>
        <source>保存记录</source>
        <translation>Save record</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
    <message>
        <source>保存失败: </source>
        <translation>Save failed: </translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>&lt;p&gt;&lt;b&gt;%1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;版本 %2&lt;br&gt;Qt %3&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%4&quot;&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Copyright (c) 2026 the velq authors&lt;br&gt;本软件按 MIT 许可证发布。&lt;br&gt;它使用的 Qt 按 GNU LGPL v3 许可证发布。&lt;/p&gt;</source>
        <translation>&lt;p&gt;&lt;b&gt;%1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Version %2&lt;br&gt;Qt %3&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%4&quot;&gt;%4&lt;/a&gt;&lt;/p&gt;&lt;p&gt;Copyright (c) 2026 the velq authors&lt;br&gt;This software is released under the MIT licence.&lt;br&gt;The Qt it uses is released under the GNU LGPL v3.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>监听总线(&amp;M)…</source>
        <translation>&amp;Monitor the bus…</translation>
    </message>
    <message>
        <source>连续读取 每 %1 ms</source>
        <translation>Continuous reading every %1 ms</translation>
    </message>
    <message>
        <source>自动重连: 每 %1 秒重试 </source>
        <translation>Auto reconnect: trying again every %1 s </translation>
    </message>
    <message>
        <source>COM%1 (原COM%2) 已重新连接</source>
        <translation>COM%1 (was COM%2) reconnected</translation>
    </message>
    <message>
        <source>连接已恢复: </source>
        <translation>Connection back: </translation>
    </message>
    <message>
        <source>串口已恢复: COM%1</source>
        <translation>Serial port back: COM%1</translation>
    </message>
    <message>
        <source>记录已保存: </source>
        <translation>Record saved: </translation>
    </message>
    <message>
        <source>请选择串口</source>
        <translation>Choose a serial port</translation>
    </message>
</context>
<context>
    <name>velq::StatusBar</name>
    <message>
        <source>已关闭</source>
        <translation>Closed</translation>
    </message>
</context>
<context>
    <name>velq::frmMain</name>
    <message>
        <source>已关闭</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source> · 已打开</source>
        <translation> · open</translation>
    </message>
    <message>
        <source>%1 · %2 8%3%4 · 已打开</source>
        <translation>%1 · %2 8%3%4 · open</translation>
    </message>
    <message>
        <source>正在连接: </source>
        <translation>Connecting: </translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Serial port lost</translation>
    </message>
</context>
</TS>
