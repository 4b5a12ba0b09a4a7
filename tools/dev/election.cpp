/*
 * Turns the "key: value" text that describes an election into a checked Election and derives
 * values from it, such as the identifier, the vote-string length and the candidate-screen field.
 * ParseElection fills a local Election line by line: a screen or list line belongs to the latest
 * ballot, and a candidate line to the latest list. Names and message texts pass through ToCp437 on
 * the way in, so later length checks count one byte per character. CheckElection then tests the
 * election as a whole, with ScreenField and VoteLength, and only an election that passes reaches
 * the caller.
 */
#include "election.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "CARTE.h"
#include "LAYOUT.h"
#include "crypto.h"

namespace mkelection {

namespace {

// Positions and hexadecimal digits of the ballot types that both programs define.
struct TypeShape {
    // Places one list may use: the list head, its effective candidates and its substitutes
    // together.
    int positions;
    // Each hexadecimal digit covers four positions, rounded up: 29 positions take 8 digits, 89
    // take 23. A change to one number needs the matching change to the other.
    int digits;
};
// Indexed by ballot type. Types 0, 8 and 9 have no positions, and CheckElection refuses them.
constexpr TypeShape kTypes[10] = {{0, 0},  {29, 8},  {46, 12}, {40, 10}, {89, 23},
                                  {32, 8}, {56, 14}, {13, 4},  {0, 0},   {0, 0}};

// What the programs carry.
constexpr int kMaxBallots = 3;          // the voting machine's tables
constexpr int kMaxLists = 41;           // list screen: 42 boxes with the blank vote
constexpr std::size_t kNameWidth = 25;  // names in machvotl.tbl and machvotc.tbl
// Both text limits are compared with the size after conversion to CP437, not with the UTF-8 size
// of the input.
constexpr std::size_t kBallotBoxText = 20;
constexpr std::size_t kVotingMachineText = 62;

// Blank or empty input gives an empty string, because the two ends meet. The casts to unsigned
// char matter: isspace is undefined for negative values, which accented bytes can give where char
// is signed.
std::string Trim(const std::string& s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) {
        ++a;
    }
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) {
        --b;
    }
    return s.substr(a, b - a);
}

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Empty text is not a number here, so callers get false for a missing value. The range comparison
// accepts ASCII digits whatever the locale.
bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of 1 to `width` digits, zero-padded to `width`.
bool Digits(const std::string& value, std::size_t width, std::string& out) {
    // The size test must come before the padding: with a longer value, width - value.size() would
    // wrap round to a huge count. `out` is left alone on failure.
    if (!AllDigits(value) || value.size() > width) {
        return false;
    }
    // With width 3, "7" becomes "007" and "123" stays as it is.
    out = std::string(width - value.size(), '0') + value;
    return true;
}

