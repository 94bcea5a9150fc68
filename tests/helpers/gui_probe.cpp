// Measures from outside what a member of a running client feels: how soon a typed key or
// a new message is on the screen, how much of the time the client's GUI thread is stuck
// in calls to the share, and the network's round trip.
//
//   gui_probe key DISPLAY WINDOW X Y W H TIMEOUT_MS -- CMD...
//       Watches the text area X,Y WxH of WINDOW (a line edit's inside, in the window's own
//       coordinates), runs CMD (which types one wide character, e.g. "xdotool key W") and
//       prints the seconds until the text's right end has moved on by a few pixels, or
//       "timeout". The right end, not a checksum: the blinking cursor changes the pixels.
//   gui_probe change DISPLAY WINDOW X Y W H TIMEOUT_MS -- CMD...
//       Waits until the area has stood still for a second (at most 5 s), runs CMD and
//       prints the seconds until any pixel of the area changed, or "timeout", and the time
//       CMD was started (seconds since the epoch).
//   gui_probe blocked PID SECONDS
//       Samples the kernel stack of PID's main thread 100 times a second and prints the
//       shares of the time it spent in FUSE file calls, in other waits (futex), idle in its
//       event loop (poll), running, and elsewhere: "file=P wait=P idle=P run=P other=P n=N".
//   gui_probe rtt IP PORT COUNT
//       Connects COUNT times to IP:PORT and prints the median connect time in milliseconds
//       (a TCP connect takes one round trip).
// Exits 2 on wrong usage or when the display, the window or the process cannot be read.

#include <xcb/xcb.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Area {
    xcb_window_t window = 0;
    int16_t x = 0, y = 0;
    uint16_t w = 0, h = 0;
};

// One grab of the area: 32-bit pixels, row after row.
class Screen {
public:
    explicit Screen(const char* display)
    {
        m_conn = xcb_connect(display, nullptr);
        if (xcb_connection_has_error(m_conn)) {
            std::fprintf(stderr, "cannot open display %s\n", display);
            std::exit(2);
        }
    }
    ~Screen() { xcb_disconnect(m_conn); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    std::optional<std::vector<uint32_t>> grab(const Area& a)
    {
        xcb_get_image_cookie_t cookie = xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, a.window, a.x, a.y, a.w, a.h,
                                                      ~0u);
        xcb_generic_error_t* error = nullptr;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_conn, cookie, &error);
        if (!reply) {
            std::free(error);
            return std::nullopt;
        }
        const int length = xcb_get_image_data_length(reply);
        std::vector<uint32_t> pixels;
        if (length == int(a.w) * int(a.h) * 4) {
            pixels.resize(size_t(a.w) * a.h);
            std::memcpy(pixels.data(), xcb_get_image_data(reply), size_t(length));
        }
        std::free(reply);
        if (pixels.empty())
            return std::nullopt;
        return pixels;
    }

private:
    xcb_connection_t* m_conn = nullptr;
};

// The most frequent pixel of an image: the field's background.
uint32_t background(const std::vector<uint32_t>& pixels)
{
    std::vector<uint32_t> sorted(pixels);
    std::sort(sorted.begin(), sorted.end());
    uint32_t best = sorted.front();
    size_t bestRun = 0;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i])
            ++j;
        if (j - i > bestRun) {
            bestRun = j - i;
            best = sorted[i];
        }
        i = j;
    }
    return best;
}

bool ink(uint32_t pixel, uint32_t bg)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = int((pixel >> shift) & 0xff), b = int((bg >> shift) & 0xff);
        if (std::abs(a - b) > 60)
            return true;
    }
    return false;
}

// The rightmost column that holds ink, -1 when none.
int rightEnd(const std::vector<uint32_t>& pixels, const Area& a, uint32_t bg)
{
    for (int x = a.w - 1; x >= 0; --x)
        for (int y = 0; y < a.h; ++y)
            if (ink(pixels[size_t(y) * a.w + size_t(x)], bg))
                return x;
    return -1;
}

pid_t spawn(char** argv)
{
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(2);
    }
    return pid;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::vector<uint32_t> grabOrDie(Screen& screen, const Area& a)
{
    auto pixels = screen.grab(a);
    if (!pixels) {
        std::fprintf(stderr, "cannot read window 0x%x\n", a.window);
        std::exit(2);
    }
    return *pixels;
}

