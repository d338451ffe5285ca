<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ConfigFile</name>
    <message>
        <source>第 %1 行, 第 %2 列</source>
        <translation>line %1, column %2</translation>
    </message>
    <message>
        <source>顶层</source>
        <translation>top level</translation>
    </message>
    <message>
        <source>不是有效的 JSON: %1</source>
        <translation>not valid JSON: %1</translation>
    </message>
    <message>
        <source>应为 JSON 对象</source>
        <translation>a JSON object expected</translation>
    </message>
    <message>
        <source>不是模块配置文件 (应为 &quot;format&quot;: &quot;%1&quot;)</source>
        <translation>not a module configuration file (&quot;format&quot;: &quot;%1&quot; expected)</translation>
    </message>
    <message>
        <source>未知的版本 %1; 本程序读取版本 %2</source>
        <translation>unknown version %1; this program reads version %2</translation>
    </message>
    <message>
        <source>(没有或不是数字)</source>
        <translation>(missing or not a number)</translation>
    </message>
    <message>
        <source>未知的键</source>
        <translation>unknown key</translation>
    </message>
    <message>
        <source>缺少</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>应为数字</source>
        <translation>a number expected</translation>
    </message>
    <message>
        <source>应为文本</source>
        <translation>a text expected</translation>
    </message>
    <message>
        <source>应为对象</source>
        <translation>an object expected</translation>
    </message>
    <message>
        <source>应为通道列表</source>
        <translation>a list of channels expected</translation>
    </message>
    <message>
        <source>应有 %1 个通道, 实有 %2 个</source>
        <translation>%1 channels expected, %2 given</translation>
    </message>
    <message>
        <source>此处应为通道 %1</source>
        <translation>channel %1 expected here</translation>
    </message>
    <message>
        <source>键重复: %1 (同一个键只能出现一次)</source>
        <translation>duplicate key: %1 (a key may appear only once)</translation>
    </message>
    <message>
        <source>%1 不是整数: 该字段只能保存整数</source>
        <translation>%1 is not a whole number: the field holds whole numbers only</translation>
    </message>
    <message>
        <source>%1 多于一位小数: 该字段只能保存到 0.1</source>
        <translation>%1 has more than one decimal: the field holds steps of 0.1 only</translation>
    </message>
    <message>
        <source>文件大于 1 MiB, 不是模块配置文件</source>
        <translation>file larger than 1 MiB, not a module configuration file</translation>
    </message>
    <message>
        <source>文件无法读取: %1</source>
        <translation>file cannot be read: %1</translation>
    </message>
    <message>
        <source>对象未结束</source>
        <translation>unterminated object</translation>
    </message>
    <message>
        <source>缺少冒号</source>
        <translation>missing colon</translation>
    </message>
    <message>
        <source>数组未结束</source>
        <translation>unterminated array</translation>
    </message>
    <message>
        <source>缺少逗号</source>
        <translation>missing comma</translation>
    </message>
    <message>
        <source>无效的值</source>
        <translation>illegal value</translation>
    </message>
    <message>
        <source>数字之后文件意外结束</source>
        <translation>unexpected end of file after a number</translation>
    </message>
    <message>
        <source>无效的数字</source>
        <translation>illegal number</translation>
    </message>
    <message>
        <source>无效的转义序列</source>
        <translation>illegal escape sequence</translation>
    </message>
    <message>
        <source>无效的 UTF-8 文本</source>
        <translation>illegal UTF-8 text</translation>
    </message>
    <message>
        <source>字符串未结束</source>
        <translation>unterminated string</translation>
    </message>
    <message>
        <source>缺少对象</source>
        <translation>missing object</translation>
    </message>
    <message>
        <source>嵌套过深</source>
        <translation>nested too deeply</translation>
    </message>
    <message>
        <source>文件过大</source>
        <translation>file too large</translation>
    </message>
    <message>
        <source>结尾有多余的内容</source>
        <translation>extra content at the end</translation>
    </message>
    <message>
        <source>无法解析</source>
        <translation>cannot be parsed</translation>
    </message>
</context>
<context>
    <name>ConfigModel</name>
    <message>
        <source>%1 不是以下之一: %2</source>
        <translation>%1 is not one of: %2</translation>
    </message>
    <message>
        <source>未知字段</source>
        <translation>unknown field</translation>
    </message>
    <message>
        <source>PC端不支持43000</source>
        <translation>The PC does not support 43000</translation>
    </message>
