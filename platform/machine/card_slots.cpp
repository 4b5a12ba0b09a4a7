#include "card_slots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "drives.h"
#include "shared_files.h"

namespace machine {

namespace fs = std::filesystem;

namespace {

// What was read of a folder, kept while the files another process may change stay as they
// were (SharedFiles::Epoch): its card files and the identity of those looked at.
struct Folder {
    std::uint64_t epoch = 0;  // 0: not kept
    bool listed = false;
    std::vector<std::string> cards;
    std::map<std::string, std::optional<struct stat>> files;
};

std::map<std::string, Folder>& Folders() {
    static auto* folders = new std::map<std::string, Folder>;  // never destroyed
    return *folders;
}

// The folder's record, empty when it is to be read again.
Folder& Known(const std::string& dir, bool* fresh) {
    SharedFiles::Look();
    const std::uint64_t epoch = SharedFiles::Epoch();
    Folder& f = Folders()[dir];
    *fresh = f.epoch == epoch && epoch != 0;
    if (!*fresh) {
        f.listed = false;
        f.cards.clear();
        f.files.clear();
        f.epoch = SharedFiles::Watch(dir) ? epoch : 0;
    }
    return f;
}

// Card files of a directory, sorted by name.
std::vector<std::string> Cards(const std::string& dir) {
    bool fresh = false;
    Folder& folder = Known(dir, &fresh);
    if (fresh && folder.listed)
        return folder.cards;
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.empty() || name[0] == '.' || !e.is_regular_file(ec))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    folder.cards = names;
    folder.listed = true;
    return names;
}

// A card file's status, as Cards keeps its names.
std::optional<struct stat> Status(const std::string& dir, const std::string& name) {
    bool fresh = false;
    Folder& folder = Known(dir, &fresh);
    auto it = folder.files.find(name);
    if (fresh && it != folder.files.end())
        return it->second;
    struct stat st;
    std::optional<struct stat> found;
    if (::stat((dir + "/" + name).c_str(), &st) == 0)
        found = st;
    folder.files[name] = found;
    return found;
}

// This process changes a card folder: it tells its clock first, and reads again after.
struct Changing {
    Changing() { SharedFiles::Change(); }
    ~Changing() { SharedFiles::Changed(); }
    Changing(const Changing&) = delete;
    Changing& operator=(const Changing&) = delete;
};

// A free name for `name` in `dir`.
std::string FreeName(const std::string& dir, const std::string& name) {
    std::string candidate = name;
    // With "a.txt" and "a.txt-1" present the result is "a.txt-2": the number goes after the
    // extension and counts from the original name.
    for (int n = 1; fs::exists(dir + "/" + candidate); ++n)
        candidate = name + "-" + std::to_string(n);
    return candidate;
}

// Moves a card file into `to` under a free name; that name, or nullopt on a host error.
std::optional<std::string> Move(const std::string& from, const std::string& name,
                                const std::string& to) {
    Changing changing;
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
    // Made once while the files stay as they were: a script's conditions and the station
    // runner make a CardSlots for every look.
    static auto* made = new std::map<std::string, std::uint64_t>;  // never destroyed
    const std::uint64_t epoch = SharedFiles::Epoch();
    auto it = made->find(dir_);
    if (it != made->end() && it->second == epoch)
        return;
    std::error_code ec;
    bool watched = true;
    for (const std::string& dir : {SlotDir(), InsideDir(), BoxDir()}) {
        fs::create_directories(dir, ec);
        watched = SharedFiles::Watch(dir) && watched;
    }
    if (watched)
        (*made)[dir_] = SharedFiles::Epoch();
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
    const std::optional<struct stat> status = Status(dir, name);
    if (!status)
        return std::nullopt;
    const struct stat& st = *status;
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
    const std::vector<std::string> cards = Cards(InsideDir());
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
    Changing changing;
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
    Changing changing;
    std::remove(path.c_str());
    if (name)
        *name = cards.front();
    return record;
}

std::vector<std::string> CardSlots::Box() const {
    return Cards(BoxDir());
}

std::optional<std::string> CardSlots::ReadCard(const std::string& path) {
    SharedFiles::Look();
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
    Changing changing;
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
