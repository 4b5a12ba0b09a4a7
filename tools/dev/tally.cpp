#include "tally.h"

#include <cstdio>
#include <cstdlib>

namespace mkelection {

namespace {

constexpr int kListCodeBlank = 99;
constexpr int kListCodeNotOffered = 98;

ResultCounts Shape(const Election& election) {
    ResultCounts counts;
    for (const Ballot& b : election.ballots) {
        BallotCounts bc;
        for (const List& l : b.lists) {
            ListCounts lc;
            lc.candidates.assign(l.effective.size(), 0);
            bc.lists.push_back(lc);
        }
        counts.ballots.push_back(bc);
    }
    return counts;
}

// Code page 437's letters back to UTF-8 for the terminal (0x80 to 0xA5).
std::string ToUtf8(const std::string& cp437) {
    static const char* const kHigh[] = {"Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë",
                                        "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô",
                                        "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥",
                                        "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ"};
    std::string out;
    for (unsigned char c : cp437) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c <= 0xA5)
            out += kHigh[c - 0x80];
        else
            out += '?';
    }
    return out;
}

// Columns of UTF-8 text (each code point one column).
int Width(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string Padded(const std::string& utf8, int width) {
    std::string out = utf8;
    for (int w = Width(utf8); w < width; ++w)
        out += ' ';
    return out;
}

std::string Name(const Candidate& c) {
    std::string out;
    for (const std::string& line : c.lines) {
        if (line.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += line;
    }
    return ToUtf8(out);
}

}  // namespace

bool Offered(char category, int type) {
    return category == 'N' || type == 6;
}

ResultCounts ExpectedCounts(const Election& election, const std::vector<VoterChoice>& voters) {
    ResultCounts counts = Shape(election);
    for (const VoterChoice& voter : voters) {
        ++counts.all;
        if (voter.category == 'S')
            ++counts.foreign;
        else
            ++counts.national;
        for (std::size_t j = 0; j < election.ballots.size() && j < voter.votes.size(); ++j) {
            const Ballot& ballot = election.ballots[j];
            const BallotVote& vote = voter.votes[j];
            BallotCounts& bc = counts.ballots[j];
            if (!Offered(voter.category, ballot.type) || vote.listCode == kListCodeNotOffered)
                continue;
            if (vote.listCode == kListCodeBlank) {
                ++bc.blank;
                continue;
            }
            if (vote.listCode == 0) {
                ++bc.noChoice;
                continue;
            }
            if (vote.listCode < 1 || vote.listCode > static_cast<int>(ballot.lists.size()))
                continue;
            const List& list = ballot.lists[vote.listCode - 1];
            ListCounts& lc = bc.lists[vote.listCode - 1];
            const int e = static_cast<int>(list.effective.size());
            const int s = static_cast<int>(list.substitutes.size());
            bool head = false, effective = false, substitute = false;
            for (int p : vote.positions) {
                if (p == 0)
                    head = true;
                else if (p <= e) {
                    ++lc.candidates[p - 1];
                    effective = true;
                } else if (p <= e + s)
                    substitute = true;
            }
            ++lc.listVotes;
            if (head && !effective && !substitute)
                ++lc.headOnly;
            if (effective && !substitute)
                ++lc.effectiveOnly;
        }
    }
    if (election.ballots.size() <= 1)
        counts.national = counts.all;
    return counts;
}

bool ParseResultTable(const Election& election, const std::string& table, ResultCounts& out,
                      std::string& error) {
    std::size_t at = 0;
    auto take = [&](std::size_t n, std::string& field) {
        if (at + n > table.size()) {
            error = "the result table ends at byte " + std::to_string(table.size());
            return false;
        }
        field = table.substr(at, n);
        at += n;
        return true;
    };
    auto number = [&](std::size_t n, long& value) {
        std::string field;
        if (!take(n, field))
            return false;
        char* end = nullptr;
        value = std::strtol(field.c_str(), &end, 10);
        if (field.find_first_not_of(' ') == std::string::npos || *end != '\0') {
            error = "no count at byte " + std::to_string(at - n) + ": \"" + field + "\"";
            return false;
        }
        return true;
    };
    std::string id;
    if (!take(15, id))
        return false;
    if (id != Identifier(election)) {
        error = "the result table is of election " + id + ", not " + Identifier(election);
        return false;
    }
    if (table.compare(at, 2, "\r\n") == 0)
        at += 2;
    else if (table.compare(at, 1, "\n") == 0)
        at += 1;
    else {
        error = "no line end after the election identifier";
        return false;
    }
    out = Shape(election);
    long sum = 0, v = 0;
    auto count = [&](int& into, bool summed) {
        if (!number(4, v))
            return false;
        into = static_cast<int>(v);
        if (summed)
            sum += v;
        return true;
    };
    for (BallotCounts& b : out.ballots) {
        for (ListCounts& l : b.lists) {
            if (!count(l.listVotes, true) || !count(l.headOnly, true) ||
                !count(l.effectiveOnly, true))
                return false;
            for (int& c : l.candidates)
                if (!count(c, true))
                    return false;
        }
        std::string dashes;
        if (!take(8, dashes))
            return false;
        if (dashes != "--------") {
            error = "no separator after the lists of a ballot at byte " + std::to_string(at - 8);
            return false;
        }
        if (!count(b.blank, false) || !count(b.noChoice, false))
            return false;
    }
    if (!count(out.national, false) || !count(out.foreign, false) || !count(out.all, false))
        return false;
    long written = 0;
    if (!number(8, written))
        return false;
    if (written != sum) {
        error = "the sum field says " + std::to_string(written) + ", the counts add up to " +
                std::to_string(sum);
        return false;
    }
    return true;
}

bool SameCounts(const ResultCounts& a, const ResultCounts& b) {
    if (a.ballots.size() != b.ballots.size() || a.national != b.national ||
        a.foreign != b.foreign || a.all != b.all)
        return false;
    for (std::size_t j = 0; j < a.ballots.size(); ++j) {
        const BallotCounts& x = a.ballots[j];
        const BallotCounts& y = b.ballots[j];
        if (x.blank != y.blank || x.noChoice != y.noChoice || x.lists.size() != y.lists.size())
            return false;
        for (std::size_t l = 0; l < x.lists.size(); ++l)
            if (x.lists[l].listVotes != y.lists[l].listVotes ||
                x.lists[l].headOnly != y.lists[l].headOnly ||
                x.lists[l].effectiveOnly != y.lists[l].effectiveOnly ||
                x.lists[l].candidates != y.lists[l].candidates)
                return false;
    }
    return true;
}

namespace {

// The tally's lines, with the expected count beside each found one when there is one.
std::string Print(const Election& election, const ResultCounts& found,
                  const ResultCounts* expected) {
    std::string out;
    auto line = [&](const std::string& label, int f, int e) {
        char nums[48];
        if (expected != nullptr)
            std::snprintf(nums, sizeof nums, "%7d %9d", f, e);
        else
            std::snprintf(nums, sizeof nums, "%7d", f);
        out += Padded(label, 44) + nums + (expected == nullptr || f == e ? "" : "   <-- differs") +
               "\n";
    };
    const ResultCounts& wanted = expected != nullptr ? *expected : found;
    out += Padded("", 44) + (expected != nullptr ? "  found  expected\n" : "  votes\n");
    for (std::size_t j = 0; j < election.ballots.size(); ++j) {
        const Ballot& ballot = election.ballots[j];
        if (j >= found.ballots.size() || j >= wanted.ballots.size())
            break;
        const BallotCounts& f = found.ballots[j];
        const BallotCounts& e = wanted.ballots[j];
        out += "Ballot " + std::to_string(j + 1) + " (type " + std::to_string(ballot.type) + ")\n";
        for (std::size_t l = 0; l < ballot.lists.size(); ++l) {
            const List& list = ballot.lists[l];
            const ListCounts& fl = f.lists[l];
            const ListCounts& el = e.lists[l];
            line("  " + std::to_string(l + 1) + " " + ToUtf8(list.name), fl.listVotes,
                 el.listVotes);
            line("      list head only", fl.headOnly, el.headOnly);
            line("      effective candidates only", fl.effectiveOnly, el.effectiveOnly);
            for (std::size_t c = 0; c < list.effective.size(); ++c)
                line("      " + Name(list.effective[c]), fl.candidates[c], el.candidates[c]);
        }
        line("  blank votes", f.blank, e.blank);
        line("  no choice", f.noChoice, e.noChoice);
    }
    if (election.ballots.size() > 1) {
        line("Votes of national voters", found.national, wanted.national);
        line("Votes of foreign voters", found.foreign, wanted.foreign);
    }
    line("All votes", found.all, wanted.all);
    return out;
}

}  // namespace

std::string PrintTallies(const Election& election, const ResultCounts& found,
                         const ResultCounts& expected) {
    return Print(election, found, &expected);
}

std::string PrintTally(const Election& election, const ResultCounts& found) {
    return Print(election, found, nullptr);
}

}  // namespace mkelection
