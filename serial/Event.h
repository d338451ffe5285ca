#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velq {

// A synchronous event: Raise() calls every attached handler, one after the
// other, in the order they were attached. Handlers may attach, detach, or even
// destroy the event's owner while it is being raised; a handler detached during
// a raise is not called afterwards, one attached during a raise is first called
// by the next raise. Raising allocates nothing.
template <typename... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;
    using Id = std::size_t;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() { *m_alive = false; }

    Id Attach(Handler handler) {
        const Id id = ++m_lastId;
        m_slots.push_back({id, std::make_shared<Handler>(std::move(handler))});
        ++m_live;
        return id;
    }

    void Detach(Id id) {
        for (auto& s : m_slots) {
            if (s.id == id && s.handler) {
                s.handler.reset();  // tombstone; compacted when no raise is running
                --m_live;
                break;
            }
        }
        Compact();
    }

    std::size_t ListenerCount() const { return m_live; }

    void Raise(Args... args) {
        const std::shared_ptr<bool> alive = m_alive;
        const std::size_t n = m_slots.size();
        ++m_depth;
        for (std::size_t i = 0; i < n; ++i) {
            std::shared_ptr<Handler> h = m_slots[i].handler;
            if (h)
                (*h)(args...);
            if (!*alive)
                return;  // the owner was destroyed by a handler
        }
        --m_depth;
        Compact();
    }

  private:
    struct Slot {
        Id id;
        std::shared_ptr<Handler> handler;
    };

    void Compact() {
        if (m_depth != 0)
            return;
        std::erase_if(m_slots, [](const Slot& s) { return !s.handler; });
    }

    std::vector<Slot> m_slots;
    std::size_t m_live = 0;
    Id m_lastId = 0;
    int m_depth = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace velq
