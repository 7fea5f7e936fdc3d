#include "vectorizer/frontend/RuleDiagram.h"

namespace qmtrace {
namespace {

// The index bit of each word.
constexpr int kWordBits[CRuleDiagram::kWords] = {
    Neighbour::UpperLeft, Neighbour::Up,        Neighbour::UpperRight, Neighbour::Left,
    Neighbour::Right,     Neighbour::LowerLeft, Neighbour::Down,       Neighbour::LowerRight,
};

}  // namespace

CRuleDiagram::CRuleDiagram(const RuleTable& table) : m_root(Reduce(table, 0, Neighbour::Centre)) {}

// The value of the table once the words before `word` are decided as in `index`: a constant, or
// the node that asks for the first word the rest depends on. Equal nodes are made once.
BYTE CRuleDiagram::Reduce(const RuleTable& table, int word, int index) {
    if (word == kWords) return table[index] & 1;
    const BYTE ifWhite = Reduce(table, word + 1, index);
    const BYTE ifBlack = Reduce(table, word + 1, index | kWordBits[word]);
    if (ifWhite == ifBlack) return ifWhite;
    for (int i = 0; i < m_nodeCount; ++i) {
        const Node& node = m_nodes[i];
        if (node.word == word && node.ifWhite == ifWhite && node.ifBlack == ifBlack) {
            return static_cast<BYTE>(i + 2);
        }
    }
    m_nodes[m_nodeCount] = {static_cast<BYTE>(word), ifWhite, ifBlack};
    return static_cast<BYTE>(2 + m_nodeCount++);
}

}  // namespace qmtrace