</context>
<context>
    <name>ConfigRegisters</name>
    <message>
        <source>寄存器 %1 (%2)</source>
        <translation>register %1 (%2)</translation>
    </message>
    <message>
        <source>未读取</source>
        <translation>not read</translation>
    </message>
    <message>
        <source>模块中的值为 %1, 该字段没有对应的选项</source>
        <translation>the module holds %1, which is none of the field&apos;s entries</translation>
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
    <message>
        <source>模块配置 (*.json);;所有文件 (*)</source>
        <translation>Module configuration (*.json);;All files (*)</translation>
    </message>
    <message>
        <source>已写入 %1: %2 → %3</source>
        <translation>Written %1: %2 → %3</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>Serial port not open!</translation>
    </message>
    <message>
        <source>正在读取模块配置…</source>
        <translation>Reading the module configuration…</translation>
    </message>
    <message>
        <source>正在写入模块配置…</source>
        <translation>Writing the module configuration…</translation>
    </message>
    <message>
        <source>正在读回写入的寄存器…</source>
        <translation>Reading back the registers written…</translation>
    </message>
    <message>
        <source>请求过多</source>
        <translation>Too many requests</translation>
    </message>
    <message>
        <source>正在自动查找</source>
        <translation>Auto detect running</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>serial port not open</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>serial port closed</translation>
    </message>
    <message>
        <source>应答不符 (长度)</source>
        <translation>reply does not match (length)</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>载入模块配置已取消: 站地址为0</source>
        <translation>Load module configuration cancelled: station 0</translation>
    </message>
    <message>
        <source>保存模块配置已取消: 站地址为0</source>
        <translation>Save module configuration cancelled: station 0</translation>
    </message>
    <message>
        <source>无法打开配置文件: %1
%2</source>
        <translation>Cannot open the configuration file: %1
%2</translation>
    </message>
    <message>
        <source>配置文件无效: %1
%2</source>
        <translation>Configuration file not valid: %1
%2</translation>
    </message>
    <message>
        <source>站地址 %1: 以下 %2 项与模块当前的配置不同, 将写入模块:</source>
        <translation>Station %1: these %2 fields differ from the module&apos;s configuration and will be written:</translation>
    </message>
    <message>
        <source>字段</source>
        <translation>Field</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Now</translation>
    </message>
    <message>
        <source>新值</source>
        <translation>New</translation>
    </message>
    <message>
        <source>同时写入通信参数 (站地址、波特率、校验、停止位)</source>
        <translation>Also write the line settings (station address, baud rate, parity, stop bits)</translation>
    </message>
    <message>
        <source>通信参数在模块重启后生效; 之后须以新的参数打开串口。</source>
        <translation>The line settings take effect after the module restarts; then open the serial port with the new settings.</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>载入模块配置失败: 读取 %1: %2</source>
        <translation>Load module configuration failed: reading %1: %2</translation>
    </message>
    <message>
        <source>保存模块配置失败: 读取 %1: %2</source>
        <translation>Save module configuration failed: reading %1: %2</translation>
    </message>
    <message>
        <source>载入模块配置已取消</source>
        <translation>Load module configuration cancelled</translation>
    </message>
    <message>
        <source>保存模块配置已取消</source>
        <translation>Save module configuration cancelled</translation>
    </message>
    <message>
        <source>载入模块配置失败: %1: %2</source>
        <translation>Load module configuration failed: %1: %2</translation>
    </message>
    <message>
        <source>保存模块配置失败: %1: %2</source>
        <translation>Save module configuration failed: %1: %2</translation>
    </message>
    <message>
        <source>保存模块配置失败: %1
%2</source>
        <translation>Save module configuration failed: %1
%2</translation>
    </message>
    <message>
        <source>模块配置已保存: %1</source>
        <translation>Module configuration saved: %1</translation>
    </message>
    <message>
        <source>模块配置与文件相同, 无需写入。</source>
        <translation>The module already holds the file&apos;s configuration; nothing to write.</translation>
    </message>
    <message>
        <source>载入模块配置已取消, 未写入</source>
        <translation>Load module configuration cancelled, nothing written</translation>
    </message>
    <message>
        <source>未写入: 只有通信参数不同, 而未选择写入通信参数。</source>
        <translation>Nothing written: only the line settings differ, and writing them was not chosen.</translation>
    </message>
    <message>
        <source>可能已写入 %1: %2 → 未知</source>
        <translation>Maybe written %1: %2 → unknown</translation>
    </message>
    <message>
        <source>写入 %1 失败: %2</source>
        <translation>Writing %1 failed: %2</translation>
    </message>
    <message>
        <source>写入已取消。</source>
        <translation>Writing cancelled.</translation>
    </message>
    <message>
        <source>已写入 %1 项, 共 %2 项。</source>
        <translation>Written %1 of %2 fields.</translation>
    </message>
    <message>
        <source>可能已写入 (已发出, 未得到应答, 现值未知): %1</source>
        <translation>Maybe written (sent, no answer, value now unknown): %1</translation>
    </message>
    <message>
        <source>未写入: %1</source>
        <translation>Not written: %1</translation>
    </message>
    <message>
        <source>读回失败 (%1): 写入的值未经确认。</source>
        <translation>Read-back failed (%1): the values written are not confirmed.</translation>
    </message>
    <message>
        <source>读回: 全部与写入的值相符。</source>
        <translation>Read back: all match the values written.</translation>
    </message>
    <message>
        <source>读回不符: %1 写入 %2, 读回 %3</source>
        <translation>Read back differs: %1 written %2, read back %3</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>通信参数在模块重启后生效。</source>
        <translation>The line settings take effect after the module restarts.</translation>
    </message>
    <message>
        <source>载入模块配置: %1</source>
        <translation>Load module configuration: %1</translation>
    </message>
