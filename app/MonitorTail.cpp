#include "app/MonitorTail.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace velq {

MonitorTail::MonitorTail(int maxLines) : m_maxLines(std::max(1, maxLines)) {}

QString MonitorTail::Notice(std::int64_t dropped) {
    return QCoreApplication::translate("MonitorTail", "… 之前的记录已省略 %1 行").arg(dropped);
}

void MonitorTail::Trim(QTextDocument& doc) {
    // The box may have been emptied (or the notice edited) since the last
    // trim: the count then starts again.
    const bool hasNotice = m_dropped > 0 && doc.firstBlock().text() == Notice(m_dropped);
    if (!hasNotice)
        m_dropped = 0;
    const int head = hasNotice ? 1 : 0;
    // After the last line break the document holds one empty block more.
    const int tail = doc.lastBlock().length() <= 1 ? 1 : 0;
    const int lines = doc.blockCount() - head - tail;
    if (lines <= m_maxLines)
        return;
    const int drop = lines - m_maxLines;
    const QTextBlock firstKept = doc.findBlockByNumber(head + drop);
    if (!firstKept.isValid())
        return;
    // The notice and the dropped lines become one new notice, in one edit.
    QTextCursor c(&doc);
    c.setPosition(0);
    c.setPosition(firstKept.position() - 1, QTextCursor::KeepAnchor);
    m_dropped += drop;
    // Digits of equal width: the notice never narrows as its count grows. The
    // box's layout rescans every line whenever its widest line narrows, and
    // the notice is often the widest.
    if (m_noticeFamily.isEmpty())
        m_noticeFamily = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QTextCharFormat format = firstKept.charFormat();
    format.setFontFamilies({m_noticeFamily});
    c.insertText(Notice(m_dropped), format);
}

}  // namespace velq
