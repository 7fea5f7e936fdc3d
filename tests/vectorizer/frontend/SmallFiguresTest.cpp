// Small figures found in hand-made labelling and skeleton planes.
#include <vector>

#include <gtest/gtest.h>

#include "support/Picture.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/frontend/SmallFigures.h"

namespace qmtrace {
namespace {

// The front end bound to two planes of one picture each, with flood lists of its own.
class SmallFigureRun {
public:
    // Packs both planes into buffers owned by this object and hands raw pointers to them to
    // g_RasterFront, so the object must stay alive while FindSmallFigures runs and its plane is
    // read back.
    SmallFigureRun(const Picture& labelling, const Picture& skeleton)
        : m_work(labelling.Pack()), m_image(skeleton.Pack()) {
        for (std::vector<int32_t>& list : m_lists) list.assign(FloodLists::kEntries, 0);
        RasterFrontState& front = g_RasterFront;
        // Starts from a default state, so that no field survives from an earlier run; the fields
        // set below are the ones that differ.
        front = RasterFrontState();
        front.geometry = {m_work.bytesPerRow, m_work.height};
        front.work = m_work.bits.data();
        front.image = m_image.bits.data();
        front.flood = {m_lists[0].data(), m_lists[1].data(), m_lists[2].data(), m_lists[3].data()};
    }
    ~SmallFigureRun() {
        // The global pointers lead into vectors that die with this object, so they are cleared
        // first. The figure list is global too and is emptied here, otherwise the next run in the
        // same process would count old records.
        g_RasterFront = RasterFrontState();
        g_SmallFigures.RemoveAll();
    }

    Picture Labelling() const { return Picture::FromPacked(m_work); }

private:
    PackedPicture m_work, m_image;
    std::vector<int32_t> m_lists[4];
};

TEST(SmallFiguresTest, AStrokeThroughAClusterIsCutOutAtItsCentre) {
    Picture labelling(32, 24);
    labelling.FillRect(10, 9, 10, 11);
    SmallFigureRun run(labelling, labelling);
    FindSmallFigures();
    EXPECT_EQ(g_RasterFront.error, 0);
    ASSERT_EQ(g_SmallFigures.GetSize(), 1);
    const SmallFigure& figure = g_SmallFigures[0];
    EXPECT_EQ(figure.count, 3);
    EXPECT_EQ(figure.points[0].y, 9);
    EXPECT_EQ(figure.points[1].y, 10);
    EXPECT_EQ(figure.points[2].y, 11);
    Picture expected = labelling;
    // The run covers (10,9) to (10,11), so its middle pixel (10,10) is the one taken out; the two
    // end pixels stay.
    expected.Set(10, 10, false);
    EXPECT_EQ(run.Labelling(), expected) << "the centre stays out of the labelling plane";
}

TEST(SmallFiguresTest, ACentreBesideTheSkeletonOrAtACornerIsOrdinary) {
    Picture labelling(32, 24);
    labelling.FillRect(10, 9, 10, 11);
    Picture skeleton = labelling;
    skeleton.Set(11, 10);  // a stroke leaves the cluster beside the centre
    {
        SmallFigureRun run(labelling, skeleton);
        FindSmallFigures();
        EXPECT_EQ(g_SmallFigures.GetSize(), 0);
        EXPECT_EQ(run.Labelling(), labelling);
    }
    Picture corner(32, 24);
    // Sets (10,9), (11,9) and (10,10): also three pixels, but bent around (10,9) instead of lying
    // in one row or column.
    corner.FillRect(10, 9, 11, 9);
    corner.Set(10, 10);
    SmallFigureRun run(corner, corner);
    FindSmallFigures();
    EXPECT_EQ(g_SmallFigures.GetSize(), 0);
}

TEST(SmallFiguresTest, TwoRecordsThatContinueEachOtherMergeIntoFourPoints) {
    Picture labelling(32, 24);
    labelling.FillRect(10, 8, 10, 11);  // a run of four: centres at 9 and 10
    SmallFigureRun run(labelling, labelling);
    FindSmallFigures();
    ASSERT_EQ(g_SmallFigures.GetSize(), 2);
    // Both records stay in the list after the merge; the one given up has count 0. Either may be
    // the survivor, so the test picks the one that still has points.
    const SmallFigure& kept = g_SmallFigures[0].count != 0 ? g_SmallFigures[0] : g_SmallFigures[1];
    EXPECT_EQ(kept.count, 4);
    EXPECT_EQ(kept.points[0].y, 8);
    EXPECT_EQ(kept.points[3].y, 11);
}

}  // namespace
}  // namespace qmtrace
