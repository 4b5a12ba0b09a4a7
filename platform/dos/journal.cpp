// The journal of the forgetting disk: every file the layer changes, as synced and as written
// since, and every directory entry, as synced and as it is now.
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "fileinternal.h"
#include "powercut.h"

namespace dos {

namespace {

struct Change {
    bool truncate = false;  // to `offset`; else `bytes` written at `offset`
    long long offset = 0;
    std::string bytes;
};

// A file (an inode): its bytes as last synced, and the changes since.
struct Node {
    std::string synced;
    std::vector<Change> pending;
};

// Touch enters a path in both maps at once, so they hold the same keys, and a path in neither was
// not changed under the journal. Names refer to nodes by index: after a rename the old name in
// `synced` and the new one in `now` share a node, and so share its bytes.
struct Journal {
    bool running = false;
    unsigned epoch = 0;
    std::vector<Node> nodes;
    std::map<std::string, int> now;     // host path -> node, -1 for none
    std::map<std::string, int> synced;  // the same as the directories were last synced
};

Journal& J() {
    static Journal journal;
    return journal;
}

// A write past the end grows the data with zeros over the gap: "x" at offset 4 on "ab" gives "ab",
// two zero bytes, then "x".
void Apply(std::string& data, const Change& c) {
    if (c.truncate) {
        data.resize(static_cast<std::size_t>(c.offset));
        return;
    }
    const std::size_t at = static_cast<std::size_t>(c.offset);
    if (data.size() < at + c.bytes.size()) {
        data.resize(at + c.bytes.size());
    }
    std::copy(c.bytes.begin(), c.bytes.end(), data.begin() + static_cast<long>(at));
}

std::string Written(const Node& n) {
    std::string data = n.synced;
    for (const Change& c : n.pending) {
        Apply(data, c);
    }
    return data;
}

// The bytes a file holds after the cut under a loss (none: the in-order model).
std::string Kept(const Node& n, std::optional<Loss> loss) {
    if (!loss || *loss == Loss::Entries) {
        return Written(n);
    }
    switch (*loss) {
        // Synced "abcd" grown to six bytes by a write gives "abcd" and two zeros; a file that
        // shrank is cut to its written size.
        case Loss::Zeros: {
            const std::size_t size = Written(n).size();
            std::string data = n.synced.substr(0, std::min(size, n.synced.size()));
            data.resize(size, '\0');
            return data;
        }
        case Loss::Half: {
            std::size_t total = 0;
            for (const Change& c : n.pending) {
                total += c.bytes.size();
            }
            // The half is counted over the file's pending writes in order, truncations costing
            // nothing. Writes of 3 and 7 bytes leave 5 to spend: the first goes in whole, then 2
            // bytes of the second, and the rest is dropped.
            std::size_t left = total / 2;
            std::string data = n.synced;
            for (const Change& c : n.pending) {
                if (!c.truncate && c.bytes.size() > left) {
                    Change part = c;
                    part.bytes.resize(left);
                    Apply(data, part);
                    break;
                }
                Apply(data, c);
                left -= c.bytes.size();
            }
            return data;
        }
        default:
            return n.synced;
    }
}

using State = std::map<std::string, std::optional<std::string>>;

// The loss acts twice: here it picks which directory entries hold, and in Kept which bytes.
// Without a loss the result is the in-order state.
State StateOf(std::optional<Loss> loss) {
    const Journal& j = J();
    const bool undo = loss && (*loss == Loss::Unsynced || *loss == Loss::Entries);
    State state;
    for (const auto& [path, node] : undo ? j.synced : j.now) {
        state[path] =
            node < 0
                ? std::nullopt
                : std::optional<std::string>(Kept(j.nodes[static_cast<std::size_t>(node)], loss));
    }
    return state;
}

// A link, a directory or a missing path gives no value, which differs from the empty string of an
// empty file.
std::optional<std::string> HostFile(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Nodes are added and not taken out while a journal lasts, so an index stays good; a reference to
// a node may not survive the next push_back.
int NewNode(std::string synced) {
    J().nodes.push_back(Node{std::move(synced), {}});
    return static_cast<int>(J().nodes.size()) - 1;
}

}  // namespace

const char* LossName(Loss loss) {
    switch (loss) {
        case Loss::Unsynced:
            return "unsynced-lost";
        case Loss::Data:
            return "data-lost";
        case Loss::Zeros:
            return "zeros";
        case Loss::Half:
            return "half-written";
        case Loss::Entries:
            return "entries-undone";
    }
    return "?";
}

void StartJournal() {
    Journal& j = J();
    // The epoch outlives the reset, since node numbers start again at 0 and one from an earlier
    // journal would name another file.
    const unsigned epoch = j.epoch + 1;
    j = Journal{};
    j.running = true;
    j.epoch = epoch;
}

// The record stays, so Losses and Forget still work on it.
void StopJournal() {
    J().running = false;
}

std::vector<Loss> Losses() {
    std::vector<Loss> losses;
    // Starting with the in-order state drops outcomes that lost nothing; with nothing pending and
    // no entry changed, the list is empty.
    std::vector<State> seen{StateOf(std::nullopt)};
    for (Loss loss : kLosses) {
        State state = StateOf(loss);
        if (std::find(seen.begin(), seen.end(), state) == seen.end()) {
            losses.push_back(loss);
            seen.push_back(std::move(state));
        }
    }
    return losses;
}

void Forget(Loss loss) {
    for (const auto& [path, data] : StateOf(loss)) {
        if (!data) {
            std::remove(path.c_str());
            continue;
        }
        if (HostFile(path) == data) {
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data->data(), static_cast<std::streamsize>(data->size()));
    }
    StopJournal();
}

namespace internal::journal {

bool Running() {
    return J().running;
}

unsigned Epoch() {
    return J().epoch;
}

// Must run before the host file changes, because what it reads becomes the synced state. Later
// calls for the same path do nothing.
void Touch(const std::string& host) {
    // Comes before the test of `running`, as reading the setting may start the journal.
    power::ReadTheSetting();
    Journal& j = J();
    if (!j.running || j.now.count(host) != 0) {
        return;
    }
    const std::optional<std::string> data = HostFile(host);
    const int node = data ? NewNode(*data) : -1;
    j.now[host] = node;
    j.synced[host] = node;
}

int NodeOf(const std::string& host) {
    if (!Running()) {
        return -1;
    }
    Touch(host);
    return J().now[host];
}

int Created(const std::string& host) {
    if (!Running()) {
        return -1;
    }
    Touch(host);
    // A fresh node even when the name was in use: the old one stays under `synced`, so an undone
    // create brings the former file back.
    const int node = NewNode(std::string());
    J().now[host] = node;
    return node;
}

void Truncated(int node, long long size) {
    if (Running() && node >= 0) {
        J().nodes[static_cast<std::size_t>(node)].pending.push_back(Change{true, size, {}});
    }
}

void Wrote(int node, long long offset, const char* data, std::size_t n) {
    if (Running() && node >= 0 && n > 0) {
        J().nodes[static_cast<std::size_t>(node)].pending.push_back(
            Change{false, offset, std::string(data, n)});
    }
}

void Removed(const std::string& host) {
    if (Running()) {
        Touch(host);
        J().now[host] = -1;
    }
}

// The target's former node remains in `synced` until its directory is synced, so an undone rename
// restores both names.
void Renamed(const std::string& from, const std::string& to) {
    if (Running()) {
        Touch(from);
        Touch(to);
        Journal& j = J();
        j.now[to] = j.now[from];
        j.now[from] = -1;
    }
}

// Makes the bytes durable but not the name: a new file can still vanish until SyncDirectory.
void SyncFile(int node) {
    if (Running() && node >= 0) {
        Node& n = J().nodes[static_cast<std::size_t>(node)];
        n.synced = Written(n);
        n.pending.clear();
    }
}

// Takes over direct children, removals (-1) included. After a rename across directories, syncing
// just the target's leaves the file under both names in `synced`.
void SyncDirectory(const std::string& dir) {
    if (!Running()) {
        return;
    }
    Journal& j = J();
    for (const auto& [path, node] : j.now) {
        if (ParentDirectory(path) == dir) {
            j.synced[path] = node;
        }
    }
}

}  // namespace internal::journal

}  // namespace dos
