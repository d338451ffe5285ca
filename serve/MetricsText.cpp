/*
 * Builds one page in the Prometheus text format from the current state of a PollSchedule.
 * MetricsText goes through the stations again for each metric, because the format keeps the
 * samples of a metric together under its HELP and TYPE lines. Channel values and error flags
 * appear only for stations with a recent reading; the other metrics do not need one. Nothing is
 * kept between calls.
 */
#include "serve/MetricsText.h"

#include <cstdio>

#include "device/NumberText.h"

namespace velq {

namespace {

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", s);
    return text;
}

void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

}  // namespace

std::string EscapeLabel(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    // One pass over the input, so a backslash added for a quote is not escaped again.
    for (const char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string MetricsText(const std::string& port, const PollSchedule& poll, std::uint32_t now,
                        int clients) {
    const std::string portLabel = "port=\"" + EscapeLabel(port) + "\"";
    const auto labels = [&](const PolledStation& s) {
        return portLabel + ",station=\"" + std::to_string(s.station) + "\"";
    };
    // A reading is fresh for less than two poll intervals: at 1000 ms an age of 1999 passes and
    // 2000 does not. The loops below dereference s.words only after this has returned true.
    const auto fresh = [&](const PolledStation& s) {
        if (s.state == PolledStation::State::NoLine)
            return false;
        const std::optional<std::uint32_t> age = s.AgeMs(now);
        return age && *age < 2u * static_cast<std::uint32_t>(poll.IntervalMs());
    };
    std::string out;
    Family(out, "velq_up", "gauge", "1 while the station answers, 0 otherwise.");
    for (const PolledStation& s : poll.Stations())
        out += "velq_up{" + labels(s) + "} " + (s.Up() ? "1" : "0") + "\n";

    Family(out, "velq_channel_value", "gauge",
           "The channel's last value as the module gives it, in the unit of its input type.");
    for (const PolledStation& s : poll.Stations()) {
        if (!fresh(s))
            continue;
        for (int ch = 0; ch < 12; ++ch) {
            // The word is read as signed, so 0xFFF6 is -10.
            const auto raw = static_cast<std::int16_t>((*s.words)[ch]);
            // A marked channel gets no value sample at all; it shows up as 1 in velq_channel_error
            // instead.
            if (raw == kErrorMark)
                continue;
            out += "velq_channel_value{" + labels(s) + ",channel=\"" + std::to_string(ch + 1) +
                   "\"} " + TenthsText(raw) + "\n";
        }
    }
    Family(out, "velq_channel_error", "gauge",
           "1 when the module marks the channel as not measurable, 0 otherwise.");
    for (const PolledStation& s : poll.Stations()) {
        if (!fresh(s))
            continue;
        for (int ch = 0; ch < 12; ++ch) {
            const auto raw = static_cast<std::int16_t>((*s.words)[ch]);
            out += "velq_channel_error{" + labels(s) + ",channel=\"" + std::to_string(ch + 1) +
                   "\"} " + (raw == kErrorMark ? "1" : "0") + "\n";
        }
    }
    Family(out, "velq_reading_age_seconds", "gauge", "Time since the station's last reading.");
    // Not limited to fresh readings: the age is written even when the station's values were left
    // out as too old.
    for (const PolledStation& s : poll.Stations())
        if (const auto age = s.AgeMs(now))
            out += "velq_reading_age_seconds{" + labels(s) + "} " + Seconds(*age / 1000.0) + "\n";

    Family(out, "velq_requests_total", "counter", "Requests to the station by how they ended.");
    for (const PolledStation& s : poll.Stations()) {
        const LineStatistics::Station& c = s.counts;
        // Exception replies are counted among the answered ones and are taken out so that each
        // request falls under one outcome: 100 answered with 4 exceptions gives 96 and 4.
        std::uint64_t exceptions = 0;
        for (const auto& [code, count] : c.exceptions)
            exceptions += count;
        const std::pair<const char*, std::uint64_t> rows[] = {
            {"answered", c.answered - exceptions},       {"no_answer", c.noAnswer}, {"crc", c.crc},
            {"mismatch", c.Mismatches() + c.unfinished}, {"exception", exceptions},
        };
        // Zero counts are written too, so every outcome has a series from the first scrape.
        for (const auto& [outcome, count] : rows)
            out += "velq_requests_total{" + labels(s) + ",outcome=\"" + outcome + "\"} " +
                   std::to_string(count) + "\n";
    }
    Family(out, "velq_reply_seconds", "summary",
           "From the request's last byte on the line to the reply's first byte.");
    for (const PolledStation& s : poll.Stations()) {
        double sum = 0;
        for (const std::int32_t ms : s.counts.replyMs)
            sum += ms / 1000.0;
        for (const double q : {0.5, 0.99}) {
            // ReplyPercentile takes percent, so 0.99 is passed as 99. The label comes from fixed
            // text because std::to_string would give 0.990000.
            const std::optional<std::int32_t> ms = s.counts.ReplyPercentile(q * 100);
            if (!ms)
                continue;
            out += "velq_reply_seconds{" + labels(s) + ",quantile=\"" +
                   (q == 0.5 ? "0.5" : "0.99") + "\"} " + Seconds(*ms / 1000.0) + "\n";
        }
        // Sum and count are written even without replies, as 0.000 and 0, while the quantiles are
        // then left out.
        out += "velq_reply_seconds_sum{" + labels(s) + "} " + Seconds(sum) + "\n";
        out += "velq_reply_seconds_count{" + labels(s) + "} " +
               std::to_string(s.counts.replyMs.size()) + "\n";
    }
    Family(out, "velq_clients", "gauge", "Modbus TCP clients connected.");
    out += "velq_clients " + std::to_string(clients) + "\n";
    return out;
}

}  // namespace velq
