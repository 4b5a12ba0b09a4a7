#include "clock_keeper.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace machine {

namespace {

// Machine to keeper: "I wait until `time`" (the first one joins).
struct WaitMessage {
    std::uint64_t kind;
    std::uint64_t time;
};
// Keeper to machine: "go on; it is `now`, nobody else acts before `horizon`".
struct GoMessage {
    std::uint64_t now;
    std::uint64_t horizon;
};
constexpr std::uint64_t kJoin = 1;
constexpr std::uint64_t kWait = 2;

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Address(const std::string& path, sockaddr_un& addr, std::string* error) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        *error = "the clock keeper's socket path \"" + path + "\" is empty or too long";
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

}  // namespace

// ---------------------------------------------------------------- a machine's end

std::unique_ptr<KeeperLink> KeeperLink::Join(const std::string& path, std::string* error) {
    sockaddr_un addr;
    if (!Address(path, addr, error))
        return nullptr;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = "no clock keeper at " + path + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    std::unique_ptr<KeeperLink> link(new KeeperLink);
    link->fd_ = fd;
    WaitMessage join{kJoin, 0};
    if (!WriteAll(fd, &join, sizeof join)) {
        *error = "the clock keeper at " + path + " did not take the machine";
        return nullptr;
    }
    link->ReadGo();
    return link;
}

KeeperLink::~KeeperLink() {
    if (fd_ >= 0)
        ::close(fd_);
}

void KeeperLink::WaitFor(Micros next) {
    WaitMessage wait{kWait, next};
    if (!WriteAll(fd_, &wait, sizeof wait)) {
        std::fprintf(stderr, "machine: the station's clock keeper has gone\n");
        std::_Exit(2);
    }
    ReadGo();
}

void KeeperLink::ReadGo() {
    GoMessage go;
    if (!ReadAll(fd_, &go, sizeof go)) {
        std::fprintf(stderr, "machine: the station's clock keeper has gone\n");
        std::_Exit(2);
    }
    now_ = go.now;
    horizon_ = go.horizon;
}

// ---------------------------------------------------------------- the keeper

ClockKeeper::ClockKeeper(std::string path, Micros quantum)
    : path_(std::move(path)), quantum_(quantum) {
    sockaddr_un addr;
    if (!Address(path_, addr, &error_))
        return;
    ::unlink(path_.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 8) != 0) {
        error_ = "cannot listen at " + path_ + ": " + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return;
    }
    listen_ = fd;
}

ClockKeeper::~ClockKeeper() {
    for (auto& [id, member] : members_)
        ::close(member.fd);
    if (listen_ >= 0) {
        ::close(listen_);
        ::unlink(path_.c_str());
    }
}

int ClockKeeper::Admit(int timeoutMs, std::string* error) {
    if (listen_ < 0) {
        *error = error_;
        return 0;
    }
    pollfd p{listen_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) {
        *error = "no machine joined the clock within " + std::to_string(timeoutMs) + " ms";
        return 0;
    }
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        *error = std::string("accept: ") + std::strerror(errno);
        return 0;
    }
    WaitMessage join{};
    pollfd q{fd, POLLIN, 0};
    if (::poll(&q, 1, timeoutMs) <= 0 || !ReadAll(fd, &join, sizeof join) || join.kind != kJoin) {
        ::close(fd);
        *error = "a machine connected to the clock but did not join";
        return 0;
    }
    const int id = nextId_++;
    members_[id] = {fd};
    waiting_[{now_, id}] = id;
    return id;
}

void ClockKeeper::RunMember(int id, Micros at, Micros horizon) {
    Member& member = members_.at(id);
    GoMessage go{at, horizon};
    WaitMessage next{};
    if (!WriteAll(member.fd, &go, sizeof go) || !ReadAll(member.fd, &next, sizeof next) ||
        next.kind != kWait) {
        ::close(member.fd);  // the machine ended (or broke the protocol): it leaves
        members_.erase(id);
        return;
    }
    waiting_[{std::max<Micros>(next.time, at), id}] = id;
}

void ClockKeeper::WaitUntil(Micros when) {
    when = std::max(when, now_);
    for (;;) {
        if (waiting_.empty() || waiting_.begin()->first.first >= when) {
            now_ = when;  // the keeper's own turn (it goes first at a tie: id 0)
            return;
        }
        auto first = waiting_.begin();
        const Micros at = first->first.first;
        const int id = first->second;
        waiting_.erase(first);
        Micros horizon = when;
        if (!waiting_.empty())
            horizon = std::min(horizon, waiting_.begin()->first.first);
        if (quantum_ > 0)
            horizon = std::max(horizon, std::min(when, (at / quantum_ + 1) * quantum_));
        now_ = std::max(now_, at);
        RunMember(id, at, horizon);
    }
}

}  // namespace machine
