#pragma once

#include <QString>
#include <cstdint>

class QTextDocument;

namespace velq {

// Keeps the monitor box to its last lines: a day of continuous reading would
// otherwise fill the memory. Older lines leave from the top, and a first line
// says how many have gone, so the operator knows the record is cut.
class MonitorTail {
  public:
    explicit MonitorTail(int maxLines);

    // Call after text ending in a line break was appended to doc.
    void Trim(QTextDocument& doc);

    // Lines dropped since the box was last emptied.
    std::int64_t Dropped() const { return m_dropped; }
    static QString Notice(std::int64_t dropped);

  private:
    int m_maxLines;
    std::int64_t m_dropped = 0;
    QString m_noticeFamily;  // fixed pitch, found at the first trim
};

}  // namespace velq
