// Process start to the splash on screen: the real velq binary on an X
// server (Xvfb in scripts/bench.sh), watched from here as another X client.
// The splash is on screen when the server maps its window.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/Stats.h"

#ifdef VELQ_BENCH_XCB
#include <xcb/xcb.h>
#endif

extern char** environ;

namespace velq::bench {

#ifdef VELQ_BENCH_XCB

namespace {

constexpr const char* kMetric = "start-up: process start → splash on screen (X server)";

// The next window of at least the splash's size mapped on the root, or -1 s
// after timeoutMs. The time is taken when the event is read, before asking
// the window's size.
double WaitForSplashMap(xcb_connection_t* c, int timeoutMs) {
    const double until = NowSeconds() + timeoutMs / 1000.0;
    while (NowSeconds() < until) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c))
                return -1;
            pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&p, 1, 5);
            continue;
        }
        const double at = NowSeconds();
        const bool map = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
        xcb_window_t window = map ? reinterpret_cast<xcb_map_notify_event_t*>(e)->window : 0;
        std::free(e);
        if (!map)
            continue;
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
        // 12015 x 10680 twips: 801 x 712 pixels. Qt maps nothing else that large first.
        const bool splash = g && g->width >= 700 && g->height >= 600;
        std::free(g);
        if (splash)
            return at;
    }
    return -1;
}

}  // namespace

int RunStartup(const Options& o) {
    if (!std::getenv("DISPLAY")) {
        Row(kMetric, "not measured", "≤ 300 ms", "no X display");
        return 0;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        Row(kMetric, "not measured", "≤ 300 ms", "no X server");
        return 0;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t root = it.data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    // A terminal linked as a port, so the program starts as it would beside a module.
    ConfigHome home;
    test::Pty pty;
    home.Link(7, pty.SlavePath());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string binary = VELQ_APP_PATH;
    char* argv[] = {binary.data(), nullptr};

    // The first start fills the font and file caches; it is reported apart.
    const int runs = (o.runs > 0 ? o.runs : 20) + 1;
    std::vector<double> ms;
    double cold = -1;
    for (int run = 0; run < runs; ++run) {
        const double t0 = NowSeconds();
        pid_t pid = -1;
        if (posix_spawn(&pid, binary.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            break;
        const double mapped = WaitForSplashMap(c, 10000);
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        if (mapped < 0) {
            Note("a start showed no splash within 10 s");
            continue;
        }
        if (run == 0)
            cold = (mapped - t0) * 1000;
        else
            ms.push_back((mapped - t0) * 1000);
        usleep(100000);
    }
    xcb_disconnect(c);
    const Summary s = Summarize(ms);
    Row(kMetric, s, "ms", 1, "≤ 300 ms", YesNo(s.n > 0 && s.p99 <= 300));
    if (cold >= 0) {
        char note[96];
        std::snprintf(note, sizeof note, "the first start, with cold caches, took %.1f ms", cold);
        Note(note);
    }
    return 0;
}

#else

int RunStartup(const Options&) {
    Row("start-up: process start → splash on screen (X server)", "not measured", "≤ 300 ms",
        "built without xcb");
    return 0;
}

#endif

}  // namespace velq::bench