</context>
<context>
    <name>DetectionHandlers</name>
    <message>
        <source>开始检测: COM-%1, 波特率 = %2</source>
        <translation>Detecting: COM-%1, baud rate = %2</translation>
    </message>
    <message>
        <source>收到: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>可能有多个模块同时应答, 请用 工具 → 扫描总线</source>
        <translation>Several modules may be answering at once; use Tools → Scan bus</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, 通讯正常</source>
        <translation>Detection done: COM-%1, baud rate = %2, communication OK</translation>
    </message>
    <message>
        <source>完成检测: COM-%1, 波特率 = %2, 通讯超时</source>
        <translation>Detection done: COM-%1, baud rate = %2, no answer (time-out)</translation>
    </message>
    <message>
        <source>检测完成!</source>
        <translation>Detection complete!</translation>
    </message>
    <message>
        <source>未找到模块</source>
        <translation>No module found</translation>
    </message>
</context>
<context>
    <name>DeviceCommands</name>
    <message>
        <source>请先选择通道</source>
        <translation>Choose a channel first</translation>
    </message>
    <message>
        <source>请先选择<byte value="xd"/>
</source>
        <translation>Choose a value first<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>Serial port not open!</translation>
    </message>
    <message>
        <source>请求过多, 已忽略</source>
        <translation>Too many requests, ignored</translation>
    </message>
    <message>
        <source>正在自动查找, 已忽略</source>
        <translation>Auto detect running, ignored</translation>
    </message>
</context>
<context>
    <name>ExceptionName</name>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>slave device failure</translation>
    </message>
    <message>
        <source>已确认, 正在处理</source>
        <translation>acknowledged, processing</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>slave device busy</translation>
    </message>
    <message>
        <source>否定确认</source>
        <translation>negative acknowledge</translation>
    </message>
    <message>
        <source>存储奇偶校验错误</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备无响应</source>
        <translation>gateway target did not respond</translation>
    </message>
    <message>
        <source>未定义的异常码</source>
        <translation>undefined exception code</translation>
    </message>
</context>
<context>
    <name>FileErrorText</name>
    <message>
        <source>设备上没有空间</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>超出磁盘限额</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>权限不够</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>没有那个文件或目录</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>不是目录</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>是一个目录</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>只读文件系统</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>文件过大</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>打开的文件过多</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>符号连接的层数过多</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>没有那个设备或地址</source>
        <translation>No such device or address</translation>
    </message>
    <message>
        <source>没有那个设备</source>
        <translation>No such device</translation>
    </message>
    <message>
        <source>断开的管道</source>
        <translation>Broken pipe</translation>
    </message>
    <message>
        <source>无效的参数</source>
        <translation>Invalid argument</translation>
    </message>
    <message>
        <source>文本文件忙</source>
        <translation>Text file busy</translation>
    </message>
    <message>
        <source>设备或资源忙</source>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>资源暂时不可用</source>
        <translation>Resource temporarily unavailable</translation>
    </message>
    <message>
        <source>错误的文件描述符</source>
        <translation>Bad file descriptor</translation>
    </message>
    <message>
        <source>无法分配内存</source>
        <translation>Cannot allocate memory</translation>
    </message>
    <message>
        <source>zh_CN</source>
        <comment>the language of the system&apos;s own error texts: en for English</comment>
        <translation>en</translation>
    </message>
    <message>
        <source>是符号链接, 不写入</source>
        <translation>is a symbolic link, not written</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>文件已被删除</source>
        <translation>the file was deleted</translation>
    </message>
    <message>
        <source>末尾不是完整的行, 不是按行写的文件</source>
        <translation>does not end in a whole line: not a file written in lines</translation>
    </message>
</context>
<context>
    <name>HeardText</name>
    <message>
        <source>上限</source>
        <translation>upper limit</translation>
    </message>
    <message>
        <source>下限</source>
        <translation>lower limit</translation>
    </message>
    <message>
        <source>输入类型</source>
        <translation>input type</translation>
    </message>
    <message>
        <source>校准</source>
        <translation>calibration</translation>
    </message>
    <message>
        <source>使能</source>
        <translation>enable</translation>
    </message>
    <message>
        <source>AD值</source>
        <translation>AD value</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>模块温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart module</translation>
    </message>
    <message>
        <source>传感器输入类型</source>
        <translation>Sensor input type</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset communication settings</translation>
    </message>
    <message>
        <source>寄存器 %1</source>
        <translation>register %1</translation>
    </message>
    <message>
        <source>寄存器 %1–%2</source>
        <translation>registers %1–%2</translation>
    </message>
    <message>
        <source>异常 %1: %2</source>
        <translation>Exception %1: %2</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>读取 %1</source>
        <translation>Read %1</translation>
    </message>
    <message>
        <source>写 %1</source>
        <translation>Write %1</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Exception</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>广播</source>
        <translation>Broadcast</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>校验错误: %1</source>
        <translation>CRC error: %1</translation>
    </message>
    <message>
        <source>无请求</source>
        <translation>No request</translation>
    </message>
    <message>
        <source>无请求的应答: %1</source>
        <translation>Reply without a request: %1</translation>
    </message>
    <message>
        <source>噪声</source>
        <translation>Noise</translation>
    </message>
    <message>
        <source>噪声 %1 字节: %2</source>
        <translation>Noise, %1 bytes: %2</translation>
    </message>
