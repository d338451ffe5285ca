#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

#include "serial/Bytes.h"

namespace velq {

// A capture file in the classic pcap format (microsecond times, the host's
// byte order as the format allows), one packet per Modbus RTU frame. The
// link type is 147, the first of the user types: Wireshark decodes it as
// Modbus RTU once user DLT 0 is set to the mbrtu protocol.
class PcapFile {
  public:
    static constexpr std::uint32_t kLinkType = 147;

    // The file's header, and one frame's record with its time in
    // microseconds since the Unix epoch: for a capture saved whole.
    static QByteArray Header();
    static QByteArray Record(const Bytes& frame, std::int64_t unixUs);

    // Creates (or empties) the file and writes its header; false when the
    // file could not be written (ErrorText says why).
    bool Open(const QString& path);
    // One frame with its time in microseconds since the Unix epoch.
    bool Write(const Bytes& frame, std::int64_t unixUs);
    bool Close();
    QString ErrorText() const { return m_file.errorString(); }
    std::uint64_t Packets() const { return m_packets; }

  private:
    QFile m_file;
    std::uint64_t m_packets = 0;
};

}  // namespace velq
