// A small seed fill whose pixel access is wholly virtual: the subclass says which pixels belong
// to the region (`Test`), marks the ones taken (`Mark`) and receives each taken pixel with its
// running index (`OnPixel`). The fill keeps the stack of waiting points, walks the neighbours in a
// fixed order and bounds the number of waiting points.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/ArrayEx.h"
#include "platform/Types.h"

namespace qmtrace {

class CSeedFill : public CObject {
public:
    static constexpr int kEightNeighbors = 1;
    static constexpr int kFourNeighbors = 0;
    static constexpr int kNoLimit = 0x7FFFFFFF;

    CSeedFill() = default;
    CSeedFill(const CSeedFill&) = delete;
    CSeedFill& operator=(const CSeedFill&) = delete;
    ~CSeedFill() override;

    // Whether the pixel belongs to the region and is not taken yet.
    virtual bool Test(int x, int y) = 0;
    // Takes the pixel, so that `Test` fails for it from now on.
    virtual void Mark(int x, int y) = 0;
    // Takes a pixel: stacks it, marks it and reports it.
    virtual bool Push(int x, int y);
    // Called at the start of every fill.
    virtual bool Init() { return true; }
    // Called when the fill is complete, with the number of pixels taken.
    virtual bool End(int /*count*/) { return true; }
    // Receives every taken pixel with its index 0, 1, 2 ...
    virtual bool OnPixel(int index, int x, int y) = 0;

    // Makes the empty stack, trying room for `initialSize` points, and bounds it by `maximum`.
    bool Setup(int initialSize, int maximum);

    // Takes the seed, untested, and every pixel reachable from it through neighbours that pass
    // `Test`.
    bool Fill(int x, int y);

    // kEightNeighbors, else four.
    void SetNeighborhood(int neighborhood) { m_neighborhood = neighborhood; }
    int GetNeighborhood() const { return m_neighborhood; }
    int GetCount() const { return m_count; }

private:
    bool PushNeighbors(CPoint point);

    int m_neighborhood = kEightNeighbors;
    std::unique_ptr<CPointArray> m_stack;
    int m_maximum = kNoLimit;
    int m_count = 0;
};

}  // namespace qmtrace
