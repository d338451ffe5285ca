/*
 * Turns timed bytes into events. Feed appends a chunk to m_bytes, with an arrival time for each
 * byte in m_times, and Scan works on the front of that buffer. There it tries three readings: the
 * awaited reply, a request, and a reply without a request. A hit is cut off by TakeFrame, a
 * possible start waits for more bytes, and otherwise Skip moves one byte into the m_noise run. A
 * request that expects an answer stays in m_pending until a good or bad reply, a later request or
 * a time-out settles it.
 */
#include "modbus/BusFramer.h"

#include <algorithm>
#include <limits>

#include "modbus/FrameCodec.h"
#include "modbus/ReplyMatch.h"

namespace velq {

namespace {

// A run of skipped bytes is told once it ends in silence, or in pieces of this
// many while the line never falls quiet (a listener at the wrong rate): the
// run is held only until then.
constexpr std::size_t kNoiseRunLimit = 4096;

// The cast holds for the lengths passed here: the longest request is 9 + 246 and the longest read
// reply 5 + 250, both 255 bytes.
bool GoodCrc(const Bytes& bytes, std::size_t length) {
    return CheckCRC(bytes, static_cast<std::int16_t>(length));
}

bool IsFunction(std::uint8_t f) {
    return f == 0x03 || f == 0x04 || f == 0x06 || f == 0x10;
}

}  // namespace

// At 9600 baud this is 38,500,000 / 9600, cut down to 4010 microseconds. A baud of zero or less
// gives 0 instead of a division by zero.
std::int64_t FramePauseUs(int baud) {
    if (baud <= 0)
        return 0;
    return static_cast<std::int64_t>(3.5 * 11 * 1'000'000.0 / baud);
}

BusFramer::BusFramer(BusFramerOptions options) : m_options(options) {}

// The reply the waiting request expects, at the start of the bytes.
BusFramer::Candidate BusFramer::PendingReplyAt() const {
    if (!m_pending || m_bytes.empty())
        return {};
    const ModbusRequest& r = m_pending->request;
    // Measured to the arrival of the first buffered byte, not to the present, so a reply that
    // began in time may still finish later.
    if (m_times[0] - m_pending->frame.lastUs > m_options.replyTimeoutUs)
        return {};
    if (m_bytes[0] != r.station)
        return {};
    // Wait with length 0 means that the frame's full length is not known yet.
    if (m_bytes.size() < 2)
        return {Try::Wait, 0};
    if (m_bytes[1] != r.function && m_bytes[1] != (r.function | 0x80))
        return {};
    const auto length = ExpectedReplyLength(r, m_bytes);
    if (!length)
        return {};
    if (m_bytes.size() < *length)
        return {Try::Wait, *length};
    const Bytes frame(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(*length));
    switch (MatchReply(r, frame)) {
        case ReplyFault::None:
            return {Try::Found, *length};
        case ReplyFault::Crc:
            return {Try::BadCrc, *length};
        default:
            return {};
    }
}

// A request of one of the four functions, with a count the function allows.
BusFramer::Candidate BusFramer::RequestAt() const {
    const Bytes& b = m_bytes;
    if (b.empty() || b[0] > 247)
        return {};
    if (b.size() < 2)
        return {Try::Wait, 0};
    const std::uint8_t f = b[1];
    // A read sent to station 0 is refused because a broadcast gets no answer; writes to station 0
    // pass.
    if (!IsFunction(f) || (b[0] == 0 && (f == 0x03 || f == 0x04)))
        return {};
    std::size_t length = 8;
    if (f == 0x10) {
        if (b.size() < 7)
            return {Try::Wait, 0};
        // The register count and the byte count must agree. Two registers need b[6] = 4 and make a
        // frame of 9 + 4 = 13 bytes; the limit of 123 registers makes 255.
        const unsigned count = b[4] << 8 | b[5];
        if (count < 1 || count > 123 || b[6] != 2 * count)
            return {};
        length = 9 + b[6];
    } else if (f != 0x06 && b.size() >= 6) {
        // Only reads are checked here, since in function 06 these two bytes are the value written
        // and may be anything. Checking at six bytes drops an impossible count without waiting for
        // the CRC.
        const unsigned count = b[4] << 8 | b[5];
        if (count < 1 || count > 125)
            return {};
    }
    if (b.size() < length)
        return {Try::Wait, length};
    if (!GoodCrc(b, length))
        return {Try::BadCrc, length};
    const Bytes body(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length - 2));
    // Scan parses the same bytes again and dereferences the result unchecked, so Found must not be
    // returned unless ParseRequest succeeds.
    return ParseRequest(body) ? Candidate{Try::Found, length} : Candidate{};
}

