#include "clock_keeper.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared_files.h"

namespace machine {

namespace {

// Machine to keeper: "I join", "I wait to look at or change shared files at `time`", "I
// changed them at `time`", "my program ends at `time`".
struct WaitMessage {
    std::uint64_t kind;
    std::uint64_t time;
};
// Keeper to machine: "go on" (KeeperGrant).
struct GoMessage {
    std::uint64_t now;
    std::uint64_t horizon;
    std::uint64_t step;
    std::uint64_t lookFrom;
};
constexpr std::uint64_t kJoin = 1;
constexpr std::uint64_t kWait = 2;
constexpr std::uint64_t kChanged = 3;
constexpr std::uint64_t kLeaving = 4;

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

void KeeperLink::WaitFor(Micros at) {
    WaitMessage wait{kWait, at};
    if (!WriteAll(fd_, &wait, sizeof wait)) {
        std::fprintf(stderr, "machine: the station's clock keeper has gone\n");
        std::_Exit(2);
    }
    ReadGo();
}

void KeeperLink::Changed(Micros at) {
    WaitMessage changed{kChanged, at};
    if (!WriteAll(fd_, &changed, sizeof changed)) {
        std::fprintf(stderr, "machine: the station's clock keeper has gone\n");
        std::_Exit(2);
    }
}

void KeeperLink::Leaving(Micros at) {
    WaitMessage leaving{kLeaving, at};
    WriteAll(fd_, &leaving, sizeof leaving);  // a keeper gone already does not need it
}

void KeeperLink::ReadGo() {
    GoMessage go;
    if (!ReadAll(fd_, &go, sizeof go)) {
        std::fprintf(stderr, "machine: the station's clock keeper has gone\n");
        std::_Exit(2);
    }
    grant_ = {go.now, go.horizon, go.step, go.lookFrom};
}

// ---------------------------------------------------------------- the keeper

ClockKeeper::ClockKeeper(std::string path) : path_(std::move(path)) {
    SharedFiles::Share();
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
    waitingAt_[id] = now_;
    return id;
}

Micros ClockKeeper::Look(const Wait& wait, Micros t) {
    const Micros after = t > wait.from ? t - wait.from : 0;
    const Micros steps = std::max<Micros>(1, (after + wait.step - 1) / wait.step);
    return wait.from + steps * wait.step;
}

void ClockKeeper::RunMember(int id, Micros at, const KeeperGrant& grant, Wait& wait) {
    Member& member = members_.at(id);
    ++handOvers_;
    // Something the participant waits for: it looks at the first point of its grid after it.
    auto happened = [&](Micros t) {
        wait.target = std::min(wait.target, Look(wait, t));
        wait.happened = true;
    };
    GoMessage go{grant.now, grant.horizon, grant.step, grant.lookFrom};
    Micros last = at;  // the machine's last change, or where it was let go
    bool sent = WriteAll(member.fd, &go, sizeof go);
    for (;;) {
        WaitMessage next{};
        const bool got = sent && ReadAll(member.fd, &next, sizeof next);
        if (got && next.kind == kLeaving) {
            last = std::max<Micros>(last, next.time);  // it says when it ends
            continue;
        }
        if (!got || (next.kind != kWait && next.kind != kChanged)) {
            // The machine ended (or broke the protocol): it leaves, which a participant waiting
            // for changes looks at.
            ::close(member.fd);
            members_.erase(id);
            if (wait.watched != nullptr)
                happened(last);
            return;
        }
        if (next.kind == kChanged) {
            last = std::max<Micros>(last, next.time);
            if (wait.watched != nullptr && wait.watched->count(id) != 0)
                happened(next.time);
            continue;
        }
        const Micros time = std::max<Micros>(next.time, at);
        waiting_[{time, id}] = id;
        waitingAt_[id] = time;
        return;
    }
}

void ClockKeeper::Run(Wait& wait) {
    for (;;) {
        if (waiting_.empty() || waiting_.begin()->first.first > wait.target) {
            now_ = std::max(now_, wait.target);  // the participant's turn
            SharedFiles::OthersMayHaveActed();
            return;
        }
        auto first = waiting_.begin();
        const Micros at = first->first.first;
        const int id = first->second;
        waiting_.erase(first);
        waitingAt_.erase(id);
        KeeperGrant grant{at, wait.target, 0, 0};
        if (wait.watched != nullptr && !wait.happened) {
            if (wait.watched->count(id) != 0) {
                // The participant looks after this machine's first change.
                grant.step = wait.step;
                grant.lookFrom = wait.from;
            } else {
                // It may act after any change of the machines it waits for, each of which may
                // come as soon as that machine goes on.
                for (int watched : *wait.watched) {
                    auto w = waitingAt_.find(watched);
                    if (w != waitingAt_.end())
                        grant.horizon = std::min(grant.horizon, Look(wait, w->second));
                }
            }
        }
        RunMember(id, at, grant, wait);
    }
}

void ClockKeeper::WaitUntil(Micros when) {
    Wait wait{std::max(when, now_)};
    Run(wait);
}

bool ClockKeeper::WaitForChange(const std::set<int>& members, Micros step, Micros until) {
    Wait wait{std::max(until, now_), &members, now_, std::max<Micros>(step, 1)};
    Run(wait);
    return wait.happened;
}

}  // namespace machine