int watch(bool key, const char* display, const Area& a, int timeoutMs, char** command)
{
    Screen screen(display);
    std::vector<uint32_t> before = grabOrDie(screen, a);
    const uint32_t bg = background(before);
    int baseline = -1;
    if (key) {
        // The cursor blinks (half a second on, half off): the furthest right end over
        // 0.6 s is where the cursor stands.
        const auto start = Clock::now();
        while (secondsSince(start) < 0.6) {
            baseline = std::max(baseline, rightEnd(grabOrDie(screen, a), a, bg));
            sleepMs(10);
        }
    } else {
        auto still = Clock::now();
        const auto start = still;
        while (secondsSince(still) < 1.0 && secondsSince(start) < 5.0) {
            sleepMs(20);
            std::vector<uint32_t> now = grabOrDie(screen, a);
            if (now != before) {
                before = std::move(now);
                still = Clock::now();
            }
        }
    }
    const auto start = Clock::now();
    const double startedAt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const pid_t child = spawn(command);
    bool reaped = false;
    std::optional<double> seen;
    while (secondsSince(start) * 1000 < timeoutMs) {
        if (!reaped && waitpid(child, nullptr, WNOHANG) == child)
            reaped = true;
        auto now = screen.grab(a);
        if (now && (key ? rightEnd(*now, a, bg) > baseline + 3 : *now != before)) {
            seen = secondsSince(start);
            break;
        }
        sleepMs(3);
    }
    if (!reaped)
        waitpid(child, nullptr, 0);
    if (seen)
        std::printf("%.3f", *seen);
    else
        std::printf("timeout");
    // The change mode also says when CMD started, for times measured elsewhere.
    if (!key)
        std::printf(" %.3f", startedAt);
    std::printf("\n");
    return 0;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int blocked(pid_t pid, double seconds)
{
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/";
    long file = 0, wait = 0, idle = 0, run = 0, other = 0, n = 0;
    const auto start = Clock::now();
    auto next = start;
    while (secondsSince(start) < seconds) {
        const std::string stat = readAll(task + "stat");
        if (stat.empty()) {
            std::fprintf(stderr, "process %d is gone\n", int(pid));
            return 2;
        }
        // The state follows the command name in parentheses.
        const size_t paren = stat.rfind(')');
        const char state = paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
        const std::string stack = readAll(task + "stack");
        ++n;
        if (stack.find("fuse") != std::string::npos)
            ++file;
        else if (state == 'R')
            ++run;
        else if (stack.find("poll") != std::string::npos || stack.find("select") != std::string::npos)
            ++idle;
        else if (stack.find("futex") != std::string::npos)
            ++wait;
        else
            ++other;
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    auto pct = [n](long k) { return n ? 100.0 * double(k) / double(n) : 0.0; };
    std::printf("file=%.1f wait=%.1f idle=%.1f run=%.1f other=%.1f n=%ld\n", pct(file), pct(wait), pct(idle), pct(run),
                pct(other), n);
    return 0;
}

int rtt(const char* ip, int port, int count)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, ip, &to.sin_addr) != 1)
        return 2;
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval limit{3, 0}; // connect gives up after this
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const auto start = Clock::now();
        const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
        const double took = secondsSince(start) * 1000;
        ::close(fd);
        if (ok)
            ms.push_back(took);
        sleepMs(50);
    }
    if (ms.empty()) {
        std::printf("unreachable\n");
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.1f\n", ms[ms.size() / 2]);
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: gui_probe key|change DISPLAY WINDOW X Y W H TIMEOUT_MS -- CMD... | "
                         "blocked PID SECONDS | rtt IP PORT COUNT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_IGN);
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "key" || mode == "change") && argc >= 11 && std::strcmp(argv[9], "--") == 0) {
        Area a;
        a.window = xcb_window_t(std::strtoul(argv[3], nullptr, 0));
        a.x = int16_t(std::atoi(argv[4]));
        a.y = int16_t(std::atoi(argv[5]));
        a.w = uint16_t(std::atoi(argv[6]));
        a.h = uint16_t(std::atoi(argv[7]));
        if (a.w == 0 || a.h == 0)
            return usage();
        return watch(mode == "key", argv[2], a, std::atoi(argv[8]), argv + 10);
    }
    if (mode == "blocked" && argc == 4)
        return blocked(pid_t(std::atoi(argv[2])), std::atof(argv[3]));
    if (mode == "rtt" && argc == 5)
        return rtt(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    return usage();
}
