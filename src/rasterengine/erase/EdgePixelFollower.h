// The follower of the boundary between a region of one colour and its surroundings, pixel by
// pixel, from a pair of neighbouring pixels of different colour and in either turning sense. A
// subclass decides at every pixel whether to stop and whether to keep it; the per-line erase
// follows the two side edges of a line into a junction with it.
#pragma once

#include <cstdint>

#include "BasicBitmap/access/RasterAccess.h"
#include "foundation/geometry/PointList.h"

namespace qmtrace {

class CEdgePixelFollower : public CRasterAccess {
public:
    static constexpr int kSlotCount = 2;
    static constexpr int kUnlimited = -1;

    CEdgePixelFollower();
    ~CEdgePixelFollower() override;

    // No step limit, no outer points, background inside, no current list.
    void Reset();

    // One follow from the inside pixel P (or the outside one; the inside colour is P's) past its
    // 8-neighbour Q of the other colour. Sense 0 turns clockwise, 1 anticlockwise.
    bool Follow(CPoint p, CPoint q, int sense, int slot);
    // Flags 1 or 4: sense 1 into slot 0; flags 2 or 4: then sense 0 into slot 1.
    bool FollowBothWays(CPoint p, CPoint q, int flags);

    // The neighbour in direction `code` (0 upper left, then clockwise to 7 left); another code is
    // added to both coordinates.
    static CPoint NeighbourAt(CPoint point, int code);
    bool HasColour(int x, int y, bool foreground) { return TestPixel(x, y) == foreground; }

    void SetMaxSteps(int steps) { m_maxSteps = steps; }
    void SetRecordOuterPoints(bool record) { m_recordOuterPoints = record; }
    CPointList& GetList(int slot) { return m_lists[slot]; }
    const CPointList& GetList(int slot) const { return m_lists[slot]; }
    CPoint GetOuterPoint(int slot) const { return m_outerPoints[slot]; }
    bool IsInsideForeground() const { return m_insideForeground; }

protected:
    // Called once before a follow.
    virtual bool Begin();
    // Called when a follow ends normally; its result is the follow's.
    virtual bool End(int slot);
    // Called for the start pixel and every pixel reached: `stop` ends the follow, `keep` (preset)
    // adds the pixel to the slot's list. False is a failure.
    virtual bool Step(bool* stop, bool* keep, CPoint point, int slot);

    // The list that the running follow fills.
    CPointList* GetCurrentList() const { return m_currentList; }

private:
    bool IsStepAllowed(CPoint from, int code);
    CPoint FindOuterPoint(CPoint z, int code, int sense);

    CPointList m_lists[kSlotCount];
    CPoint m_outerPoints[kSlotCount] = {};
    int32_t m_maxSteps = kUnlimited;
    bool m_recordOuterPoints = false;
    bool m_insideForeground = false;
    CPointList* m_currentList = nullptr;
};

}  // namespace qmtrace