// Reads two digits per byte, high digit first, in either case: "1F" gives 1 * 16 + 15 = 31. A bad
// digit stops it with the earlier bytes of `out` already written, so pass a scratch key, as
// ParseElection does.
bool HexKey(const std::string& text, Key& out) {
    if (text.size() != 32) {
        return false;
    }
    for (int i = 0; i < 16; ++i) {
        unsigned v = 0;
        for (int j = 0; j < 2; ++j) {
            const char c =
                static_cast<char>(std::toupper(static_cast<unsigned char>(text[2 * i + j])));
            if (c >= '0' && c <= '9') {
                v = v * 16 + static_cast<unsigned>(c - '0');
            } else if (c >= 'A' && c <= 'F') {
                v = v * 16 + static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        out[i] = static_cast<unsigned char>(v);
    }
    return true;
}

// Accepts a language name in any case, or the code digit itself. `code` changes only on success
// and `error` only on failure.
bool Language(const std::string& value, char& code, std::string& error) {
    const std::string v = Lower(value);
    struct Name {
        const char* name;
        char code;
    };
    static const Name kNames[] = {{"fr", '7'},    {"de", '3'}, {"fr/de", '5'}, {"fr/nl", '6'},
                                  {"de/fr", '8'}, {"3", '3'},  {"5", '5'},     {"6", '6'},
                                  {"7", '7'},     {"8", '8'}};
    for (const Name& n : kNames) {
        if (v == n.name) {
            code = n.code;
            return true;
        }
    }
    error = v == "nl" ? "Dutch alone is not a language of the voting machine (use fr/nl)"
                      : "unknown language \"" + value + "\" (fr, de, fr/de, fr/nl or de/fr)";
    return false;
}

bool Date(const std::string& value, Election& e) {
    int d = 0;
    int m = 0;
    int y = 0;
    char s1 = 0;
    char s2 = 0;
    char rest = 0;
    // Exactly 5 conversions must succeed. The final " %c" skips blanks and then catches any
    // trailing character, which would make the count 6 and refuse the date. Both separators must
    // be the same one of '.', '/' and '-'.
    if (std::sscanf(value.c_str(), "%d%c%d%c%d %c", &d, &s1, &m, &s2, &y, &rest) != 5 || s1 != s2 ||
        std::strchr("./-", s1) == nullptr) {
        return false;
    }
    if (d < 1 || d > 31 || m < 1 || m > 12 || y < 0 || y > 9999) {
        return false;
    }
    e.day = d;
    e.month = m;
    // Only the last two digits of the year are kept: 2024 becomes 24, which is what Identifier
    // prints.
    e.year = y % 100;
    return true;
}

// Splits a candidate's name at '/' into at most three lines; parts that are not given stay empty.
// "Name / First" gives "Name" and "First", since each part is trimmed.
Candidate NameLines(const std::string& value) {
    Candidate c;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t slash = value.find('/', start);
        // In the last part `slash` is npos, and the huge count npos - start makes substr run to
        // the end of the value.
        c.lines[i] = ToCp437(Trim(value.substr(start, slash - start)));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return c;
}

// Every list of the ballot fits the voting machine's candidate screen of field N.
bool FieldFits(const Ballot& ballot, int field) {
    layout::CandidateGeometry g{};
    // Fields count from 1 and geometries from 0, so field N looks up N - 1. The test for field < 1
    // comes first so that no negative index is passed on.
    if (field < 1 || !layout::CandidateGeometryFor(field - 1, g)) {
        return false;
    }
    return std::all_of(ballot.lists.begin(), ballot.lists.end(), [&](const List& l) {
        const layout::CandidatePlan plan = layout::PlanCandidates(
            g, static_cast<int>(l.effective.size()), static_cast<int>(l.substitutes.size()));
        return layout::PlanFits(plan, g);
    });
}

// The placeholders of a message text that the ballot box fills, by kind ('d' a number, 's' a
// text): '%', the flags '-' and '0', at most two width digits, 'l' or 'h', then the kind.
int Placeholders(const std::string& text, char kind) {
    // In "%02ld" the scan passes the flag 0, the width 2 and the l, then counts the d. A '%' at
    // the end of the text, or one followed by any other character, counts as nothing. The kinds i
    // and u count as numbers too.
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            continue;
        }
        std::size_t q = i + 1;
        while (q < text.size() && (text[q] == '-' || text[q] == '0')) {
            ++q;
        }
        for (int digits = 0;
             digits < 2 && q < text.size() && std::isdigit(static_cast<unsigned char>(text[q]));
             ++digits) {
            ++q;
        }
        if (q < text.size() && (text[q] == 'l' || text[q] == 'h')) {
            ++q;
        }
        if (q < text.size()) {
            const char c = text[q];
            const bool number = c == 'd' || c == 'i' || c == 'u';
            if ((kind == 'd' && number) || (kind == 's' && c == 's')) {
                ++n;
            }
        }
    }
    return n;
}

// Splits off program, language and number, and takes the rest of the line as the text, so the text
// may contain blanks. `m` may be partly filled when this returns false.
bool Message(const std::string& value, MessageText& m, std::string& error) {
    std::istringstream in(value);
    std::string program;
    std::string language;
    int number = -1;
    if (!(in >> program >> language >> number)) {
        error = "a message is \"bb|vm fr|nl|de NUMBER TEXT\"";
        return false;
    }
    program = Lower(program);
    language = Lower(language);
    if (program != "bb" && program != "vm") {
        error = "message program must be bb (ballot box) or vm (voting machine)";
        return false;
    }
    m.program = program == "bb" ? 'b' : 'v';
    m.language = language == "fr" ? 1 : language == "nl" ? 2 : language == "de" ? 3 : 0;
    if (m.language == 0) {
        error = "message language must be fr, nl or de";
        return false;
    }
    // The range is not tested here because it depends on the program; CheckElection does that for
    // all messages.
    m.number = number;
    std::string text;
    // getline goes on right after the number, so the text starts with the separating blank, which
    // Trim removes. A message without text is stored as empty.
    std::getline(in, text);
    m.text = ToCp437(Trim(text));
    return true;
}

}  // namespace

