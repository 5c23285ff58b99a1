/*
 * Formats the tallies as a Markdown table, with one cell for each decoder and a verdict on ours
 * against its peers. Where digits or messages are expected, the exact and wrong counts matter; in
 * talk-off only the false reports decide the verdict. The header and the rows are printed
 * separately, so the caller must give both the same decoders in the same order.
 */
#include "table.h"

#include <cstdio>
#include <ostream>

namespace fidelity {

namespace {

bool talkOff(Expect e) {
    return e == Expect::NoDigits || e == Expect::NoMessages;
}

} // namespace

std::string cell(const Tally& t, Expect expect) {
    if (!t.applicable)
        return "n/a";
    char buf[96];
    if (talkOff(expect)) {
        // 3 false reports in 7200 s print as "3 false (1.5/h)"; a tally without any time shows a
        // rate of 0.0.
        std::snprintf(buf, sizeof buf, "%d false (%.1f/h)", t.falseReports,
                      t.seconds > 0 ? t.falseReports * 3600.0 / t.seconds : 0.0);
    } else {
        std::snprintf(buf, sizeof buf, "%d/%d", t.exact, t.total);
    }
    std::string s = buf;
    if (t.wrong)
        s += ", " + std::to_string(t.wrong) + " wrong";
    if (t.malformed)
        s += ", " + std::to_string(t.malformed) + " malformed";
    return s;
}

std::string standing(const Tally& ours, const std::vector<Tally>& peers, Expect expect) {
    bool behind = false;
    bool aheadOfAll = true;
    // aheadOfAll starts true, so without this flag a family with no applicable peer would read as
    // "ahead".
    bool anyPeer = false;
    for (const Tally& p : peers) {
        if (!p.applicable)
            continue;
        anyPeer = true;
        if (talkOff(expect)) {
            behind = behind || p.falseReports < ours.falseReports;
            aheadOfAll = aheadOfAll && ours.falseReports < p.falseReports;
        } else {
            behind = behind || p.exact > ours.exact || p.wrong < ours.wrong;
            aheadOfAll = aheadOfAll && (ours.exact > p.exact || ours.wrong < p.wrong);
        }
    }
    if (!anyPeer)
        return "-";
    // Being behind on either count wins. Ours with 9 exact and 0 wrong against a peer's 10 and 1
    // is both ahead and behind, and prints BEHIND.
    return behind ? "BEHIND" : aheadOfAll ? "ahead" : "level";
}

void printHeader(std::ostream& out, const std::vector<std::string>& decoders) {
    out << "| Family |";
    for (const std::string& d : decoders)
        out << ' ' << d << " |";
    out << " bina vs best peer |\n|---|";
    for (std::size_t i = 0; i < decoders.size(); ++i)
        out << "---|";
    out << "---|\n";
}

void printRow(std::ostream& out, const std::string& family, const std::vector<std::string>& cells,
              const std::string& standing) {
    out << "| " << family << " |";
    for (const std::string& c : cells)
        out << ' ' << c << " |";
    out << ' ' << standing << " |\n";
}

} // namespace fidelity
