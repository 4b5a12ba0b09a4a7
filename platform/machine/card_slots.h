// Where a card reader's cards are: three directories under the reader's own directory.
//
//   slot/    the reader's mouth. A person inserts a card by putting its file here, and takes
//            an ejected card by moving its file out.
//   inside/  the card the reader has drawn in (the reader's own; leave it alone).
//   box/     cards the reader has captured.
//
// A card is a small text file holding the text stored on the card: its first line (without
// the line end). An empty file is a blank card. Any file name will do; hidden files (those
// starting with '.') are not cards. Cards move by renaming, so a card keeps its file name on
// its way through readers and boxes; a name already taken gets a "-1", "-2", ... suffix.
//
// A reader holds a card it ejected in its mouth until a person takes it: it remembers that
// card file (its name and its file's identity: device, inode and change time) and does not
// draw it in or capture it again. Any other file in the mouth, or the same file once it has
// left the mouth or been moved (a rename changes its change time), is a card pushed in. The
// memory belongs to this object: each reader emulator keeps its own CardSlots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace machine {

class CardSlots {
  public:
    // Creates the three directories when missing.
    explicit CardSlots(std::string readerDir);

    const std::string& dir() const { return dir_; }
    std::string SlotDir() const { return dir_ + "/slot"; }
    std::string InsideDir() const { return dir_ + "/inside"; }
    std::string BoxDir() const { return dir_ + "/box"; }

    // Where a card is: a card inside wins over one in the mouth. Any card file in slot/
    // counts as in the mouth, an ejected one too.
    enum class Place { None, Slot, Inside };
    Place Where() const;

    // What is in the mouth for the reader: nothing, the card it ejected still lying there, or
    // a card pushed in. Forgets the ejected card once its file is no longer there as ejected.
    enum class Mouth { Empty, Ejected, PushedIn };
    Mouth InMouth();

    // The reader's mechanics; false when there is no card to move.
    bool DrawIn();   // a card pushed into the mouth -> inside (true when one is inside already)
    bool Eject();    // inside -> mouth, remembered as ejected
    bool Capture();  // inside (or a card pushed into the mouth) -> box

    // The record of the card inside; nullopt without a card.
    std::optional<std::string> ReadInside() const;
    // Rewrites the card inside (atomically); false without a card or on a host error.
    bool WriteInside(const std::string& record);

    // A person's hand, for tests (from a shell: cp and mv).
    // Puts a card into the mouth; returns its path.
    std::string Insert(const std::string& name, const std::string& record);
    // Takes the card out of the mouth: its record, or nullopt when the mouth is empty.
    std::optional<std::string> Take(std::string* name = nullptr);
    // Names of the captured cards, sorted.
    std::vector<std::string> Box() const;

    // The record held by a card file.
    static std::optional<std::string> ReadCard(const std::string& path);
    static bool WriteCard(const std::string& path, const std::string& record);

  private:
    struct FileId {
        std::string name;
        std::uint64_t dev = 0, ino = 0;
        std::int64_t ctimeNs = 0;
        bool operator==(const FileId&) const = default;
    };
    static std::optional<FileId> Identify(const std::string& dir, const std::string& name);
    // The first card file of the mouth that is not the ejected card lying there.
    std::optional<std::string> PushedInCard();

    std::string dir_;
    std::optional<FileId> ejected_;
};

}  // namespace machine
