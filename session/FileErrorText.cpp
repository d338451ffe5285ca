/*
 * Turns the reason a file could not be opened or written into one sentence for the user. The
 * fault's kind picks the sentence, and a system error goes on to a table of errno texts, with the
 * C library's own message for what the table lacks. Texts pass through Qt's translator at each
 * call, so the language follows the translator installed at that moment.
 */
#include "session/FileErrorText.h"

#include <locale.h>
#include <QCoreApplication>
#include <cerrno>
#include <cstring>

namespace velq {

// A linear scan of the table decides first: ENOSPC gives "设备上没有空间", or its translation if there is
// one. Only an errno without a row reaches the C library.
QString SystemErrorText(int error) {
    // The system's own Chinese messages for what a file write meets, so a
    // full disk reads the same on a machine without the Chinese locale.
    struct Row {
        int error;
        // The source text is also the translation's key: QT_TRANSLATE_NOOP only marks it for
        // extraction, so translate() below must name the same context.
        const char* text;
    };
    static const Row kRows[] = {
        {ENOSPC, QT_TRANSLATE_NOOP("FileErrorText", "设备上没有空间")},
        {EDQUOT, QT_TRANSLATE_NOOP("FileErrorText", "超出磁盘限额")},
        {EACCES, QT_TRANSLATE_NOOP("FileErrorText", "权限不够")},
        {EPERM, QT_TRANSLATE_NOOP("FileErrorText", "不允许的操作")},
        {ENOENT, QT_TRANSLATE_NOOP("FileErrorText", "没有那个文件或目录")},
        {ENOTDIR, QT_TRANSLATE_NOOP("FileErrorText", "不是目录")},
        {EISDIR, QT_TRANSLATE_NOOP("FileErrorText", "是一个目录")},
        {EROFS, QT_TRANSLATE_NOOP("FileErrorText", "只读文件系统")},
        {EIO, QT_TRANSLATE_NOOP("FileErrorText", "输入/输出错误")},
        {EFBIG, QT_TRANSLATE_NOOP("FileErrorText", "文件过大")},
        {EMFILE, QT_TRANSLATE_NOOP("FileErrorText", "打开的文件过多")},
        {ENAMETOOLONG, QT_TRANSLATE_NOOP("FileErrorText", "文件名过长")},
        {ELOOP, QT_TRANSLATE_NOOP("FileErrorText", "符号连接的层数过多")},
        {ENXIO, QT_TRANSLATE_NOOP("FileErrorText", "没有那个设备或地址")},
        {ENODEV, QT_TRANSLATE_NOOP("FileErrorText", "没有那个设备")},
        {EPIPE, QT_TRANSLATE_NOOP("FileErrorText", "断开的管道")},
        {EINVAL, QT_TRANSLATE_NOOP("FileErrorText", "无效的参数")},
        {ETXTBSY, QT_TRANSLATE_NOOP("FileErrorText", "文本文件忙")},
        {EBUSY, QT_TRANSLATE_NOOP("FileErrorText", "设备或资源忙")},
        {EAGAIN, QT_TRANSLATE_NOOP("FileErrorText", "资源暂时不可用")},
        {EBADF, QT_TRANSLATE_NOOP("FileErrorText", "错误的文件描述符")},
        {ENOMEM, QT_TRANSLATE_NOOP("FileErrorText", "无法分配内存")},
    };
    for (const Row& row : kRows)
        if (row.error == error)
            return QCoreApplication::translate("FileErrorText", row.text);
    // Another error in the system's words: in the process's locale, or in
    // English when velq speaks English (the C locale's messages are English).
    const bool english =
        QCoreApplication::translate(
            "FileErrorText", "zh_CN",
            "the language of the system's own error texts: en for English") == QLatin1String("en");
    // Without a translation, translate() returns "zh_CN" unchanged, so this is false and the
    // process's locale words the message.
    if (english) {
        // Made once, at first need, and kept while the process runs. If newlocale fails it returns
        // null, and strerror below answers instead.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        if (c)
            return QString::fromUtf8(strerror_l(error, c));
    }
    // The QString holds its own copy, so a later strerror call that reuses the buffer does not
    // change it.
    return QString::fromLocal8Bit(std::strerror(error));
}

QString FileFaultText(const FileFault& fault) {
    switch (fault.kind) {
        case FileFault::Kind::System:
            return SystemErrorText(fault.error);
        case FileFault::Kind::SymbolicLink:
            return QCoreApplication::translate("FileErrorText", "是符号链接, 不写入");
        case FileFault::Kind::NotRegular:
            return QCoreApplication::translate("FileErrorText", "不是普通文件");
        case FileFault::Kind::Deleted:
            return QCoreApplication::translate("FileErrorText", "文件已被删除");
        case FileFault::Kind::NotLines:
            return QCoreApplication::translate("FileErrorText",
                                               "末尾不是完整的行, 不是按行写的文件");
        // No fault has no text: the caller gets a null QString.
        case FileFault::Kind::None:
            break;
    }
    return QString();
}

}  // namespace velq
