#include "session/FileErrorText.h"

#include <cerrno>
#include <cstring>

namespace velq {

QString SystemErrorText(int error) {
    // The system's own Chinese messages for what a file write meets, so a
    // full disk reads the same on a machine without the Chinese locale.
    struct Row {
        int error;
        const char* text;
    };
    static const Row kRows[] = {
        {ENOSPC, "设备上没有空间"},    {EDQUOT, "超出磁盘限额"},       {EACCES, "权限不够"},
        {EPERM, "不允许的操作"},       {ENOENT, "没有那个文件或目录"}, {ENOTDIR, "不是目录"},
        {EISDIR, "是一个目录"},        {EROFS, "只读文件系统"},        {EIO, "输入/输出错误"},
        {EFBIG, "文件过大"},           {EMFILE, "打开的文件过多"},     {ENAMETOOLONG, "文件名过长"},
        {ELOOP, "符号连接的层数过多"}, {ENXIO, "没有那个设备或地址"},  {ENODEV, "没有那个设备"},
        {EPIPE, "断开的管道"},         {EINVAL, "无效的参数"},         {ETXTBSY, "文本文件忙"},
        {EBUSY, "设备或资源忙"},       {EAGAIN, "资源暂时不可用"},     {EBADF, "错误的文件描述符"},
        {ENOMEM, "无法分配内存"},
    };
    for (const Row& row : kRows)
        if (row.error == error)
            return QString::fromUtf8(row.text);
    return QString::fromLocal8Bit(std::strerror(error));
}

QString FileFaultText(const FileFault& fault) {
    switch (fault.kind) {
        case FileFault::Kind::System:
            return SystemErrorText(fault.error);
        case FileFault::Kind::SymbolicLink:
            return QStringLiteral("是符号链接, 不写入");
        case FileFault::Kind::NotRegular:
            return QStringLiteral("不是普通文件");
        case FileFault::Kind::Deleted:
            return QStringLiteral("文件已被删除");
        case FileFault::Kind::NotLines:
            return QStringLiteral("末尾不是完整的行, 不是按行写的文件");
        case FileFault::Kind::None:
            break;
    }
    return QString();
}

}  // namespace velq
