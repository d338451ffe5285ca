#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "device/RawValues.h"

namespace velq::cli {

// --- what a reply shows, by the core's own texts -----------------------------

// CH1 .. CH12 (or fewer) as the window's boxes show them: tenths, "错误" for
// the error mark.
QStringList ChannelTexts(const std::vector<std::uint16_t>& values);
// The channel value for --json: tenths as a number, null for the error mark.
QJsonValue ChannelJsonValue(std::uint16_t value);
QString TemperatureText(std::uint16_t value);
QString IdText(std::uint16_t value);

// A raw converter read: the value as the layout's box shows it, and MAV.
struct RawTexts {
    QString raw;
    RawReading reading;
};
RawTexts RawValueTexts(RawLayout layout, std::uint16_t word, int typeIndex);

// --- output ----------------------------------------------------------------

// Columns padded to the widest cell, counting a CJK character as two.
QString Table(const std::vector<QStringList>& rows);
int DisplayWidth(const QString& text);

// UTF-8, as it stands, flushed at once; false when the stream refused it
// (a full disk, a closed pipe), whose reason WriteError then gives.
bool Print(std::FILE* to, const QString& text);
bool Write(std::FILE* to, const QByteArray& bytes);
// What is still buffered for `to` written out, with the same record.
bool Flush(std::FILE* to);
// The errno of the first write to `to` that failed; 0 while none did.
int WriteError(std::FILE* to);

// Progress of a long command on stderr: one bar redrawn in place on a
// terminal, one line per step otherwise (a log keeps every step).
class Progress {
  public:
    // A quiet progress says nothing (velq-cli -q).
    Progress(std::FILE* to, QString title, int total, bool quiet = false);
    ~Progress();
    void Step(int done, const QString& what);
    // A line of its own, above the bar (a step's outcome: quiet too).
    void Line(const QString& text);
    void Finish();

  private:
    std::FILE* m_to;
    QString m_title;
    int m_total;
    bool m_tty;
    bool m_quiet;
    bool m_drawn = false;
};

}  // namespace velq::cli