// A good reply shape with no request to go by: a read reply by its byte
// count, a write-multiple echo, an exception. (A 06 echo is a 06 request.)
BusFramer::Candidate BusFramer::OrphanReplyAt() const {
    const Bytes& b = m_bytes;
    if (b.empty() || b[0] < 1 || b[0] > 247)
        return {};
    if (b.size() < 2)
        return {Try::Wait, 0};
    std::size_t length = 0;
    switch (b[1]) {
        case 0x03:
        case 0x04:
            if (b.size() < 3)
                return {Try::Wait, 0};
            // Registers are two bytes each, so the byte count must be even, and 250 bytes are 125
            // registers. A count of 4 gives 5 + 4 = 9 bytes in all.
            if (b[2] == 0 || b[2] % 2 != 0 || b[2] > 250)
                return {};
            length = 5 + b[2];
            break;
        case 0x10:
            length = 8;
            break;
        case 0x83:
        case 0x84:
        case 0x86:
        case 0x90:
            length = 5;
            break;
        default:
            return {};
    }
    if (b.size() < length)
        return {Try::Wait, length};
    // A failed CRC is No here, not BadCrc: with no request to go by, the shape alone is too weak
    // to report a CRC error.
    return GoodCrc(b, length) ? Candidate{Try::Found, length} : Candidate{};
}

// Needs 1 <= length <= m_bytes.size(). Bytes and times are erased together, because m_times[i]
// must stay the arrival time of m_bytes[i]. Bytes of one chunk share a time, so a split can only
// show between chunks.
HeardFrame BusFramer::TakeFrame(std::size_t length) {
    HeardFrame f;
    const auto n = static_cast<std::ptrdiff_t>(length);
    f.bytes.assign(m_bytes.begin(), m_bytes.begin() + n);
    f.firstUs = m_times.front();
    f.lastUs = m_times[length - 1];
    for (std::size_t i = 1; i < length; ++i)
        if (m_times[i] - m_times[i - 1] > m_options.splitGapUs)
            f.split = true;
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + n);
    m_times.erase(m_times.begin(), m_times.begin() + n);
    ++m_counts.frames;
    if (f.split)
        ++m_counts.splits;
    return f;
}

void BusFramer::Skip() {
    if (m_noise.bytes.empty())
        m_noise.firstUs = m_times.front();
    m_noise.bytes.push_back(m_bytes.front());
    m_noise.lastUs = m_times.front();
    m_bytes.erase(m_bytes.begin());
    m_times.erase(m_times.begin());
}

// The skipped run ends. It held a frame with a bad CRC when such a frame
// started in it and all of it was skipped, unless the good reply came after
// it; the bytes around that frame are noise.
void BusFramer::FlushNoise(bool replyCame, std::vector<HeardEvent>& out) {
    if (m_noise.bytes.empty())
        return;
    // The whole suspect frame must lie in the run: one of 8 bytes starting at 3 needs at least 11
    // skipped bytes. If a good frame was found inside it, fewer were skipped and the run is plain
    // noise.
    const bool badCrc = m_badCrcLength > 0 && m_noise.bytes.size() >= m_badCrcAt + m_badCrcLength &&
                        !(m_badCrcIsReply && replyCame);
    const auto noise = [&](std::size_t from, std::size_t to) {
        if (from >= to)
            return;
        HeardEvent e;
        e.kind = HeardEvent::Kind::Noise;
        e.replyFrame.bytes.assign(m_noise.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                  m_noise.bytes.begin() + static_cast<std::ptrdiff_t>(to));
        // Each piece carries the times of the whole run, as single times are not kept for skipped
        // bytes.
        e.replyFrame.firstUs = m_noise.firstUs;
        e.replyFrame.lastUs = m_noise.lastUs;
        ++m_counts.noiseRuns;
        m_counts.noiseBytes += to - from;
        out.push_back(std::move(e));
    };
    if (!badCrc) {
        noise(0, m_noise.bytes.size());
    } else {
        // A run of 14 bytes with an 8-byte bad frame at 3 gives noise 0 to 3, a CRC error 3 to 11
        // and noise 11 to 14; empty pieces give no event.
        noise(0, m_badCrcAt);
        HeardEvent e;
        e.kind = HeardEvent::Kind::CrcError;
        ++m_counts.crcErrors;
        if (m_badCrcIsReply && m_pending) {
            e.request = m_pending->request;
            e.requestFrame = m_pending->frame;
            // The bad reply settles the request, so no NoReply event follows for it.
            m_pending.reset();
        }
        const std::size_t end = m_badCrcAt + m_badCrcLength;
        e.replyFrame.bytes.assign(m_noise.bytes.begin() + static_cast<std::ptrdiff_t>(m_badCrcAt),
                                  m_noise.bytes.begin() + static_cast<std::ptrdiff_t>(end));
        e.replyFrame.firstUs = m_noise.firstUs;
        e.replyFrame.lastUs = m_noise.lastUs;
        out.push_back(std::move(e));
        noise(end, m_noise.bytes.size());
    }
    m_noise = {};
    m_badCrcAt = 0;
    m_badCrcLength = 0;
    m_badCrcIsReply = false;
}

void BusFramer::ExpireBefore(std::int64_t atUs, std::vector<HeardEvent>& out) {
    if (!m_pending || atUs - m_pending->frame.lastUs <= m_options.replyTimeoutUs)
        return;
    // A bad reply skipped before the time-out is the request's answer.
    FlushNoise(false, out);
    // The flush may have reported a bad reply and cleared m_pending, so it has to be tested again.
    if (!m_pending)
        return;
    HeardEvent e;
    e.kind = HeardEvent::Kind::NoReply;
    e.request = m_pending->request;
    e.requestFrame = std::move(m_pending->frame);
    m_pending.reset();
    ++m_counts.noReply;
    out.push_back(std::move(e));
}

