#pragma once

#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "serial/Bytes.h"

namespace velq::test {

// libmodbus's RTU backend on the slave side of a pseudo-terminal. libmodbus
// has no public CRC function, so Frame() lets it frame a raw request and reads
// back from the master side what it wrote: the bytes followed by its CRC.
class LibmodbusRtuPeer {
  public:
    LibmodbusRtuPeer() {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0)
            return;
        if (grantpt(m_master) != 0 || unlockpt(m_master) != 0)
            return;
        const char* slave = ptsname(m_master);
        if (!slave)
            return;
        m_ctx = modbus_new_rtu(slave, 9600, 'N', 8, 1);
        if (!m_ctx)
            return;
        if (modbus_connect(m_ctx) != 0) {
            modbus_free(m_ctx);
            m_ctx = nullptr;
        }
    }
    ~LibmodbusRtuPeer() {
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        if (m_master >= 0)
            close(m_master);
    }
    LibmodbusRtuPeer(const LibmodbusRtuPeer&) = delete;
    LibmodbusRtuPeer& operator=(const LibmodbusRtuPeer&) = delete;

    bool Ready() const { return m_ctx != nullptr; }

    // libmodbus takes 2 to 254 bytes: station, function code and up to a full PDU of data.
    static constexpr std::size_t kMinRaw = 2;
    static constexpr std::size_t kMaxRaw = MODBUS_MAX_PDU_LENGTH + 1;

    // The frame libmodbus puts on the line for these bytes, CRC included.
    std::optional<Bytes> Frame(const Bytes& raw) {
        if (!m_ctx)
            return std::nullopt;
        const int sent = modbus_send_raw_request(m_ctx, raw.data(), static_cast<int>(raw.size()));
        if (sent != static_cast<int>(raw.size()) + 2)
            return std::nullopt;
        Bytes out;
        std::uint8_t buf[512];
        while (out.size() < static_cast<std::size_t>(sent)) {
            pollfd p{m_master, POLLIN, 0};
            // A local pseudo-terminal delivers at once; the wait only guards a hang.
            if (poll(&p, 1, 2000) <= 0)
                return std::nullopt;
            const ssize_t n = read(m_master, buf, sizeof buf);
            if (n <= 0)
                return std::nullopt;
            out.insert(out.end(), buf, buf + n);
        }
        if (out.size() != static_cast<std::size_t>(sent))
            return std::nullopt;
        return out;
    }

  private:
    int m_master = -1;
    modbus_t* m_ctx = nullptr;
};

}  // namespace velq::test