// Numbers of the ballot-box messages whose text must hold exactly one number placeholder.
// CheckElection asks this for ballot-box messages only; the same numbers mean nothing for the
// voting machine.
bool IsNumberFormat(int n) {
    static const int kFormats[] = {19, 88, 89, 96, 98, 110, 111, 113, 114, 123};
    return std::find(std::begin(kFormats), std::end(kFormats), n) != std::end(kFormats);
}

// An unknown type gives 0 instead of reading outside the table.
int TypePositions(int type) {
    return type >= 0 && type <= 9 ? kTypes[type].positions : 0;
}

int TypeDigits(int type) {
    return type >= 0 && type <= 9 ? kTypes[type].digits : 0;
}

// For a checked election this is 15 characters: 3 each for district, canton and station, then the
// date as ddmmyy. 13.10.2024 ends it with "131024".
std::string Identifier(const Election& e) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d%02d%02d", e.day % 100, e.month % 100, e.year % 100);
    return e.district + e.canton + e.station + date;
}

// Each ballot adds 2 characters to the digits of its type. Types 4 and 6 together give (2 + 23) +
// (2 + 14) = 41.
int VoteLength(const Election& e) {
    int v = 0;
    for (const Ballot& b : e.ballots) {
        v += 2 + TypeDigits(b.type);
    }
    return v;
}

int ResultDiskettes(const Election& e) {
    return e.ballots.size() == 1 ? 3 : 4;
}

// Numbers given in the election are returned as they stand, in their order. Otherwise the result
// is 1 to 3 for a single ballot and 1 to 4 for more.
std::vector<int> DisketteNumbers(const Election& e) {
    if (!e.diskettes.empty()) {
        return e.diskettes;
    }
    std::vector<int> all;
    for (int n = 1; n <= ResultDiskettes(e); ++n) {
        all.push_back(n);
    }
    return all;
}

// Returns the screen field N of the ballot, or 0 when some list does not fit. A field set in the
// election is only verified, never replaced by a better one; with screen at 0 the field is worked
// out from the lists.
int ScreenField(const Ballot& ballot) {
    if (ballot.screen > 0) {
        return FieldFits(ballot, ballot.screen) ? ballot.screen : 0;
    }
    // Candidate-screen geometries of the voting machine, chosen by N - 1.
    struct Geometry {
        // Smallest and largest N - 1 that select this grid. The ranges follow each other without
        // gap or overlap, so each index means one grid.
        int low;
        int high;
        int columns;
        int rows;
    };
    static const Geometry kGeometries[] = {
        {1, 16, 1, 16}, {17, 32, 2, 16}, {33, 48, 3, 16}, {49, 51, 3, 17}};
    int largest = 1;
    for (const List& l : ballot.lists) {
        // The list head is one of the positions but not a candidate, hence the - 1.
        largest = std::max(largest, l.positions() - 1);
    }
    // The rows go from the smallest grid to the largest, and the first one that holds every list
    // wins, so their order matters.
    for (const Geometry& g : kGeometries) {
        bool fits = true;
        for (const List& l : ballot.lists) {
            const int e = static_cast<int>(l.effective.size());
            const int s = static_cast<int>(l.substitutes.size());
            // One column is kept for the substitutes, under their heading.
            const int columns = g.columns - (s > 0 ? 1 : 0);
            // The heading of the substitutes takes a row, hence 1 + s. A one-column grid has no
            // column left for effective candidates once a list has substitutes.
            if (columns < 1 || e > columns * g.rows || (s > 0 && 1 + s > g.rows)) {
                fits = false;
                break;
            }
        }
        if (fits) {
            // The clamp raises a small count into the range of the chosen grid. With 10 effective
            // candidates and 3 substitutes, the one-column grid fails and the next fits; the
            // largest count 13 is raised to 17, so N is 18. A list of 20 effective candidates
            // alone gives 21.
            return std::clamp(largest, g.low, g.high) + 1;
        }
    }
    return 0;
}

