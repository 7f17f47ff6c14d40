/*
 * Compiles a header written as in a manual into a list of nodes, each with a short and a long
 * form, an optional flag and a numeric suffix. It then matches a client's mnemonics against them
 * by recursive backtracking over the optional nodes. The pattern text is taken as well formed: the
 * Q_ASSERT checks act only in debug builds.
 */
#include "scpi/ScpiPattern.h"

#include <QtGlobal>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

QByteArray ScpiShortForm(QByteArrayView mnemonic) {
    QByteArray capitals;
    // Drops only lowercase letters, so digits and other bytes stay: "FREQuency2" gives "FREQ2".
    for (char c : mnemonic)
        if (!(c >= 'a' && c <= 'z'))
            capitals += c;
    return capitals;
}

bool ScpiWordMatches(QByteArrayView pattern, const QByteArray &word) {
    // Only the two whole forms match: for "FMSWeep", FMSW and FMSWEEP do, FMSWE does not.
    return word == ScpiShortForm(pattern) ||
           word == QByteArray(pattern.data(), pattern.size()).toUpper();
}

TScpiPattern::TScpiPattern(QByteArrayView text) {
    if (text.endsWith('?')) {
        queryOnly_ = true;
        text.chop(1);
    }
    qsizetype at = 0;
    while (at < text.size()) {
        TNode node;
        qsizetype end = 0;
        if (text[at] == '[') {
            end = text.indexOf(']', at);
            Q_ASSERT(end > at);
            QByteArrayView inside = text.sliced(at + 1, end - at - 1);
            ++end;
            // Digits in brackets attach an optional suffix to the previous node instead of making
            // a node.
            if (!inside.isEmpty() && IsDigit(inside[0])) {
                // "[1]": the previous node's number may be left out.
                Q_ASSERT(!nodes_.isEmpty());
                nodes_.last().Suffix = inside.toInt();
                nodes_.last().SuffixOptional = true;
                at = end;
                continue;
            }
            // Colons inside brackets, as in "[SOURce:]" or "[:CW]", only separate nodes, so they
            // are stripped from the name.
            while (inside.startsWith(':'))
                inside = inside.sliced(1);
            while (inside.endsWith(':'))
                inside.chop(1);
            node.Optional = true;
            node.Long = QByteArray(inside.data(), inside.size());
        } else {
            end = at;
            while (end < text.size() && text[end] != ':' && text[end] != '[')
                ++end;
            node.Long = QByteArray(text.sliced(at, end - at).data(), end - at);
            if (end < text.size() && text[end] == ':')
                ++end;
        }
        // Trailing digits on a name make a required suffix: "FREQuency2" becomes FREQuency with
        // Suffix 2.
        qsizetype digits = node.Long.size();
        while (digits > 0 && IsDigit(node.Long[digits - 1]))
            --digits;
        if (digits < node.Long.size()) {
            node.Suffix = node.Long.mid(digits).toInt();
            node.Long.truncate(digits);
        }
        // The short form is taken before Long is put in capitals, which would hide which letters
        // were the capitals.
        node.Short = ScpiShortForm(node.Long);
        node.Long = node.Long.toUpper();
        nodes_.append(node);
        at = end;
    }
}

bool TScpiPattern::Matches(const QList<QByteArray> &mnemonics) const {
    return MatchFrom(0, mnemonics, 0);
}

bool TScpiPattern::MatchFrom(int node, const QList<QByteArray> &mnemonics, int mnemonic) const {
    if (node == nodes_.size())
        return mnemonic == mnemonics.size();
    // Skipping an optional node is tried first and, failing that, consuming a mnemonic with it; a
    // match needs nodes and mnemonics to run out together, so "[SOURce:]FREQuency[1][:CW]" takes
    // FREQ and SOUR:FREQ1:CW but not FREQ:CW:X.
    if (nodes_[node].Optional && MatchFrom(node + 1, mnemonics, mnemonic))
        return true;
    return mnemonic < mnemonics.size() && NodeMatches(nodes_[node], mnemonics[mnemonic]) &&
           MatchFrom(node + 1, mnemonics, mnemonic + 1);
}

bool TScpiPattern::NodeMatches(const TNode &node, const QByteArray &mnemonic) {
    qsizetype digits = mnemonic.size();
    while (digits > 0 && IsDigit(mnemonic[digits - 1]))
        --digits;
    const QByteArray name = mnemonic.left(digits);
    if (name != node.Short && name != node.Long)
        return false;
    if (digits == mnemonic.size())
        return node.Suffix == 0 || node.SuffixOptional;
    // A number with leading zeros is no suffix an instrument takes.
    const QByteArray number = mnemonic.mid(digits);
    // FREQ2 fits Suffix 2, FREQ02 fits nothing, and digits on a node that takes no number are
    // refused.
    return node.Suffix != 0 && !number.startsWith('0') && number.toInt() == node.Suffix;
}
