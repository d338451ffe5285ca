/*
 * Writes frames to a capture file in the classic pcap format: a file header, then a short header
 * and the bytes for each frame. Building the bytes is kept apart from writing them. Open must come
 * before Write, which returns false on a file that is not open.
 */
#include "session/PcapFile.h"

#include <cstring>

namespace velq {

namespace {

// Copies the value in host byte order; readers learn that order from the magic number, so all
// fields must use it.
void Put32(QByteArray& out, std::uint32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

void Put16(QByteArray& out, std::uint16_t v) {
    char b[2];
    std::memcpy(b, &v, 2);
    out.append(b, 2);
}

}  // namespace

QByteArray PcapFile::Header() {
    QByteArray header;
    Put32(header, 0xA1B2C3D4);  // microsecond times, written in the host's order
    // Format version 2.4.
    Put16(header, 2);
    Put16(header, 4);
    Put32(header, 0);      // times are UTC
    Put32(header, 0);      // accuracy
    Put32(header, 65535);  // snapshot length
    Put32(header, kLinkType);
    return header;
}

QByteArray PcapFile::Record(const Bytes& frame, std::int64_t unixUs) {
    QByteArray record;
    // Whole seconds, then the rest: 5250000 gives 5 and 250000.
    Put32(record, static_cast<std::uint32_t>(unixUs / 1'000'000));
    Put32(record, static_cast<std::uint32_t>(unixUs % 1'000'000));
    // Captured and original length are equal, as frames are stored whole.
    Put32(record, static_cast<std::uint32_t>(frame.size()));
    Put32(record, static_cast<std::uint32_t>(frame.size()));
    record.append(reinterpret_cast<const char*>(frame.data()),
                  static_cast<qsizetype>(frame.size()));
    return record;
}

bool PcapFile::Open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray header = Header();
    return m_file.write(header) == header.size() && m_file.flush();
}

bool PcapFile::Write(const Bytes& frame, std::int64_t unixUs) {
    if (!m_file.isOpen())
        return false;
    const QByteArray record = Record(frame, unixUs);
    // Each packet reaches the file as it comes, so a capture cut short keeps it.
    if (m_file.write(record) != record.size() || !m_file.flush())
        return false;
    ++m_packets;
    return true;
}

bool PcapFile::Close() {
    if (!m_file.isOpen())
        return true;
    // Flushed before closing so that a failed last write still shows in the result.
    const bool ok = m_file.flush();
    m_file.close();
    return ok && m_file.error() == QFileDevice::NoError;
}

}  // namespace velq