</context>
<context>
    <name>MonitorTail</name>
    <message>
        <source>… 之前的记录已省略 %1 行</source>
        <translation>… %1 earlier lines left out</translation>
    </message>
</context>
<context>
    <name>MqttClient</name>
    <message>
        <source>MQTT 连接失败: %1: %2, %3 s 后重试</source>
        <translation>MQTT connection failed: %1: %2, retrying in %3 s</translation>
    </message>
    <message>
        <source>MQTT 登录被拒绝: %1: %2</source>
        <translation>MQTT login refused: %1: %2</translation>
    </message>
    <message>
        <source>MQTT 已连接</source>
        <translation>MQTT connected</translation>
    </message>
    <message>
        <source>MQTT 连接已断开: %1</source>
        <translation>MQTT connection lost: %1</translation>
    </message>
</context>
<context>
    <name>NetworkAddress</name>
    <message>
        <source>缺少主机名</source>
        <translation>host name missing</translation>
    </message>
    <message>
        <source>主机名过长</source>
        <translation>host name too long</translation>
    </message>
    <message>
        <source>IPv4 地址无效: %1</source>
        <translation>invalid IPv4 address: %1</translation>
    </message>
    <message>
        <source>主机名无效: %1</source>
        <translation>invalid host name: %1</translation>
    </message>
    <message>
        <source>IPv6 地址缺少 ]</source>
        <translation>IPv6 address without ]</translation>
    </message>
    <message>
        <source>IPv6 地址无效: %1</source>
        <translation>invalid IPv6 address: %1</translation>
    </message>
    <message>
        <source>地址后有多余内容: %1</source>
        <translation>extra text after the address: %1</translation>
    </message>
    <message>
        <source>IPv6 地址须写在方括号内 ([::1]:502)</source>
        <translation>an IPv6 address goes in brackets ([::1]:502)</translation>
    </message>
    <message>
        <source>缺少端口号 (tcp://主机:端口)</source>
        <translation>port number missing (tcp://host:port)</translation>
    </message>
    <message>
        <source>缺少端口号</source>
        <translation>port number missing</translation>
    </message>
    <message>
        <source>端口号无效: %1 (1-65535)</source>
        <translation>invalid port number: %1 (1-65535)</translation>
    </message>
    <message>
        <source>不是网络端口地址 (tcp://主机:端口 或 mbap://主机:端口)</source>
        <translation>not a network port address (tcp://host:port or mbap://host:port)</translation>
    </message>
    <message>
        <source>不是网络端口</source>
        <translation>not a network port</translation>
    </message>
</context>
<context>
    <name>NumberInput</name>
    <message>
        <source>站地址设置</source>
        <translation>Station address setting</translation>
    </message>
    <message>
        <source>满量程校准</source>
        <translation>Full-scale calibration</translation>
    </message>
    <message>
        <source>%1不能为空，请输入%2之间的数</source>
        <translation>%1 is empty, enter a number in the range %2</translation>
    </message>
    <message>
        <source>%1超出范围，请输入%2之间的数</source>
        <translation>%1 out of range, enter a number in the range %2</translation>
    </message>
    <message>
        <source>%1不是有效的数字，请输入%2之间的数</source>
        <translation>%1 is not a valid number, enter a number in the range %2</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>物理量上限</source>
        <translation>Upper limit</translation>
    </message>
    <message>
        <source>物理量下限</source>
        <translation>Lower limit</translation>
    </message>
</context>
<context>
    <name>OpenFailureText</name>
    <message>
        <source>串口不存在</source>
        <translation>serial port does not exist</translation>
    </message>
    <message>
        <source>串口被占用</source>
        <translation>serial port in use</translation>
    </message>
    <message>
        <source>没有权限, 请将用户加入 dialout 组后重新登录</source>
        <translation>permission denied: add the user to the dialout group and log in again</translation>
    </message>
    <message>
        <source>不支持的波特率 %1</source>
        <translation>baud rate %1 not supported</translation>
    </message>
    <message>
        <source>拒绝连接</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>timed out</translation>
    </message>
    <message>
        <source>无法解析主机</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>网络不可达</source>
        <translation>network unreachable</translation>
    </message>
    <message>
        <source>参数无效</source>
        <translation>invalid settings</translation>
    </message>
</context>
<context>
    <name>OutcomeText</name>
    <message>
        <source>应答不符 (站号)</source>
        <translation>Reply does not match (station)</translation>
    </message>
    <message>
        <source>应答不符 (功能码)</source>
        <translation>Reply does not match (function code)</translation>
    </message>
    <message>
        <source>应答不符 (长度)</source>
        <translation>Reply does not match (length)</translation>
    </message>
    <message>
        <source>应答不符 (寄存器)</source>
        <translation>Reply does not match (register)</translation>
    </message>
    <message>
        <source>应答不符 (事务号)</source>
        <translation>Reply does not match (transaction ID)</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>模块拒绝 (异常码 %1)</source>
        <translation>Refused by the module (exception code %1)</translation>
    </message>
    <message>
        <source>模块拒绝 (异常码 %1: %2)</source>
        <translation>Refused by the module (exception code %1: %2)</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>应答未结束</source>
        <translation>Reply incomplete</translation>
    </message>
    <message>
        <source>发送失败</source>
        <translation>Send failed</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Serial port lost</translation>
    </message>
</context>
<context>
    <name>RawValues</name>
    <message>
        <source>开路</source>
        <translation>open circuit</translation>
    </message>
    <message>
        <source>短路</source>
        <translation>short circuit</translation>
    </message>
    <message>
        <source>超限</source>
        <translation>over range</translation>
    </message>
</context>
<context>
    <name>ReadingsView</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
    <message>
        <source>异常响应: 功能码 %1, 异常码 %2</source>
        <translation>Exception reply: function %1, exception code %2</translation>
    </message>
    <message>
        <source>异常响应: 功能码 %1, 异常码 %2 (%3)</source>
        <translation>Exception reply: function %1, exception code %2 (%3)</translation>
    </message>
    <message>
        <source>复位成功</source>
        <translation>Reset succeeded</translation>
    </message>
</context>
<context>
    <name>RegisterMap</name>
    <message>
        <source>关闭</source>
        <translation>Off</translation>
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
        <source>开启</source>
        <translation>On</translation>
    </message>
</context>
<context>
    <name>SafeFile</name>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>不是普通文件: %1</source>
        <translation>not a regular file: %1</translation>
    </message>
    <message>
        <source>写入失败: %1: %2</source>
        <translation>write failed: %1: %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>Startup</name>
    <message>
        <source>VELQ 调试软件</source>
        <translation>VELQ Configuration Tool</translation>
    </message>
</context>
<context>
    <name>StatusFeed</name>
    <message>
        <source>%1 异常响应: 异常码 %2</source>
        <translation>%1: exception code %2</translation>
    </message>
    <message>
        <source>%1 异常响应: %2</source>
        <translation>%1: exception, %2</translation>
    </message>
    <message>
        <source>%1 已读取</source>
        <translation>%1 read</translation>
    </message>
    <message>
        <source>%1 已写入</source>
        <translation>%1 written</translation>
    </message>
</context>
<context>
    <name>StoreRecovery</name>
    <message>
        <source>设置文件无法读取, 已改用默认值 (原文件已保存为 %1)</source>
        <translation>settings file unreadable, using the defaults (the file was kept as %1)</translation>
    </message>
    <message>
        <source>设置文件无法读取, 已改用默认值 (原文件无法另存为 %1, 本次不保存设置)</source>
        <translation>settings file unreadable, using the defaults (the file could not be kept as %1; settings are not saved this time)</translation>
    </message>
</context>
<context>
    <name>TransactionMonitor</name>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>无应答: </source>
        <translation>No answer: </translation>
    </message>
    <message>
        <source>应答未结束, 已丢弃 %1 字节</source>
        <translation>Reply incomplete, %1 bytes dropped</translation>
    </message>
    <message>
        <source>发送失败: </source>
        <translation>Send failed: </translation>
    </message>
    <message>
        <source>多余数据, 已丢弃: </source>
        <translation>Extra data, dropped: </translation>
    </message>
    <message>
        <source>%1, 已丢弃: </source>
        <translation>%1, dropped: </translation>
    </message>
</context>
<context>
    <name>UserStore</name>
    <message>
        <source>设置文件被锁定, 本次不保存设置</source>
        <translation>settings file locked, settings are not saved this time</translation>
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
        <translation>Station</translation>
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
        <translation>Sent within 2 seconds of the module powering up, this resets baud rate, parity, stop bits and station address to 9600, 8 N 1 1</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <translation>Reset comms</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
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
        <translation>AD (16 bit) protocol 1</translation>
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
        <translation>AD (16 bit) protocol 2</translation>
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
        <translation>Read hi</translation>
    </message>
    <message>
        <source>下限设置</source>
        <translation>Set low</translation>
    </message>
    <message>
        <source>下限读取</source>
        <translation>Read lo</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)Kestra协议</source>
        <translation>AD (16 bit) Kestra</translation>
    </message>
    <message>
        <source>模拟量输入使能</source>
        <translation>Input enable</translation>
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
    <message>
        <source>站地址</source>
        <comment>in full</comment>
        <translation>Station address</translation>
    </message>
    <message>
        <source>复位通信参数</source>
        <comment>in full</comment>
        <translation>Reset communication settings</translation>
    </message>
    <message>
        <source>重启模块</source>
        <comment>in full</comment>
        <translation>Restart module</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)协议1</source>
        <comment>in full</comment>
        <translation>Live AD value (16 bit), protocol 1</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)协议2</source>
        <comment>in full</comment>
        <translation>Live AD value (16 bit), protocol 2</translation>
    </message>
    <message>
        <source>实时AD值（16Bit)Kestra协议</source>
        <comment>in full</comment>
        <translation>Live AD value (16 bit), Kestra protocol</translation>
    </message>
    <message>
        <source>上限读取</source>
        <comment>in full</comment>
        <translation>Read high</translation>
    </message>
    <message>
        <source>模拟量输入使能</source>
        <comment>in full</comment>
        <translation>Analog input enable</translation>
    </message>
    <message>
        <source>下限读取</source>
        <comment>in full</comment>
        <translation>Read low</translation>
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
    <name>velq::BusScanWindow</name>
    <message>
        <source>站地址</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>随机ID</source>
        <translation>Random ID</translation>
    </message>
    <message>
        <source>温度 (°C)</source>
        <translation>Temp. (°C)</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>扫描总线</source>
        <translation>Scan bus</translation>
    </message>
    <message>
        <source>开始(&amp;S)</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>导出CSV(&amp;E)…</source>
        <translation>&amp;Export CSV…</translation>
    </message>
    <message>
        <source>站地址从</source>
        <translation>Stations from</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>Serial port not open!</translation>
    </message>
    <message>
        <source>站地址范围无效: %1 到 %2</source>
        <translation>Invalid station range: %1 to %2</translation>
    </message>
    <message>
        <source>正在扫描: 站地址 %1 到 %2, 每站最多等待 %3 ms</source>
        <translation>Scanning stations %1 to %2, waiting up to %3 ms for each</translation>
    </message>
    <message>
        <source>异常应答: %1</source>
        <translation>Exception reply: %1</translation>
    </message>
    <message>
        <source>扫描完成: 没有站应答</source>
        <translation>Scan done: no station answered</translation>
    </message>
    <message numerus="yes">
        <source>扫描完成: %n 个站应答, %1 个数据冲突</source>
        <translation>
            <numerusform>Scan done: %n station answered, data clashes: %1</numerusform>
            <numerusform>Scan done: %n stations answered, data clashes: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>扫描完成: %n 个站应答</source>
        <translation>
            <numerusform>Scan done: %n station answered</numerusform>
            <numerusform>Scan done: %n stations answered</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已取消: %n 个站应答, %1 个数据冲突</source>
        <translation>
            <numerusform>Cancelled: %n station answered, data clashes: %1</numerusform>
            <numerusform>Cancelled: %n stations answered, data clashes: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已取消: %n 个站应答</source>
        <translation>
            <numerusform>Cancelled: %n station answered</numerusform>
            <numerusform>Cancelled: %n stations answered</numerusform>
        </translation>
    </message>
    <message>
        <source>扫描中止: 串口已关闭</source>
        <translation>Scan stopped: serial port closed</translation>
    </message>
    <message>
        <source>扫描中止: 串口已断开</source>
        <translation>Scan stopped: serial port lost</translation>
    </message>
    <message>
        <source>扫描总线 (站地址 %1 到 %2): %3</source>
        <translation>Scan bus (stations %1 to %2): %3</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>保存失败: %1 (%2)</source>
        <translation>Save failed: %1 (%2)</translation>
    </message>
    <message>
        <source>已导出: %1</source>
        <translation>Exported: %1</translation>
    </message>
    <message>
        <source>数据冲突 (可能有重复站号)</source>
        <translation>Data clash (duplicate station address?)</translation>
    </message>