// Stops at the first problem and describes it in `error`, which is untouched on success. The order
// counts: later tests rely on earlier ones, for example on a type from 1 to 7 and on ballots that
// have lists.
bool CheckElection(const Election& e, std::string& error) {
    auto printable = [](const std::string& s) {
        // Bytes of 0x80 and above fail whether char is signed or not: as negative values they miss
        // the lower bound, as positive ones the upper.
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    };
    if (e.district.size() != 3 || !printable(e.district) || e.canton.size() != 3 ||
        !AllDigits(e.canton) || e.station.size() != 3 || !AllDigits(e.station)) {
        error = "district must be 3 characters, canton and station 3 digits";
        return false;
    }
    if (e.municipalityCode.size() != 5 || !AllDigits(e.municipalityCode)) {
        error = "the municipality code must be 5 digits";
        return false;
    }
    if (e.accessCode.empty()) {
        error = "no access code";
        return false;
    }
    // A result of 0 means that the code is accepted.
    if (validatePassword(e.accessCode.c_str()) != 0) {
        error = "the access code needs 10 digits whose last two are its check digits";
        return false;
    }
    // strchr also finds the terminating zero of its string, so a language code that was never set
    // would pass without the second test.
    if (std::strchr("35678", e.languageCode) == nullptr || e.languageCode == 0) {
        error = "the language code must be one of 3, 5, 6, 7, 8";
        return false;
    }
    if (e.ballots.empty()) {
        error = "no ballot";
        return false;
    }
    if (e.ballots.size() > kMaxBallots) {
        error = "more than 3 ballots: the voting machine's tables hold 3";
        return false;
    }
    for (std::size_t b = 0; b < e.ballots.size(); ++b) {
        const Ballot& ballot = e.ballots[b];
        const std::string which = "ballot " + std::to_string(b + 1) + ": ";
        if (ballot.type < 1 || ballot.type > 7) {
            error = which + "type " + std::to_string(ballot.type) +
                    " is not one that both the ballot box and the voting machine define (1 to 7)";
            return false;
        }
        if (ballot.lists.empty() || ballot.lists.size() > kMaxLists) {
            error = which +
                    "needs 1 to 41 lists (the list screen holds 42 boxes with the blank "
                    "vote)";
            return false;
        }
        for (std::size_t l = 0; l < ballot.lists.size(); ++l) {
            const List& list = ballot.lists[l];
            const std::string where = which + "list " + std::to_string(l + 1) + ": ";
            if (list.name.size() > kNameWidth) {
                error = where + "name longer than 25 characters";
                return false;
            }
            if (list.effective.empty()) {
                error = where + "no effective candidate";
                return false;
            }
            // Type 7 has 13 positions: a head, 9 effective candidates and 3 substitutes just fill
            // it, and one more candidate is refused.
            if (list.positions() > TypePositions(ballot.type)) {
                error = where + std::to_string(list.positions()) +
                        " positions (list head, effective candidates and substitutes) exceed the " +
                        std::to_string(TypePositions(ballot.type)) + " of ballot type " +
                        std::to_string(ballot.type);
                return false;
            }
            for (const auto* group : {&list.effective, &list.substitutes}) {
                for (const Candidate& c : *group) {
                    // Only the first name line is required; the second and third may be empty.
                    if (c.lines[0].empty()) {
                        error = where + "a candidate without a name";
                        return false;
                    }
                    for (const std::string& line : c.lines) {
                        if (line.size() > kNameWidth) {
                            error =
                                where + "candidate name line longer than 25 characters: " + line;
                            return false;
                        }
                    }
                }
            }
        }
        // This comes after the checks of the lists, so a 0 here can only be a matter of space on
        // the screen.
        if (ScreenField(ballot) == 0) {
            error = which + "a list does not fit the voting machine's candidate screen" +
                    (ballot.screen > 0 ? " of field " + std::to_string(ballot.screen) : "");
            return false;
        }
    }
    const int v = VoteLength(e);
    if (v > kVoteStringMax) {
        error =
            "the vote string has " + std::to_string(v) + " characters; the card readers carry 41";
        return false;
    }
    // An empty list passes: it stands for the default set that DisketteNumbers returns.
    for (int n : e.diskettes) {
        if (n < 1 || n > 4) {
            error = "diskette numbers are 1 to 4";
            return false;
        }
    }
    for (const MessageText& m : e.messages) {
        // Numbers start at 0, so the last valid ones are 129 for the ballot box and 140 for the
        // voting machine.
        const int count = m.program == 'b' ? 130 : 141;
        const std::size_t width = m.program == 'b' ? kBallotBoxText : kVotingMachineText;
        if (m.number < 0 || m.number >= count) {
            error = "message number " + std::to_string(m.number) + " out of range";
            return false;
        }
        if (m.text.size() > width) {
            error = "message " + std::to_string(m.number) + " longer than " +
                    std::to_string(width) + " characters";
            return false;
        }
        // The ballot box formats a few of its texts; a number or text left out would never
        // show, and a placeholder elsewhere would show as it is.
        const bool number = m.program == 'b' && IsNumberFormat(m.number);
        const bool text = m.program == 'b' && m.number == kTextFormat;
        // Both kinds are counted for every message, so a number text with an extra %s is refused
        // as well. Voting-machine texts may hold neither kind, since both flags are false for
        // them.
        if (Placeholders(m.text, 'd') != (number ? 1 : 0) ||
            Placeholders(m.text, 's') != (text ? 1 : 0)) {
            error = "message " + std::to_string(m.number) +
                    (number ? " shows a number: its text needs one %d and no other placeholder"
                     : text ? " shows a text: its text needs one %s and no other placeholder"
                            : " is shown as it is: no %d or %s in its text");
            return false;
        }
    }
    return true;
}

