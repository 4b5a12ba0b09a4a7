#include "card_slots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "drives.h"

namespace machine {

namespace fs = std::filesystem;

namespace {

// Card files of a directory, sorted by name.
std::vector<std::string> Cards(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.' || !e.is_regular_file(ec))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A free name for `name` in `dir`.
std::string FreeName(const std::string& dir, const std::string& name) {
    std::string candidate = name;
    for (int n = 1; fs::exists(dir + "/" + candidate); ++n)
        candidate = name + "-" + std::to_string(n);
    return candidate;
}

// Moves a card file into `to` under a free name; that name, or nullopt on a host error.
std::optional<std::string> Move(const std::string& from, const std::string& name,
                                const std::string& to) {
    std::string target = FreeName(to, name);
    if (std::rename((from + "/" + name).c_str(), (to + "/" + target).c_str()) != 0)
        return std::nullopt;
    return target;
}

bool MoveFirst(const std::string& from, const std::string& to) {
    std::vector<std::string> cards = Cards(from);
    return !cards.empty() && Move(from, cards.front(), to);
}

}  // namespace

CardSlots::CardSlots(std::string readerDir) : dir_(std::move(readerDir)) {
    std::error_code ec;
    fs::create_directories(SlotDir(), ec);
    fs::create_directories(InsideDir(), ec);
    fs::create_directories(BoxDir(), ec);
}

CardSlots::Place CardSlots::Where() const {
    if (!Cards(InsideDir()).empty())
        return Place::Inside;
    if (!Cards(SlotDir()).empty())
        return Place::Slot;
    return Place::None;
}

std::optional<CardSlots::FileId> CardSlots::Identify(const std::string& dir,
                                                     const std::string& name) {
    struct stat st;
    if (::stat((dir + "/" + name).c_str(), &st) != 0)
        return std::nullopt;
    FileId id;
    id.name = name;
    id.dev = static_cast<std::uint64_t>(st.st_dev);
    id.ino = static_cast<std::uint64_t>(st.st_ino);
    id.ctimeNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return id;
}

std::optional<std::string> CardSlots::PushedInCard() {
    const std::vector<std::string> cards = Cards(SlotDir());
    bool ejectedThere = false;
    std::optional<std::string> pushed;
    for (const std::string& name : cards) {
        if (ejected_ && name == ejected_->name && Identify(SlotDir(), name) == ejected_) {
            ejectedThere = true;
        } else if (!pushed) {
            pushed = name;
        }
    }
    if (!ejectedThere)
        ejected_.reset();
    return pushed;
}

CardSlots::Mouth CardSlots::InMouth() {
    if (PushedInCard())
        return Mouth::PushedIn;
    return ejected_ ? Mouth::Ejected : Mouth::Empty;
}

bool CardSlots::DrawIn() {
    if (!Cards(InsideDir()).empty())
        return true;
    const std::optional<std::string> card = PushedInCard();
    return card && Move(SlotDir(), *card, InsideDir());
}

bool CardSlots::Eject() {
    const std::vector<std::string> cards = Cards(InsideDir());
    if (cards.empty())
        return false;
    const std::optional<std::string> name = Move(InsideDir(), cards.front(), SlotDir());
    if (!name)
        return false;
    ejected_ = Identify(SlotDir(), *name);
    return true;
}

bool CardSlots::Capture() {
    if (MoveFirst(InsideDir(), BoxDir()))
        return true;
    const std::optional<std::string> card = PushedInCard();
    return card && Move(SlotDir(), *card, BoxDir());
}

std::optional<std::string> CardSlots::ReadInside() const {
    std::vector<std::string> cards = Cards(InsideDir());
    if (cards.empty())
        return std::nullopt;
    return ReadCard(InsideDir() + "/" + cards.front());
}

bool CardSlots::WriteInside(const std::string& record) {
    std::vector<std::string> cards = Cards(InsideDir());
    if (cards.empty())
        return false;
    return WriteCard(InsideDir() + "/" + cards.front(), record);
}

std::string CardSlots::Insert(const std::string& name, const std::string& record) {
    std::string path = SlotDir() + "/" + FreeName(SlotDir(), name);
    WriteCard(path, record);
    return path;
}

std::optional<std::string> CardSlots::Take(std::string* name) {
    std::vector<std::string> cards = Cards(SlotDir());
    if (cards.empty())
        return std::nullopt;
    std::string path = SlotDir() + "/" + cards.front();
    std::optional<std::string> record = ReadCard(path);
    std::remove(path.c_str());
    if (name)
        *name = cards.front();
    return record;
}

std::vector<std::string> CardSlots::Box() const {
    return Cards(BoxDir());
}

std::optional<std::string> CardSlots::ReadCard(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

bool CardSlots::WriteCard(const std::string& path, const std::string& record) {
    fs::path p(path);
    std::string name = ".";
    name += p.filename().string();
    name += ".new";
    std::string tmp = (p.parent_path() / name).string();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    std::string data = record + "\n";
    bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    if (ok && dos::SyncSetting())
        ok = ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace machine