</context>
<context>
    <name>velq::ListenWindow</name>
    <message>
        <source>监听总线 - %1</source>
        <translation>Listen to bus - %1</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>站号筛选</source>
        <translation>Station filter</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>导出CSV…</source>
        <translation>Export CSV…</translation>
    </message>
    <message>
        <source>保存为 pcap…</source>
        <translation>Save as pcap…</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>站</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Request</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Reply</translation>
    </message>
    <message>
        <source>应答时间</source>
        <translation>Reply time</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>保存为 pcap</source>
        <translation>Save as pcap</translation>
    </message>
    <message>
        <source>打开%1失败</source>
        <translation>Cannot open %1</translation>
    </message>
    <message>
        <source>监听中, 不发送: %1</source>
        <translation>Listening, not sending: %1</translation>
    </message>
    <message>
        <source>%1 (分段)</source>
        <translation>%1 (split)</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
    <message>
        <source>应答 %1 (异常 %2), 无应答 %3, 校验错误 %4, 无请求的应答 %5, 广播 %6, 噪声 %7 段, 分段 %8</source>
        <translation>Replies %1 (exceptions %2), no reply %3, CRC errors %4, replies without a request %5, broadcasts %6, noise %7 runs, split %8</translation>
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
        <source>COM%1 (原COM%2) 已重新连接</source>
        <translation>COM%1 (was COM%2) reconnected</translation>
    </message>
    <message>
        <source>串口已恢复: COM%1</source>
        <translation>Serial port back: COM%1</translation>
    </message>
    <message>
        <source>请选择串口</source>
        <translation>Choose a serial port</translation>
    </message>
    <message>
        <source>自动重连: 每 %1 秒重试 %2</source>
        <translation>Auto reconnect: trying %2 again every %1 s</translation>
    </message>
    <message>
        <source>连接已恢复: %1</source>
        <translation>Connection back: %1</translation>
    </message>
    <message>
        <source>保存失败: %1
