#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "device/HeardText.h"
#include "modbus/LineStatistics.h"
#include "serial/ReceiveOnlyComm.h"
#include "serial/Timer.h"
#include "serial/cComm.h"
#include "session/LineChoice.h"
#include "session/LineListener.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QTableWidget;

namespace velq {

struct AppServices;
class StatisticsWindow;

// 监听总线: hears the chosen line, which another master polls, through a
// port object that cannot write, and lists each request with its reply in
// the module's words: newest at the bottom, followed unless scrolled back,
// 暂停 to hold the list still, a station filter, the counts of what was
// seen, 导出CSV… and 保存为 pcap…. Below them, what was heard per station as
// 通信统计 counts the window's own requests, with its hints: the whole
// line's, or the station the filter chooses (a click on its row chooses it).
class ListenWindow : public QWidget {
    Q_OBJECT

  public:
    ListenWindow(AppServices& services, const LineChoice& line, const QString& portText,
                 int replyTimeoutMs, QWidget* parent = nullptr);
    ~ListenWindow() override;

    // Whether the port opened.
    bool Listening() const { return m_comm && m_comm->PortOpen(); }
    int RefusedWrites() const { return m_guard ? m_guard->RefusedWrites() : 0; }
    // The rows the table shows, after the filter.
    int ShownRows() const;
    // Saved whole or not at all, never onto anything but a regular file or
    // a new name; why not in one line.
    bool SaveCsv(const QString& path, QString* why = nullptr) const;
    bool SavePcap(const QString& path, QString* why = nullptr) const;
    // What was heard, per station, and its view.
    const LineStatistics& Statistics() const { return m_stats; }
    StatisticsWindow* StatisticsView() const { return m_statsView; }

  private:
    struct Heard {
        HeardRow row;
        HeardRow file;  // the same in the words the CSV keeps, whatever the language
        std::vector<std::pair<Bytes, std::int64_t>> frames;  // good frames, with their time
    };
    void Add(const HeardEvent& e);
    void Show(const Heard& h);
    void Refill();
    void UpdateCounts();
    bool Passes(const Heard& h) const;
    QString TimeText(std::int64_t us) const;

    AppServices& m_services;
    std::unique_ptr<ReceiveOnlyComm> m_guard;
    std::unique_ptr<Timer> m_poll;
    std::unique_ptr<cComm> m_comm;
    std::unique_ptr<LineListener> m_listener;
    std::int64_t m_startMs = 0;
    std::vector<Heard> m_heard;
    LineStatistics m_stats;
    HeardStatistics m_heardStats{m_stats};
    StatisticsWindow* m_statsView = nullptr;
    QTableWidget* m_table = nullptr;
    QCheckBox* m_pause = nullptr;
    QSpinBox* m_station = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_state = nullptr;
};

}  // namespace velq
