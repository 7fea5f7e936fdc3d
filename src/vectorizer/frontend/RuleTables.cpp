/*
 * Fills the 512-entry tables that decide whether a black pixel stays black, given its eight
 * neighbours. The builders hand Build a predicate on a Window, a view of one index, and Build
 * tries it on the black-centre indices, so the geometry is settled here and a pass just looks
 * entries up. The two thinning tables belong together: the second is the first turned by 180
 * degrees, so applied in turn they peel a shape from opposite sides.
 */
#include "vectorizer/frontend/RuleTables.h"

#include <bit>

namespace qmtrace {
namespace {

// One neighbourhood with a black centre, seen by the rules.
struct Window {
    explicit Window(int index) : index(index) {}

    bool Has(int bit) const { return (index & bit) != 0; }
    bool U() const { return Has(Neighbour::Up); }
    bool UR() const { return Has(Neighbour::UpperRight); }
    bool R() const { return Has(Neighbour::Right); }
    bool DR() const { return Has(Neighbour::LowerRight); }
    bool D() const { return Has(Neighbour::Down); }
    bool DL() const { return Has(Neighbour::LowerLeft); }
    bool L() const { return Has(Neighbour::Left); }
    bool UL() const { return Has(Neighbour::UpperLeft); }

    // Black neighbours.
    int Blacks() const { return std::popcount(static_cast<unsigned>(index & ~Neighbour::Centre)); }

    // White-to-black steps around the ring, starting above and turning clockwise.
    int Transitions() const {
        // The ring closes from UL back to U, so the count equals the number of separate black
        // runs: U and R alone give 2, a ring that is all black or all white gives 0.
        const bool ring[8] = {U(), UR(), R(), DR(), D(), DL(), L(), UL()};
        int steps = 0;
        for (int i = 0; i < 8; ++i) steps += !ring[i] && ring[(i + 1) % 8];
        return steps;
    }

    int index;
};

// Overwrites the whole table, so its former contents do not matter. `keep` is not asked about
// white centres; those entries become 0.
template <class Keep>
void Build(RuleTable& table, Keep keep) {
    for (int index = 0; index < 512; ++index) {
        const Window window(index);
        table[index] = window.Has(Neighbour::Centre) && keep(window) ? 1 : 0;
    }
}

// One black run around the centre means that its neighbours stay connected without it. Fewer than
// 2 blacks is a line's end, which must survive or lines would shrink.
bool IsSimpleThinningStep(const Window& w) {
    const int blacks = w.Blacks();
    return blacks >= 2 && blacks <= 7 && w.Transitions() == 1;
}

// The neighbourhoods that the diagonal-contact rule removes beside the plain corner contacts;
// written top row, middle row, bottom row, so the digits are the index bits.
constexpr int kDiagonalExtras[] = {
    0b001'011'110, 0b001'111'110, 0b011'011'110, 0b011'110'100, 0b011'110'110, 0b011'110'111,
    0b011'111'100, 0b011'111'101, 0b011'111'110, 0b100'110'011, 0b100'111'011, 0b101'111'011,
    0b101'111'110, 0b110'011'001, 0b110'011'011, 0b110'011'111, 0b110'110'011, 0b110'111'001,
    0b110'111'011, 0b110'111'101, 0b111'011'110, 0b111'110'011,
};

}  // namespace

void BuildThinningTable1(RuleTable& table) {
    Build(table, [](const Window& w) {
        const bool step =
            IsSimpleThinningStep(w) && !(w.U() && w.R() && w.D()) && !(w.R() && w.D() && w.L());
        // Two runs with these three pixels white force UR (or DR) to be white too, so the pixel is
        // the elbow of a staircase. U and R still touch diagonally once it is gone. Index
        // 0b010'011'000 has two transitions and becomes 0.
        const bool corner =
            w.Transitions() == 2 && ((w.U() && w.R() && !(w.L() || w.DL() || w.D())) ||
                                     (w.R() && w.D() && !(w.UL() || w.L() || w.U())));
        return !(step || corner);
    });
}

void BuildThinningTable2(RuleTable& table) {
    Build(table, [](const Window& w) {
        const bool step =
            IsSimpleThinningStep(w) && !(w.U() && w.R() && w.L()) && !(w.U() && w.L() && w.D());
        const bool corner =
            w.Transitions() == 2 && ((w.L() && w.U() && !(w.R() || w.DR() || w.D())) ||
                                     (w.L() && w.D() && !(w.R() || w.UR() || w.U())));
        return !(step || corner);
    });
}

void BuildErosionTable(RuleTable& table) {
    Build(table, [](const Window& w) { return w.Blacks() == 8; });
}

void BuildNeighbourBandTable(RuleTable& table, int lowest) {
    // Eight black neighbours fail the upper bound, which hollows out solid areas.
    Build(table, [lowest](const Window& w) { return w.Blacks() >= lowest && w.Blacks() <= 7; });
}

void BuildLabellingTable(RuleTable& table) {
    Build(table, [](const Window& w) { return w.Blacks() >= 3; });
}

void BuildFeaturePointTable(RuleTable& table) {
    // Two neighbours mean the middle of a line and none an isolated pixel; both are dropped.
    Build(table, [](const Window& w) { return w.Blacks() == 1 || w.Blacks() >= 3; });
}

void BuildProtrusionTable(RuleTable& table) {
    Build(table, [](const Window& w) {
        // `top` holds when no black lies outside the upper row. An isolated pixel meets all four
        // conditions and is deleted; U with L meets none and stays.
        const bool top = !(w.L() || w.R() || w.DL() || w.D() || w.DR());
        const bool bottom = !(w.L() || w.R() || w.UL() || w.U() || w.UR());
        const bool left = !(w.U() || w.D() || w.UR() || w.R() || w.DR());
        const bool right = !(w.U() || w.D() || w.UL() || w.L() || w.DL());
        return !(top || bottom || left || right);
    });
}

void BuildDiagonalContactTable(RuleTable& table) {
    Build(table, [](const Window& w) {
        const bool corner = (w.UL() && !w.U() && !w.L()) || (w.UR() && !w.U() && !w.R()) ||
                            (w.DL() && !w.D() && !w.L()) || (w.DR() && !w.D() && !w.R());
        if (corner) return false;
        for (int extra : kDiagonalExtras) {
            // The whole index is compared, centre bit included, so an extra matches one exact
            // neighbourhood.
            if (w.index == extra) return false;
        }
        return true;
    });
}

int CountDeletions(const RuleTable& table) {
    int deleted = 0;
    for (int index = 0; index < 512; ++index) {
        if ((index & Neighbour::Centre) && !(table[index] & 1)) ++deleted;
    }
    return deleted;
}

}  // namespace qmtrace