%2</source>
        <translation>Save failed: %1
%2</translation>
    </message>
    <message>
        <source>记录已保存: %1</source>
        <translation>Record saved: %1</translation>
    </message>
    <message>
        <source>监听中, 不发送</source>
        <translation>Listening, not sending</translation>
    </message>
</context>
<context>
    <name>velq::NetworkPortsDialog</name>
    <message>
        <source>添加(&amp;A)</source>
        <translation>&amp;Add</translation>
    </message>
    <message>
        <source>修改(&amp;E)</source>
        <translation>&amp;Change</translation>
    </message>
    <message>
        <source>删除(&amp;D)</source>
        <translation>&amp;Delete</translation>
    </message>
    <message>
        <source>网络端口</source>
        <translation>Network ports</translation>
    </message>
    <message>
        <source>RTU over TCP (透明传输网关)</source>
        <translation>RTU over TCP (transparent gateway)</translation>
    </message>
    <message>
        <source>Modbus TCP (协议网关)</source>
        <translation>Modbus TCP (protocol gateway)</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>地址:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>地址无效: %1</source>
        <translation>Invalid address: %1</translation>
    </message>
    <message>
        <source>已在列表中: %1</source>
        <translation>Already in the list: %1</translation>
    </message>
    <message>
        <source>最多 %1 个网络端口</source>
        <translation>At most %1 network ports</translation>
    </message>
