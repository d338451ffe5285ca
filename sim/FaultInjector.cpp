/*
 * Turns one finished reply into the timed pieces that go out on the line, spoiling it by chance on
 * the way. Shape draws each fault in a fixed order from one seeded generator, so the same seed,
 * options and sequence of replies give the same faults again. The order matters: an exception
 * replaces the reply before its CRC can be damaged, and the late pause lands on whichever piece
 * goes first.
 */
#include "sim/FaultInjector.h"

#include "sim/SimModule.h"

namespace velq::sim {

namespace {

void AddNote(std::string& note, const std::string& what) {
    if (!note.empty())
        note += ", ";
    note += what;
}

}  // namespace

FaultInjector::FaultInjector(const FaultOptions& options, std::uint32_t seed)
    : m_options(options), m_rng(seed ^ 0x5EEDFA17u) {}

// Shares at or beyond the ends use up no random number, so moving one share off 0 or 1 shifts the
// later draws.
bool FaultInjector::Draw(double share) {
    if (share <= 0)
        return false;
    if (share >= 1)
        return true;
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < share;
}

std::vector<ReplyPiece> FaultInjector::Shape(Bytes reply, std::string& note) {
    note.clear();
    if (reply.size() < 4)
        return {{0, std::move(reply)}};

    if (m_options.exceptionCode != 0 && Draw(m_options.exceptionShare)) {
        reply = WithCRC(
            {reply[0], static_cast<std::uint8_t>(reply[1] | 0x80), m_options.exceptionCode});
        AddNote(note, "exception " + std::to_string(m_options.exceptionCode));
    }
    if (Draw(m_options.drop)) {
        AddNote(note, "dropped");
        return {};
    }
    if (Draw(m_options.badCrc)) {
        reply[reply.size() - 1] ^= 0xFF;
        AddNote(note, "bad CRC");
    }
    Millis pause = 0;
    if (Draw(m_options.late)) {
        pause = m_options.lateMs;
        AddNote(note, "late " + std::to_string(m_options.lateMs) + " ms");
    }
    std::vector<ReplyPiece> pieces;
    if (Draw(m_options.noise)) {
        Bytes noise(std::uniform_int_distribution<int>(1, 8)(m_rng));
        for (auto& b : noise)
            b = static_cast<std::uint8_t>(m_rng() & 0xFF);
        pieces.push_back({pause, std::move(noise)});
        // The noise has taken the late pause, so the reply follows it without waiting again.
        pause = 0;
        AddNote(note, "noise");
    }
    if (Draw(m_options.split)) {
        const auto cut = reply.begin() + static_cast<std::ptrdiff_t>(reply.size() / 2);
        pieces.push_back({pause, Bytes(reply.begin(), cut)});
        pieces.push_back({m_options.splitPauseMs, Bytes(cut, reply.end())});
        AddNote(note, "split " + std::to_string(m_options.splitPauseMs) + " ms");
    } else {
        pieces.push_back({pause, std::move(reply)});
    }
    return pieces;
}

}  // namespace velq::sim