// Works on a local Election and copies it to `out` at the very end, so a failed parse leaves the
// caller's election as it was. Parsing errors carry the line number.
bool ParseElection(const std::string& text, Election& out, std::string& error) {
    Election e;
    std::istringstream in(text);
    std::string raw;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        // A '#' at the start of a line or after a blank begins a comment.
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // A '#' inside a word stays, as in "A#1". After a blank it cuts the line, even within
            // a name or a message text.
            if (raw[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(raw[i - 1])))) {
                raw.resize(i);
                break;
            }
        }
        const std::string line = Trim(raw);
        if (line.empty()) {
            continue;
        }
        // Only the first colon separates, so a message text or a list name may contain others.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) {
            return fail("expected \"key: value\"");
        }
        // Keys are matched in lower case, while the value keeps its case for names and texts.
        const std::string key = Lower(Trim(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 1));

        if (key == "date") {
            if (!Date(value, e)) {
                return fail("a date is day.month.year, e.g. 13.10.2024");
            }
        } else if (key == "district") {
            // A short number is padded, so 12 becomes "012". Anything else is kept as written, and
            // CheckElection tests its length and characters.
            if (AllDigits(value) && value.size() <= 3) {
                Digits(value, 3, e.district);
            } else {
                e.district = value;
            }
        } else if (key == "canton" || key == "station") {
            if (!Digits(value, 3, key == "canton" ? e.canton : e.station)) {
                return fail(key + " is a number of 1 to 3 digits");
            }
        } else if (key == "municipality") {
            const std::size_t blank = value.find_first_of(" \t");
            // Without a blank, substr(0, npos) takes the whole value as the code, and the name is
            // left empty.
            if (!Digits(value.substr(0, blank), 5, e.municipalityCode)) {
                return fail("municipality is a code of up to 5 digits and a name");
            }
            e.municipalityName =
                blank == std::string::npos ? "" : ToCp437(Trim(value.substr(blank)));
        } else if (key == "language") {
            std::string why;
            if (!Language(value, e.languageCode, why)) {
                return fail(why);
            }
        } else if (key == "access-code") {
            if (AllDigits(value) && value.size() == 8) {
                // Room for the 8 digits, the 2 check digits that extendPassword adds and the
                // terminating zero. A code given with 10 digits is stored as it is and tested
                // later by CheckElection.
                char code[11];
                extendPassword(code, value.c_str());
                e.accessCode = code;
            } else if (AllDigits(value) && value.size() == 10) {
                e.accessCode = value;
            } else {
                return fail("an access code is 8 digits (check digits added) or 10 digits");
            }
        } else if (key == "diskettes") {
            std::istringstream numbers(value);
            int n;
            // A second diskettes line replaces the first instead of adding to it.
            e.diskettes.clear();
            while (numbers >> n) {
                e.diskettes.push_back(n);
            }
            // The loop ends at the end of the text or at something that is not a number. In "1 2
            // x" it stops at the x before the end, so eof is not set and the line is refused.
            if (e.diskettes.empty() || !numbers.eof()) {
                return fail("diskettes are numbers 1 to 4");
            }
        } else if (key == "mac-key" || key == "data-key" || key == "key-iv" || key == "mac-iv") {
            // HexKey writes into this local first, so a malformed value never reaches the
            // election.
            Key k;
            if (!HexKey(value, k)) {
                return fail(key + " is 32 hexadecimal digits");
            }
            (key == "mac-key"    ? e.macKey
             : key == "data-key" ? e.dataKey
             : key == "key-iv"   ? e.floppyIv
                                 : e.macIv) = k;
        } else if (key == "ballot") {
            Ballot b;
            std::istringstream fields(value);
            if (!(fields >> b.type)) {
                return fail("a ballot begins with its type, 1 to 7");
            }
            // From here on, screen, list and candidate lines apply to this ballot until the next
            // ballot line.
            e.ballots.push_back(b);
        } else if (key == "screen") {
            if (e.ballots.empty()) {
                return fail("a screen field before any ballot");
            }
            // At most two digits also means that stoi cannot overflow or throw. A value of 0
            // leaves the choice of the field to ScreenField.
            if (!AllDigits(value) || value.empty() || value.size() > 2) {
                return fail("a screen field is the two-digit N of machvots.tbl");
            }
            e.ballots.back().screen = std::stoi(value);
        } else if (key == "list") {
            if (e.ballots.empty()) {
                return fail("a list before any ballot");
            }
            List l;
            l.name = ToCp437(value);
            e.ballots.back().lists.push_back(l);
        } else if (key == "effective" || key == "substitute") {
            if (e.ballots.empty() || e.ballots.back().lists.empty()) {
                return fail("a candidate before any list");
            }
            // The reference stays valid because only the candidates inside the list grow here, not
            // the vector that holds the list.
            List& l = e.ballots.back().lists.back();
            (key == "effective" ? l.effective : l.substitutes).push_back(NameLines(value));
        } else if (key == "message") {
            MessageText m;
            std::string why;
            if (!Message(value, m, why)) {
                return fail(why);
            }
            e.messages.push_back(m);
        } else {
            return fail("unknown key \"" + key + "\"");
        }
    }
    lineNumber = 0;
    // These checks need the complete election, so their messages name a ballot, list or message
    // instead of a line.
    if (!CheckElection(e, error)) {
        return false;
    }
    out = e;
    return true;
}