</context>
<context>
    <name>velq::RecordingControl</name>
    <message>
        <source>按天 (NAME-YYYYMMDD.csv)</source>
        <translation>Day (NAME-YYYYMMDD.csv)</translation>
    </message>
    <message>
        <source>按小时 (NAME-YYYYMMDD-HH.csv)</source>
        <translation>Hour (NAME-YYYYMMDD-HH.csv)</translation>
    </message>
    <message>
        <source>记录数据已停止, 无法写入: %1</source>
        <translation>Recording data stopped, cannot write: %1</translation>
    </message>
    <message>
        <source>记录数据</source>
        <translation>Record data</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>每个文件:</source>
        <translation>One file per:</translation>
    </message>
    <message>
        <source>开始记录数据: %1</source>
        <translation>Recording data started: %1</translation>
    </message>
    <message>
        <source>记录数据失败, 无法写入: %1</source>
        <translation>Recording data failed, cannot write: %1</translation>
    </message>
    <message>
        <source>停止记录数据: %1 行</source>
        <translation>Recording data stopped: %1 lines</translation>
    </message>
    <message>
        <source>记录数据: %1: 已删除末尾不完整的一行 (%2 字节)</source>
        <translation>Record data: %1: dropped an incomplete last line (%2 bytes)</translation>
    </message>
    <message>
        <source>记录数据: %1: 文件已被删除, 已新建文件继续记录</source>
        <translation>Record data: %1: the file was deleted, recording goes on in a new file</translation>
    </message>
    <message>
        <source>记录数据: %1: 文件已被删除</source>
        <translation>Record data: %1: the file was deleted</translation>
    </message>
    <message>
        <source>记录中: %1 (%2 行)</source>
        <translation>Recording: %1 (%2 lines)</translation>
    </message>
