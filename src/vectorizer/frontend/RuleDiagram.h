// A rule table reduced to a decision diagram over the eight neighbours of a black pixel, so that
// the rule can be evaluated for 64 pixels at once with bitwise logic: each neighbour becomes a
// word of 64 pixels, and each node of the diagram chooses between its two branches bit by bit.
// The rule tables depend on few of their neighbours at a time, which keeps the diagrams small.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "vectorizer/frontend/RuleTables.h"

namespace qmtrace {

class CRuleDiagram {
public:
    // The neighbours in the order the diagram asks for them.
    enum Word { UpperLeft, Up, UpperRight, Left, Right, LowerLeft, Down, LowerRight, kWords };

    explicit CRuleDiagram(const RuleTable& table);

    // Words are evaluated a batch at a time, so that each node is read once for all of them
    // and its bitwise steps run side by side.
    static constexpr int kBatch = 16;
    using Batch = uint64_t[kBatch];

    // The table's entry, bit by bit, for kBatch words of 64 black pixels whose neighbours are
    // the bits of `neighbours` at the same positions.
    void Evaluate(const Batch (&neighbours)[kWords], Batch& result) const {
        Batch values[kMaxNodes + 2];
        for (int k = 0; k < kBatch; ++k) {
            values[0][k] = 0;
            values[1][k] = ~uint64_t{0};
        }
        for (int i = 0; i < m_nodeCount; ++i) {
            const Node& node = m_nodes[i];
            const uint64_t* __restrict white = values[node.ifWhite];
            const uint64_t* __restrict black = values[node.ifBlack];
            const uint64_t* __restrict neighbour = neighbours[node.word];
            uint64_t* __restrict value = values[i + 2];
            for (int k = 0; k < kBatch; ++k) {
                value[k] = white[k] ^ ((white[k] ^ black[k]) & neighbour[k]);
            }
        }
        std::memcpy(result, values[m_root], sizeof result);
    }

    int NodeCount() const { return m_nodeCount; }

    // A table that keeps a black pixel exactly when some of its neighbours are all black (the
    // erosion), or exactly when they are not all black (the outlines of the speck removal),
    // needs no diagram: its value is a plain conjunction of their words.
    struct Conjunction {
        int words = 0;  // a bit for each Word
        bool negated = false;
    };

    // The conjunction that the table is, if it is one. Its diagram is a single chain of nodes
    // whose white branches all give the same value.
    std::optional<Conjunction> AsConjunction() const {
        Conjunction conjunction;
        conjunction.negated = m_nodeCount > 0 ? m_nodes[0].ifWhite == 1 : m_root == 0;
        for (int i = 0; i < m_nodeCount; ++i) {
            if (m_nodes[i].ifWhite != (conjunction.negated ? 1 : 0)) return std::nullopt;
            conjunction.words |= 1 << m_nodes[i].word;
        }
        return conjunction;
    }

private:
    // An ordered diagram over eight inputs has at most 1 + 2 + 4 + 8 + 16 + 32 + 12 + 2 nodes.
    static constexpr int kMaxNodes = 77;

    // A node asks for one neighbour; its branches are values: 0 all white, 1 all black, and
    // node i at i + 2, always an earlier node.
    struct Node {
        BYTE word;
        BYTE ifWhite;
        BYTE ifBlack;
    };

    BYTE Reduce(const RuleTable& table, int word, int index);

    std::array<Node, kMaxNodes> m_nodes{};
    int m_nodeCount = 0;
    BYTE m_root = 0;
};

}  // namespace qmtrace