void BusFramer::Scan(std::int64_t nowUs, bool finishing, std::vector<HeardEvent>& out) {
    while (!m_bytes.empty()) {
        // Uses the front byte's arrival time, so a request is not timed out while bytes that came
        // in time are still being read.
        ExpireBefore(m_times.front(), out);
        const Candidate reply = PendingReplyAt();
        const Candidate request = RequestAt();
        const Candidate orphan = OrphanReplyAt();
        const bool stale = finishing || nowUs - m_times.front() > m_options.replyTimeoutUs;

        // The awaited reply goes first because a good 06 reply is byte for byte its request; tried
        // the other way round, it would count as a new request.
        if (reply.result == Try::Found) {
            FlushNoise(true, out);
            HeardEvent e;
            e.kind = HeardEvent::Kind::Pair;
            e.request = m_pending->request;
            e.requestFrame = std::move(m_pending->frame);
            m_pending.reset();
            e.replyFrame = TakeFrame(reply.length);
            ++m_counts.pairs;
            if (e.IsException())
                ++m_counts.exceptions;
            out.push_back(std::move(e));
            continue;
        }
        if (request.result == Try::Found) {
            FlushNoise(false, out);
            // The master asked again, or asked another station: the one
            // before had no reply.
            if (m_pending)
                ExpireBefore(std::numeric_limits<std::int64_t>::max(), out);
            const std::size_t body = request.length - 2;
            ModbusRequest r = *ParseRequest(
                Bytes(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(body)));
            HeardFrame frame = TakeFrame(request.length);
            if (r.station == 0) {
                HeardEvent e;
                e.kind = HeardEvent::Kind::Broadcast;
                e.request = r;
                e.requestFrame = std::move(frame);
                ++m_counts.broadcasts;
                out.push_back(std::move(e));
            } else {
                m_pending = Pending{std::move(r), std::move(frame)};
            }
            continue;
        }
        if (orphan.result == Try::Found) {
            FlushNoise(false, out);
            HeardEvent e;
            e.kind = HeardEvent::Kind::Orphan;
            // The waiting request is only copied into the event and stays pending, since its own
            // reply may still come.
            if (m_pending)
                e.waiting = m_pending->request;
            e.replyFrame = TakeFrame(orphan.length);
            ++m_counts.orphans;
            out.push_back(std::move(e));
            continue;
        }
        const bool waiting =
            reply.result == Try::Wait || request.result == Try::Wait || orphan.result == Try::Wait;
        // One reading that may yet complete is enough to hold the buffer, even if another has
        // already failed. Once the front byte is stale, or the stream has ended, it is skipped
        // instead.
        if (waiting && !stale)
            return;
        // Only the first bad frame of a run is remembered; FlushNoise clears the mark for the next
        // run. The offset is taken before Skip adds the frame's first byte to the run.
        if (m_badCrcLength == 0) {
            m_badCrcAt = m_noise.bytes.size();
            if (reply.result == Try::BadCrc) {
                m_badCrcLength = reply.length;
                m_badCrcIsReply = true;
            } else if (request.result == Try::BadCrc) {
                m_badCrcLength = request.length;
            }
        }
        Skip();
        if (m_noise.bytes.size() >= kNoiseRunLimit)
            FlushNoise(false, out);
    }
    // Nothing left to read: a run of skipped bytes ends with the silence.
    if (finishing || (!m_noise.bytes.empty() && nowUs - m_noise.lastUs > m_options.splitGapUs))
        FlushNoise(false, out);
    ExpireBefore(finishing ? std::numeric_limits<std::int64_t>::max() : nowUs, out);
}

std::vector<HeardEvent> BusFramer::Feed(const Bytes& chunk, std::int64_t atUs) {
    std::vector<HeardEvent> out;
    // Time never runs backwards here: an earlier stamp is raised to the latest one seen, which
    // keeps the gaps from going negative.
    m_lastUs = std::max(m_lastUs, atUs);
    // Time-outs that ran out before this chunk came.
    if (m_bytes.empty())
        Scan(m_lastUs, false, out);
    m_bytes.insert(m_bytes.end(), chunk.begin(), chunk.end());
    m_times.insert(m_times.end(), chunk.size(), m_lastUs);
    Scan(m_lastUs, false, out);
    return out;
}

std::vector<HeardEvent> BusFramer::Tick(std::int64_t nowUs) {
    std::vector<HeardEvent> out;
    m_lastUs = std::max(m_lastUs, nowUs);
    Scan(m_lastUs, false, out);
    return out;
}

std::vector<HeardEvent> BusFramer::Finish() {
    std::vector<HeardEvent> out;
    // With finishing set, incomplete frames no longer wait: their bytes are skipped one by one,
    // the last run is flushed and a pending request becomes NoReply.
    Scan(std::numeric_limits<std::int64_t>::max(), true, out);
    return out;
}

}  // namespace velq