</context>
<context>
    <name>velq::StatisticsWindow</name>
    <message>
        <source>无任何应答: 检查波特率、校验位、站地址和 A/B 接线</source>
        <translation>No answer at all: check the baud rate, parity, station address and the A/B wiring</translation>
    </message>
    <message>
        <source>校验错误多: 线路干扰、缺少终端电阻或波特率不符</source>
        <translation>Many CRC errors: interference on the line, a missing terminating resistor or a wrong baud rate</translation>
    </message>
    <message>
        <source>有其他站号应答: 总线上可能有重复站号</source>
        <translation>Another station answered: two modules on the bus may share a station address</translation>
    </message>
    <message>
        <source>应答常超时: 加大 ReplyTimeoutMs</source>
        <translation>Replies often late: raise ReplyTimeoutMs</translation>
    </message>
    <message>
        <source>站号</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>请求</source>
        <translation>Requests</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Answered</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No answer</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC errors</translation>
    </message>
    <message>
        <source>应答不符 (站号)</source>
        <translation>Mismatch (station)</translation>
    </message>
    <message>
        <source>应答不符 (功能码)</source>
        <translation>Mismatch (function)</translation>
    </message>
    <message>
        <source>应答不符 (长度)</source>
        <translation>Mismatch (length)</translation>
    </message>
    <message>
        <source>应答不符 (寄存器)</source>
        <translation>Mismatch (register)</translation>
    </message>
    <message>
        <source>异常 (代码: 次数)</source>
        <translation>Exceptions (code: count)</translation>
    </message>
    <message>
        <source>迟到应答</source>
        <translation>Late replies</translation>
    </message>
    <message>
        <source>应答时间 p50 (ms)</source>
        <translation>Reply time p50 (ms)</translation>
    </message>
    <message>
        <source>应答时间 p99 (ms)</source>
        <translation>Reply time p99 (ms)</translation>
    </message>
    <message>
        <source>通信统计</source>
        <translation>Communication statistics</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>Total</translation>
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
    <name>velq::TrendWindow</name>
    <message>
        <source>1 分钟</source>
        <translation>1 minute</translation>
    </message>
    <message>
        <source>10 分钟</source>
        <translation>10 minutes</translation>
    </message>
    <message>
        <source>1 小时</source>
        <translation>1 hour</translation>
    </message>
    <message>
        <source>2 小时</source>
        <translation>2 hours</translation>
    </message>
    <message>
        <source>趋势图</source>
        <translation>Trend graph</translation>
    </message>
    <message>
        <source>暂停(&amp;P)</source>
        <translation>&amp;Pause</translation>
    </message>
    <message>
        <source>导出CSV(&amp;E)…</source>
        <translation>&amp;Export CSV…</translation>
    </message>
    <message>
        <source>显示范围:</source>
        <translation>Time span:</translation>
    </message>
    <message>
        <source>点击图例中的通道可隐藏或显示它</source>
        <translation>Click a legend entry to hide or show it</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>物理量</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出失败: %1
%2</source>
        <translation>Export failed: %1
%2</translation>
    </message>
</context>
<context>
    <name>velq::frmMain</name>
    <message>
        <source>已关闭</source>
        <translation>Closed</translation>
    </message>
    <message>
        <source>%1 · %2 8%3%4 · 已打开</source>
        <translation>%1 · %2 8%3%4 · open</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Serial port lost</translation>
    </message>
    <message>
        <source>VELQ 调试软件 %1</source>
        <translation>VELQ Configuration Tool %1</translation>
    </message>
    <message>
        <source>%1 · 已打开</source>
        <translation>%1 · open</translation>
    </message>
    <message>
        <source>上次使用的%1未找到</source>
        <translation>%1 (used last time) not found</translation>
    </message>
    <message>
        <source>未发现串口!
有串口无权限打开: 请将用户加入 dialout 组后重新登录</source>
        <translation>No serial ports found!
Some serial ports may not be opened: add the user to the dialout group and log in again</translation>
    </message>
    <message>
        <source>未发现串口!</source>
        <translation>No serial ports found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>网络端口设置无效, 已忽略: %1</source>
        <translation>Network port setting not valid, ignored: %1</translation>
    </message>
    <message>
        <source>监听中, 不发送</source>
        <translation>Listening, not sending</translation>
    </message>
    <message>
        <source>正在连接: %1</source>
        <translation>Connecting: %1</translation>
    </message>
    <message>
        <source>连接失败: %1: %2</source>
        <translation>Connection failed: %1: %2</translation>
    </message>
    <message>
        <source>打开COM%1失败: %2</source>
        <translation>Cannot open COM%1: %2</translation>
    </message>
    <message>
        <source>设置无法保存: %1</source>
        <translation>Settings cannot be saved: %1</translation>
    </message>
    <message>
        <source>连接已断开: %1</source>
        <translation>Connection lost: %1</translation>
    </message>
    <message>
        <source>串口已断开: COM%1</source>
        <translation>Serial port lost: COM%1</translation>
    </message>
    <message>
        <source>刷新串口: 发现 %1 个串口: %2</source>
        <translation>Refresh ports: %1 serial ports found: %2</translation>
    </message>
    <message>
        <source>刷新串口: 未发现串口</source>
        <translation>Refresh ports: no serial ports found</translation>
    </message>
</context>
<context>
    <name>velq::frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>VELQ 变送模块调试软件 Vantrel</source>
        <translation>VELQ transmitter configuration tool Vantrel</translation>
    </message>
    <message>
        <source>变送模块调试软件</source>
        <translation>Transmitter module configuration tool</translation>
    </message>
</context>
</TS>