// Gives one byte per character: ASCII unchanged, the letters of the table as their CP437 code,
// anything else as '?'. Convert a text only once, because the resulting bytes above 0x7F are no
// longer UTF-8.
std::string ToCp437(const std::string& utf8) {
    struct Letter {
        unsigned code;
        unsigned char cp437;
    };
    static const Letter kLetters[] = {
        {0xE9, 0x82}, {0xE2, 0x83}, {0xE4, 0x84}, {0xE0, 0x85}, {0xE5, 0x86}, {0xE7, 0x87},
        {0xEA, 0x88}, {0xEB, 0x89}, {0xE8, 0x8A}, {0xEF, 0x8B}, {0xEE, 0x8C}, {0xEC, 0x8D},
        {0xC4, 0x8E}, {0xC5, 0x8F}, {0xC9, 0x90}, {0xF4, 0x93}, {0xF6, 0x94}, {0xF2, 0x95},
        {0xFB, 0x96}, {0xF9, 0x97}, {0xFF, 0x98}, {0xD6, 0x99}, {0xDC, 0x9A}, {0xE1, 0xA0},
        {0xED, 0xA1}, {0xF3, 0xA2}, {0xFA, 0xA3}, {0xF1, 0xA4}, {0xD1, 0xA5}, {0xFC, 0x81},
        {0xC7, 0x80}, {0xDF, 0xE1}};
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        unsigned code = 0;
        int extra = 0;
        // The lead byte tells how many bytes follow and holds the top bits of the code. For é, the
        // bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9, which the table maps to 0x82. A stray byte
        // that matches no pattern keeps code 0 and ends as '?'.
        if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07;
            extra = 3;
        }
        ++i;
        // The second condition ends the loop when the text breaks off in the middle of a
        // character.
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        }
        // The default is set once per character, not per byte, so a three-byte character outside
        // the table becomes a single '?' and widths still count characters.
        char mapped = '?';
        for (const Letter& l : kLetters) {
            if (l.code == code) {
                mapped = static_cast<char>(l.cp437);
            }
        }
        out += mapped;
    }
    return out;
}

}  // namespace mkelection
