#pragma once

// Headers as the instrument manuals write them, "[SOURce:]FREQuency[1][:CW]", and the one
// matcher that decides whether a header a client sent means one of them: the short form (the
// capitals) or the long form, in any case; a node in brackets may be left out; a node with a
// numeric suffix in brackets matches with or without that number, one with a bare suffix
// ("FREQuency2") only with it.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

class TScpiPattern {
public:
    // The pattern as written; a trailing "?" makes it a query only.
    explicit TScpiPattern(QByteArrayView text);

    bool QueryOnly() const { return queryOnly_; }
    // Mnemonics in capitals, from the root.
    bool Matches(const QList<QByteArray> &mnemonics) const;

private:
    struct TNode {
        QByteArray Short;
        QByteArray Long;
        bool Optional = false;
        int Suffix = 0; // 0: the node takes no number
        bool SuffixOptional = false;
    };
    static bool NodeMatches(const TNode &node, const QByteArray &mnemonic);
    bool MatchFrom(int node, const QList<QByteArray> &mnemonics, int mnemonic) const;

    QList<TNode> nodes_;
    bool queryOnly_ = false;
};

// The capitals of a mnemonic as written: "FREQ" of "FREQuency".
QByteArray ScpiShortForm(QByteArrayView mnemonic);

// Whether a word a client sent is the short or the long form of a mnemonic written with its
// short form in capitals ("FMSWeep": FMSW or FMSWEEP). The word is in capitals.
bool ScpiWordMatches(QByteArrayView pattern, const QByteArray &word);
