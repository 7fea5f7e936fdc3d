/*
 * Drives the raster front end over drawn pictures, first as a whole and then step by step.
 * FrontEndRun sets up the parameters, work files and globals, runs the front end and reads the
 * traced chains back from the first work file. PlaneSteps puts a picture into the global front-end
 * state so that single preprocessing steps can run on it. Several tests compare the fast code with
 * a slow and plain version of the same rule written out here. Nearly all of this works through
 * global state, so construction resets it, tests change it afterwards, and destructors put it
 * back.
 */
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ArrayEx.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkFileCodec.h"
#include "vectorizer/frontend/FloodErase.h"
#include "vectorizer/frontend/FrontEndBuffers.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/frontend/PreProcessing.h"
#include "vectorizer/frontend/SkeletonTracing.h"
#include "vectorizer/frontend/StandAloneThinning.h"

namespace qmtrace {
namespace {

// One chain record as the work file holds it, with the steps turned back into absolute points. A
// label of -1 marks an end that meets no feature.
struct TracedChain {
    int kind;
    int startLabel;
    int endLabel;
    std::vector<POINT> points;
};

// The chains of one section, with the two header words the tests look at and the feature count
// that follows the chains.
struct ChainSection {
    int bytesPerRow = 0;
    int rows = 0;
    std::vector<TracedChain> chains;
    int featureCount = 0;
};

// A whole-image run of the front end over a drawing, as the driver sets it up.
class FrontEndRun {
public:
    explicit FrontEndRun(const Picture& picture) : m_packed(picture.Pack(1)) {
        // Fills in the defaults first; the image and file fields below would be lost if this came
        // later.
        GetVectorDefaultPara(&para);
        para.pImage = m_packed.bits.data();
        para.nBytesPerLine = m_packed.bytesPerRow;
        para.nLines = m_packed.height;
        // The files are kept in members too, because a test may clear para.fpWork1 and the
        // destructor still has to close them.
        para.fpWork1 = m_file1 = std::tmpfile();
        para.fpWork2 = m_file2 = std::tmpfile();
        g_pVectPara = &para;
        g_fpWork1 = m_file1;
        // A standard set of globals for every run. A test that wants another mode sets it after
        // constructing the object.
        g_nStorageMode = StorageMode::SparePlane;
        g_bStorageSwap = true;
        g_nCompression = 1;
        g_nVectError = 0;
        g_WorkFilePositions = {};
    }
    // Not copyable: g_pVectPara points at this object's para, and the destructor closes the files.
    FrontEndRun(const FrontEndRun&) = delete;
    FrontEndRun& operator=(const FrontEndRun&) = delete;
    ~FrontEndRun() {
        // The buffers are released while the files and parameters still exist; only then do the
        // globals lose their pointers.
        FreeRasterFrontBuffers();
        std::fclose(m_file1);
        std::fclose(m_file2);
        g_pVectPara = nullptr;
        g_fpWork1 = nullptr;
        g_VectOptions = VectOptions();
        g_nVectError = 0;
    }

    int Run() { return RunRasterFrontEnd(&para); }

    ChainSection ReadChains() const {
        ChainSection section;
        // The section starts where the run noted it in g_WorkFilePositions, so this makes sense
        // only after a successful Run.
        SeekWorkFile(m_file1, g_WorkFilePositions.frontSections[0].start);
        // All four header words have to be read to get to the first chain, although only the last
        // two are used.
        int32_t header[4];
        for (int32_t& word : header) ReadWorkInt(word, m_file1);
        section.bytesPerRow = header[2];
        section.rows = header[3];
        for (;;) {
            int32_t count;
            // A negative count stands in place of a further chain and ends the list; a failed read
            // ends it as well.
            if (!ReadWorkInt(count, m_file1) || count < 0) break;
            TracedChain chain;
            ReadWorkInt(chain.kind, m_file1);
            ReadWorkInt(chain.startLabel, m_file1);
            ReadWorkInt(chain.endLabel, m_file1);
            std::vector<int32_t> xs(count), ys(count);
            // The points are stored as steps, so they must be decoded in one go and right after
            // the three words of the chain.
            ReadChainSteps(m_file1, count, xs.data(), ys.data());
            for (int i = 0; i < count; ++i) chain.points.push_back({xs[i], ys[i]});
            section.chains.push_back(chain);
        }
        int32_t chainCount;
        ReadWorkInt(chainCount, m_file1);
        ReadWorkInt(section.featureCount, m_file1);
        // The writer's own count is compared with the records found, so every test that reads
        // chains also checks that the section is well formed.
        EXPECT_EQ(chainCount, static_cast<int>(section.chains.size()));
        return section;
    }

    Vect_P para{};

private:
    PackedPicture m_packed;
    FILE* m_file1;
    FILE* m_file2;
};

TEST(FrontEndTest, TracesAStraightStrokeAsOneFreeChainOnItsAxis) {
    Picture picture(120, 40);
    picture.DrawLine(10, 20, 110, 20, 5);
    FrontEndRun run(picture);
    ASSERT_EQ(run.Run(), 0);
    const ChainSection section = run.ReadChains();
    // 120 pixels need 15 bytes, and the packed row is padded to 16.
    EXPECT_EQ(section.bytesPerRow, 16);
    EXPECT_EQ(section.rows, 40);
    ASSERT_EQ(section.chains.size(), 1u);
    const TracedChain& chain = section.chains[0];
    EXPECT_EQ(chain.kind, 48);
    EXPECT_EQ(chain.startLabel, -1);
    // The axis is 101 pixels long, and thinning may take a little off both ends.
    EXPECT_GT(chain.points.size(), 90u);
    for (const POINT& p : chain.points) EXPECT_EQ(p.y, 20);
}

TEST(FrontEndTest, MeetsTheArmsOfACrossAtOneFeature) {
    Picture picture(100, 100);
    picture.DrawLine(10, 50, 90, 50, 3).DrawLine(50, 10, 50, 90, 3);
    FrontEndRun run(picture);
    ASSERT_EQ(run.Run(), 0);
    const ChainSection section = run.ReadChains();
    EXPECT_EQ(section.featureCount, 1);
    // The two strokes are cut at the crossing into four arms, and each arm must name feature 1 at
    // one of its ends.
    ASSERT_EQ(section.chains.size(), 4u);
    for (const TracedChain& chain : section.chains) {
        EXPECT_TRUE(chain.startLabel == 1 || chain.endLabel == 1);
        EXPECT_EQ(chain.kind == 16 || chain.kind == 32, true) << chain.kind;
    }
}

TEST(FrontEndTest, WritesARingAsOneClosedChain) {
    Picture picture(100, 100);
    picture.DrawCircle(50, 50, 30, 3);
    FrontEndRun run(picture);
    ASSERT_EQ(run.Run(), 0);
    const ChainSection section = run.ReadChains();
    ASSERT_EQ(section.chains.size(), 1u);
    const TracedChain& chain = section.chains[0];
    // A closed chain has a kind of its own and still gets a label for its start, which is also its
    // last point.
    EXPECT_EQ(chain.kind, 0);
    EXPECT_EQ(chain.startLabel, 1);
    EXPECT_EQ(chain.points.front(), chain.points.back());
    for (const POINT& p : chain.points) {
        EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 30, 1.5);
    }
}

// Two chains are equal only if their points agree in the same order, so tracing a line the other
// way round counts as a difference.
bool operator==(const TracedChain& a, const TracedChain& b) {
    return a.kind == b.kind && a.startLabel == b.startLabel && a.endLabel == b.endLabel &&
           a.points == b.points;
}

TEST(FrontEndTest, GivesTheSameChainsWhereverTheImageWaits) {
    Picture picture(160, 120);
    picture.FillDisc(60, 60, 30).DrawLine(95, 60, 150, 60, 3).DrawCircle(120, 30, 15, 3);
    std::vector<std::vector<TracedChain>> results;
    // Two storage modes with and without compression make four runs. Where the image waits, and
    // how it is packed, must not show in the chains.
    for (const StorageMode mode : {StorageMode::SparePlane, StorageMode::WorkFile}) {
        for (const int compression : {0, 1}) {
            FrontEndRun run(picture);
            // These follow the construction of run, which sets the same globals to its standard
            // values.
            g_nStorageMode = mode;
            g_bStorageSwap = mode == StorageMode::SparePlane;
            g_nCompression = compression;
            ASSERT_EQ(run.Run(), 0);
            results.push_back(run.ReadChains().chains);
        }
    }
    for (const std::vector<TracedChain>& result : results) EXPECT_TRUE(result == results[0]);
    // Four empty results would agree as well, so at least one chain is required.
    EXPECT_FALSE(results[0].empty());
}

TEST(FrontEndTest, GivesTheImageBackForWidthMeasurement) {
    Picture picture(160, 120);
    picture.FillDisc(60, 60, 30).DrawLine(95, 60, 150, 60, 3);
    FrontEndRun run(picture);
    g_nStorageMode = StorageMode::WorkFile;
    g_bStorageSwap = false;
    g_bPixelSearch = true;
    ASSERT_EQ(run.Run(), 0);
    // The destructor of FrontEndRun does not reset this switch, so the test does.
    g_bPixelSearch = false;
    // The traced plane has been thinned in the meantime. The caller's buffer must hold the
    // original drawing again, pixel for pixel.
    EXPECT_EQ(Picture::FromBits(run.para.pImage, 160, 120, run.para.nBytesPerLine), picture);
    EXPECT_EQ(g_FrontImage.image, run.para.pImage);
    // 1.5 / 25.4 * 400 is 23.6 pixels, which rounds to 24.
    EXPECT_EQ(g_FrontImage.probeWidth, 24 + 1);  // 1.5 mm at 400 dpi, and one
}

TEST(FrontEndTest, RemovesNoiseThroughTheRasterOperations) {
    Picture picture(160, 120);
    picture.DrawLine(10, 60, 150, 60, 3).FillRect(40, 20, 43, 20).DrawLine(80, 95, 140, 95, 3);
    FrontEndRun run(picture);
    run.para.nNoiseRemoval = 1;
    run.para.nNoiseSizeA = 4;
    run.para.nNoiseSizeB = 4;
    run.para.dMinFreeChain = 0;
    ASSERT_EQ(run.Run(), 0);
    // The 4 x 1 dash fits the 4 x 4 box and goes; the strokes stay.
    int chainsAbove = 0, chainsBelow = 0;
    for (const TracedChain& chain : run.ReadChains().chains) {
        // Adds 1 for each chain that begins in the rows above 40, where only the dash lies. The
        // stroke at row 60 falls into neither count, and the one at row 95 into the second.
        chainsAbove += chain.points[0].y < 40;
        chainsBelow += chain.points[0].y > 80;
    }
    EXPECT_EQ(chainsAbove, 0);
    EXPECT_EQ(chainsBelow, 1);
}

TEST(FrontEndTest, ReportsWhatCannotBeTraced) {
    {
        // A picture without ink has nothing to trace.
        FrontEndRun run(Picture(64, 32));
        EXPECT_EQ(run.Run(), 11);
    }
    {
        Picture margin(64, 32);
        // Ink in the top three rows and the first column only. These belong to the margin that is
        // cleared, so the picture counts as empty.
        margin.FillRect(0, 0, 63, 2).FillRect(0, 0, 0, 31);
        FrontEndRun run(margin);
        EXPECT_EQ(run.Run(), 11);
    }
    {
        // Six rows leave too little inside the margin.
        FrontEndRun run(Picture(64, 6));
        EXPECT_EQ(run.Run(), 11);
    }
    {
        // Rows whose pixels an int cannot count are refused before anything is touched.
        FrontEndRun run(Picture(64, 32));
        // 0x10000000 bytes times 8 is 2147483648 pixels, one more than the largest int.
        run.para.nBytesPerLine = 0x10000000;
        EXPECT_EQ(run.Run(), 11);
    }
    {
        Picture picture(64, 32);
        picture.DrawLine(5, 16, 60, 16, 3);
        FrontEndRun run(picture);
        run.para.fpWork1 = nullptr;
        EXPECT_EQ(run.Run(), 7);
    }
    {
        Picture wide(120, 80);
        wide.FillRect(10, 10, 110, 70);
        FrontEndRun run(wide);
        run.para.nTraceMethod = 0;
        // The block is 101 by 61 pixels, far wider than this limit, and the run reports 14. The
        // destructor of run resets the option.
        g_VectOptions.limitWidth = 0.1;
        EXPECT_EQ(run.Run(), 14);
    }
}

TEST(FrontEndTest, StopsAtAChainLongerThanTheChainBuffer) {
    Picture picture(200, 40);
    picture.DrawLine(10, 20, 190, 20, 3);
    FrontEndRun run(picture);
    VectArgSize(16000, 100);
    // The stroke is 181 pixels long, and the chain buffer was cut down to 100 after the run was
    // set up.
    EXPECT_EQ(run.Run(), 5);
    // Gives the chain buffer a large size again, so that the small one does not carry over into
    // later tests.
    VectArgSize(16000, 160000);
}

TEST(FrontEndTest, TurnsAnIsolatedSkeletonPointIntoASegmentAlongItsDash) {
    // A dash three pixels long and two wide thins to a single point.
    Picture picture(64, 40);
    picture.FillRect(20, 20, 22, 21).DrawLine(5, 30, 60, 30, 3);
    FrontEndRun run(picture);
    run.para.nTraceMethod = 0;
    run.para.nThinningOptions = 1;
    run.para.dMinFreeChain = 0;
    ASSERT_EQ(run.Run(), 0);
    bool dash = false;
    for (const TracedChain& chain : run.ReadChains().chains) {
        // Skips the stroke at row 30, which is there only as ordinary ink beside the dash.
        if (chain.points.front().y > 25) continue;
        dash = true;
        ASSERT_EQ(chain.points.size(), 2u);
        EXPECT_EQ(chain.points[0].y, chain.points[1].y);
        // The segment lies along the dash: same row, one pixel apart.
        EXPECT_EQ(std::abs(chain.points[0].x - chain.points[1].x), 1);
    }
    // Without this the test would pass even if the dash had left no chain at all.
    EXPECT_TRUE(dash);
}

TEST(FrontEndTest, RemovesSolidAreasBeforeThinningInTheMixedMethod) {
    Picture picture(160, 120);
    picture.FillDisc(60, 60, 30).DrawLine(95, 60, 150, 60, 3);
    FrontEndRun run(picture);
    ASSERT_EQ(run.Run(), 0);
    const ChainSection section = run.ReadChains();
    // The stroke survives as a chain, and only a thin ring is left of the disc.
    bool stroke = false;
    for (const TracedChain& chain : section.chains) {
        for (const POINT& p : chain.points) {
            // The disc has radius 30. Had it been thinned as a whole, chains would run through its
            // middle; only its rim may leave points. The stroke begins 35 pixels from the centre
            // and is not affected.
            EXPECT_GT(std::hypot(p.x - 60, p.y - 60), 25) << p.x << "," << p.y;
            if (p.x > 120) stroke = true;
        }
    }
    EXPECT_TRUE(stroke);
}

TEST(FrontEndTest, SurvivesNoiseWithEveryOption) {
    struct Options {
        int method, scan, close, thinning;
        bool smoothBlack, smoothWhite;
        int blackNoise, whiteNoise;
    };
    // Five mixed settings, each run on three pictures. They are chosen to switch every option on
    // at least once, not to cover all combinations.
    const Options cases[] = {
        {2, 0, 0, 0, false, false, 0, 0}, {0, 3, 1, 0, true, false, 4, 0},
        {2, 1, 2, 3, false, true, 0, 4},  {0, 2, 0, 1, true, true, 2000, 4},
        {2, 3, 3, 2, true, true, 4, 4},
    };
    for (unsigned seed = 1; seed <= 3; ++seed) {
        for (const Options& o : cases) {
            // The sizes grow with the seed, from 32 x 20 to 58 x 38, and include widths that do
            // not fill their last byte.
            const Picture picture = Picture::Random(19 + 13 * seed, 11 + 9 * seed, 0.4, seed);
            FrontEndRun run(picture);
            CArrayEx<POINT> points;
            run.para.nTraceMethod = o.method;
            run.para.nScanOptions = o.scan;
            run.para.nCloseCount = o.close;
            run.para.nThinningOptions = o.thinning;
            run.para.pBandPoints = &points;
            // Set after the construction of run and reset by its destructor, so no case inherits
            // the options of the one before.
            g_VectOptions.anySmoothingBlack = o.smoothBlack;
            g_VectOptions.anySmoothingWhite = o.smoothWhite;
            g_VectOptions.blackNoiseN = o.blackNoise;
            g_VectOptions.whiteNoiseN = o.whiteNoise;
            const int code = run.Run();
            // Noise may well be refused with one of these codes. Any other code is a failure, and
            // so is a section that ReadChains cannot make sense of.
            EXPECT_TRUE(code == 0 || code == 11 || code == 12 || code == 14) << code;
            if (code == 0) run.ReadChains();
        }
    }
}

TEST(FrontEndTest, FailsCleanlyWhenMemoryRunsOut) {
    Picture picture(100, 100);
    picture.DrawLine(10, 50, 90, 50, 3).DrawLine(50, 10, 50, 90, 3);
    int failures = 0;
    // Lets the first allocation fail, then the second, and so on. The loop ends with the first
    // number that the run never reaches, which is also the one run that must succeed.
    for (int64_t number = 0;; ++number) {
        FrontEndRun run(picture);
        int code;
        bool happened;
        {
            // Lives in a block of its own, so that allocations work normally again before the
            // checks and before run is destroyed.
            const FailingAllocation failure(number);
            code = run.Run();
            happened = failure.Happened();
        }
        if (!happened) {
            EXPECT_EQ(code, 0);
            break;
        }
        // Some buffers only speed the work up, and their loss changes nothing.
        EXPECT_TRUE(code == 0 || code == 1) << "allocation " << number << ": " << code;
        failures += code == 1;
    }
    // Makes sure that the failures really reached the front end, and that the loop did not end at
    // once.
    EXPECT_GT(failures, 3);
}

// The front end's planes over a picture, for single steps.
class PlaneSteps {
public:
    explicit PlaneSteps(const Picture& picture)
        : m_image(picture.Pack()), m_work(m_image.bits.size() + m_image.bytesPerRow) {
        RasterFrontState& front = g_RasterFront;
        // Clears whatever an earlier test left. Settings for a step must therefore be written
        // after this object exists.
        front = RasterFrontState();
        front.geometry = {m_image.bytesPerRow, m_image.height};
        front.image = m_image.bits.data();
        front.work = m_work.data();
    }
    ~PlaneSteps() { g_RasterFront = RasterFrontState(); }

    // A step may leave its result in either plane, so the picture is taken from the state's
    // current plane and not from m_image.
    Picture Current() const {
        return Picture::FromBits(g_RasterFront.Current(), m_image.width, m_image.height,
                                 m_image.bytesPerRow);
    }

private:
    // Declared before m_work, whose size is computed from it.
    PackedPicture m_image;
    std::vector<BYTE> m_work;
};

TEST(PreProcessingTest, RemovesSpecksBelowTheLimitOnly) {
    Picture picture(64, 40);
    picture.FillRect(10, 10, 14, 10);  // 5 pixels
    picture.FillRect(30, 10, 33, 12);  // 12 pixels
    picture.FillRect(40, 20, 44, 21);  // 10 pixels: kept
    PlaneSteps steps(picture);
    RemoveSmallComponents(10);
    EXPECT_EQ(g_RasterFront.error, 0);
    Picture expected = picture;
    expected.FillRect(10, 10, 14, 10, false);
    // The limit itself is not removed: the figure of exactly 10 pixels stays and only the one of 5
    // goes.
    EXPECT_EQ(steps.Current(), expected);
}

// Flood lists of a test's own.
struct OwnFloodLists {
    OwnFloodLists() = default;
    // A copy would have lists that still point into the storage of the original.
    OwnFloodLists(const OwnFloodLists&) = delete;
    OwnFloodLists& operator=(const OwnFloodLists&) = delete;

    // One block cut into four equal lists. It has to be declared before lists, which takes its
    // addresses from it.
    std::vector<int32_t> storage = std::vector<int32_t>(4 * FloodLists::kEntries);
    FloodLists lists{storage.data(), storage.data() + FloodLists::kEntries,
                     storage.data() + 2 * FloodLists::kEntries,
                     storage.data() + 3 * FloodLists::kEntries};
};

// The black pixels among the four sides of (x, y), inside the plane.
int BlackSides(const std::vector<BYTE>& plane, const PlaneGeometry& geometry, int x, int y) {
    int sides = 0;
    for (const POINT side : {POINT{x, y - 1}, POINT{x, y + 1}, POINT{x - 1, y}, POINT{x + 1, y}}) {
        // Only x is checked against the plane. The caller must pass a row that has neighbours
        // above and below, as the loop from 2 to rows - 2 does.
        sides += side.x >= 0 && side.x < geometry.Width() &&
                 PixelAt(plane.data(), geometry, side.x, side.y);
    }
    return sides;
}

// The start plane that the speck removal leaves, one start pixel at a time: each one, unless its
// black sides alone make `limit` pixels, fills the picture, and a fill that reaches the limit is
// drawn back and its pixels are no longer starts.
std::vector<BYTE> SpeckStartsNaively(const PackedPicture& packed, int limit) {
    const PlaneGeometry geometry{packed.bytesPerRow, packed.height};
    // A copy to fill in; the fills erase pixels, and the packed picture must stay as it was.
    std::vector<BYTE> picture = packed.bits;
    std::vector<BYTE> starts(picture.size());
    // Comes before the rule, so that margin pixels give no starts.
    ClearPlaneBorder(picture.data(), geometry);
    RuleTable outline;
    BuildNeighbourBandTable(outline, 0);
    ApplyRule(picture.data(), starts.data(), geometry.bytesPerRow, geometry.rows, outline);
    const OwnFloodLists own;
    const FloodLists& flood = own.lists;
    for (int y = 2; y <= geometry.rows - 2; ++y) {
        for (int x = 0; x < geometry.Width(); ++x) {
            if (!PixelAt(starts.data(), geometry, x, y)) continue;
            // The pixel and its black sides already make up the limit, so no fill is needed and
            // the start stays marked. With limit 3, two black sides are enough. A pixel has four
            // sides, so above 5 this can never decide.
            if (limit <= 5 && BlackSides(picture, geometry, x, y) >= limit - 1) continue;
            const FloodResult fill =
                FloodErase(picture.data(), geometry, x, y, flood, limit, false);
            // A figure below the limit stays erased, and its start pixels stay marked.
            if (fill.count < limit) continue;
            for (int i = 0; i < fill.count; ++i) {
                // The figure is large enough and is put back. Its pixels stop being starts, so the
                // scan does not fill it again from another edge pixel.
                SetPixel(picture.data(), geometry, flood.resultX[i], flood.resultY[i]);
                ClearPixel(starts.data(), geometry, flood.resultX[i], flood.resultY[i]);
            }
        }
    }
    return starts;
}

TEST(PreProcessingTest, RemovesWhatAFloodFillFindsSmall) {
    // Every 4-connected figure below the limit goes, inside the white margin; the shortcuts for
    // small limits must not change which, nor which start pixels the fills take. The rows are a
    // word and a part long, or two whole words, whose last pixel is in the margin.
    for (const int width : {83, 128}) {
        for (const double ink : {0.3, 0.5, 0.65}) {
            for (const int limit : {1, 2, 3, 4, 5, 6, 9}) {
                Picture picture =
                    Picture::Random(width, 41, ink, limit * 7 + static_cast<int>(ink * 10) + width);
                // Taken from the picture before its margin is cleared below, because the function
                // clears the border itself, as the real step does.
                const std::vector<BYTE> starts = SpeckStartsNaively(picture.Pack(), limit);
                PlaneSteps steps(picture);
                RemoveSmallComponents(limit);
                ASSERT_EQ(g_RasterFront.error, 0);
                // After the removal the other plane still holds the starts that were used, which
                // makes the choice of fills visible to the test.
                const BYTE* other = g_RasterFront.Other();
                EXPECT_EQ(std::vector<BYTE>(other, other + starts.size()), starts)
                    << width << " " << ink << " " << limit;
                // The margin written out: rows 0 to 2 and 38 to 40 of the 41, and column 0.
                picture.FillRect(0, 0, width - 1, 2, false).FillRect(0, 38, width - 1, 40, false);
                picture.FillRect(0, 0, 0, 40, false);
                // At width 128 the last pixel of the row is also the last of the plane and lies in
                // the margin. At width 83 the plane's last column is padding outside the picture.
                if (width % 8 == 0) picture.FillRect(width - 1, 0, width - 1, 40, false);
                Picture expected = picture;
                // The figures are found after the margin is cleared, since cutting ink off there
                // can split a figure or bring it below the limit.
                for (const std::vector<POINT>& figure : picture.Components(Connectivity::Four)) {
                    if (static_cast<int>(figure.size()) >= limit) continue;
                    for (const POINT& p : figure) expected.Set(p.x, p.y, false);
                }
                EXPECT_EQ(steps.Current(), expected) << width << " " << ink << " " << limit;
            }
        }
    }
}

TEST(PreProcessingTest, FillsSmallHolesOnTheBackground) {
    Picture picture(64, 40);
    picture.FillRect(10, 10, 40, 30).FillRect(20, 20, 22, 20, false);
    PlaneSteps steps(picture);
    g_VectOptions.whiteNoiseN = 5;
    RunPreProcessing();
    // PlaneSteps resets the front-end state but not these options.
    g_VectOptions = VectOptions();
    Picture expected(64, 40);
    expected.FillRect(10, 10, 40, 30);
    EXPECT_EQ(steps.Current(), expected);
}

TEST(PreProcessingTest, ClosingFillsAPinholeAndProtrusionsGo) {
    Picture picture(64, 40);
    picture.FillRect(10, 10, 40, 30);
    picture.Set(25, 20, false);
    {
        // In a block of its own, because the destructor clears the shared state and would
        // otherwise wipe what the second object sets up.
        PlaneSteps steps(picture);
        g_RasterFront.settings.closeCount = 1;
        RunPreProcessing();
        EXPECT_TRUE(steps.Current().At(25, 20));
    }
    Picture spur(64, 40);
    spur.FillRect(10, 10, 40, 30);
    // One pixel on the edge of the block and one standing alone. Both must go, while the edge
    // pixel at (40, 20) must not be worn away with them.
    spur.Set(41, 20);
    spur.Set(50, 35);
    PlaneSteps steps(spur);
    g_RasterFront.settings.scanOptions = 1;
    RunPreProcessing();
    EXPECT_FALSE(steps.Current().At(41, 20));
    EXPECT_FALSE(steps.Current().At(50, 35));
    EXPECT_TRUE(steps.Current().At(40, 20));
}

TEST(PreProcessingTest, SmoothsAOnePixelBumpOffAnEdge) {
    Picture picture(64, 40);
    // The bump's edge runs on into a further step on one side, and ends on the other.
    picture.FillRect(10, 10, 50, 20).FillRect(25, 21, 28, 21).FillRect(35, 21, 50, 21);
    PlaneSteps steps(picture);
    SmoothEdgeSteps();
    Picture expected = picture;
    // Only the four pixels of the bump go. The longer step from 35 to 50 has the same height but
    // runs to the end of the edge, so it belongs to the shape.
    expected.FillRect(25, 21, 28, 21, false);
    EXPECT_EQ(steps.Current(), expected);
}

// The pixels a fill takes, in its order, as the fill is stated: each pixel popped from the
// stack pushes its black neighbours up, down, left, right and, 8-connected, upper left, lower
// left, upper right, lower right; the fill stops at a push once `limit` pixels are taken.
std::vector<POINT> FillOrderNaively(Picture picture, POINT start, int limit, bool eight) {
    std::vector<POINT> taken, stack;
    const POINT steps[8] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    auto push = [&](POINT p) {
        // Refuses before taking the pixel, so a fill with limit 4 ends with exactly 4 pixels when
        // it meets a fifth.
        if (static_cast<int>(taken.size()) >= limit) return false;
        // Erased as soon as it is pushed and not when it is popped, so that no pixel can enter the
        // stack twice.
        picture.Set(p.x, p.y, false);
        taken.push_back(p);
        stack.push_back(p);
        return true;
    };
    if (!picture.At(start.x, start.y) || !push(start)) return taken;
    while (!stack.empty()) {
        // Last in, first out: of the neighbours just pushed, the last in the list of steps is
        // followed first.
        const POINT p = stack.back();
        stack.pop_back();
        for (int d = 0; d < (eight ? 8 : 4); ++d) {
            const POINT q{p.x + steps[d].x, p.y + steps[d].y};
            if (picture.At(q.x, q.y) && !push(q)) return taken;
        }
    }
    return taken;
}

TEST(FloodEraseTest, TakesThePixelsInTheStatedOrder) {
    const Picture picture = Picture::Random(37, 23, 0.55, 11);
    const OwnFloodLists own;
    const FloodLists& flood = own.lists;
    for (const bool eight : {false, true}) {
        for (const int limit : {1, 4, 9, 1000}) {
            // Starts all over the picture, at its edges too.
            for (const POINT start : {POINT{0, 0}, POINT{36, 22}, POINT{18, 0}, POINT{0, 11},
                                      POINT{17, 12}, POINT{30, 5}, POINT{5, 20}}) {
                // Packed again for every fill, since a fill erases the pixels it takes. A start on
                // a white pixel must give an empty list both ways.
                PackedPicture packed = picture.Pack();
                const FloodResult fill =
                    FloodErase(packed.bits.data(), {packed.bytesPerRow, packed.height}, start.x,
                               start.y, flood, limit, eight);
                std::vector<POINT> order;
                order.reserve(static_cast<size_t>(fill.count));
                for (int i = 0; i < fill.count; ++i) {
                    order.push_back({flood.resultX[i], flood.resultY[i]});
                }
                EXPECT_EQ(order, FillOrderNaively(picture, start, limit, eight))
                    << eight << " " << limit << " " << start.x << "," << start.y;
            }
        }
    }
}

TEST(FloodEraseTest, ErasesTheFigureThatAFillReaches) {
    const Picture picture = Picture::Random(40, 30, 0.45, 7);
    const OwnFloodLists own;
    const FloodLists& flood = own.lists;
    for (const bool eight : {false, true}) {
        // One plane for all figures: each fill has to take its own figure whole and leave the
        // others for the fills that follow.
        PackedPicture packed = picture.Pack();
        const PlaneGeometry geometry{packed.bytesPerRow, packed.height};
        const Connectivity connectivity = eight ? Connectivity::Eight : Connectivity::Four;
        for (const std::vector<POINT>& figure : picture.Components(connectivity)) {
            // Larger figures would overflow the lists, which is tested separately below.
            if (figure.size() >= FloodLists::kFloodCapacity) continue;
            const FloodResult fill = FloodErase(packed.bits.data(), geometry, figure[0].x,
                                                figure[0].y, flood, 32000, eight);
            EXPECT_EQ(fill.status, FloodStatus::Done);
            EXPECT_EQ(fill.count, static_cast<int>(figure.size()));
        }
    }
    PackedPicture solid = Picture(64, 64).FillRect(0, 0, 63, 63).Pack();
    const FloodResult big =
        FloodErase(solid.bits.data(), {solid.bytesPerRow, 64}, 5, 5, flood, 32000, true);
    // The limit of 32000 is never met by 4096 pixels, so it is the lists that run full.
    EXPECT_EQ(big.status, FloodStatus::Overflow);
    // Drawn afresh, because the fill that overflowed has already erased a part.
    solid = Picture(64, 64).FillRect(0, 0, 63, 63).Pack();
    const FloodResult limited =
        FloodErase(solid.bits.data(), {solid.bytesPerRow, 64}, 40, 40, flood, 10, false);
    EXPECT_EQ(limited.status, FloodStatus::LimitReached);
    EXPECT_EQ(limited.count, 10);
}

TEST(StandAloneThinningTest, ThinsARectangleToAStrokeAndLeavesASkeleton) {
    Picture picture(64, 40);
    picture.FillRect(10, 10, 50, 25);
    PackedPicture image = picture.Pack();
    std::vector<BYTE> work(image.bits.size());
    VECT_THINNING_PARA para;
    InitThinningPara(&para);
    EXPECT_EQ(Thinning(work.data(), image.bits.data(), image.bytesPerRow, 40, &para), 0);
    const Picture thinned = Picture::FromPacked(image);
    EXPECT_GT(thinned.CountInk(), 20);
    // A single 8-connected figure: thinning must not break the stroke apart.
    EXPECT_EQ(thinned.Components(Connectivity::Eight).size(), 1u);
    for (int y = 0; y + 1 < 40; ++y) {
        for (int x = 0; x + 1 < 64; ++x) {
            // No 2 x 2 block may be all black, which is what one pixel wide means here.
            EXPECT_FALSE(thinned.At(x, y) && thinned.At(x + 1, y) && thinned.At(x, y + 1) &&
                         thinned.At(x + 1, y + 1));
        }
    }
    // A skeleton is left alone, and a limit of nothing still allows one round.
    EXPECT_EQ(Thinning(work.data(), image.bits.data(), image.bytesPerRow, 40, &para), 0);
    EXPECT_EQ(Picture::FromPacked(image), thinned);
    PackedPicture again = picture.Pack();
    para.nIterationLimit = 0;
    // The rectangle is 16 pixels high, too thick for one round, and the code 1 tells that from the
    // finished result 0.
    EXPECT_EQ(Thinning(work.data(), again.bits.data(), again.bytesPerRow, 40, &para), 1);
}

// Where a chain may go on, from every pixel of random planes, edges and byte boundaries included,
// against the neighbours tested one at a time in the order the tracer tries them.
TEST(FrontEndTest, FindsTheContinuationsOfAChainNeighbourByNeighbour) {
    // The place in this list is the number of the bit in the result: a chain that can go on only
    // to the right gives 1, only to the left 2, only downwards 4.
    constexpr POINT kOrder[8] = {{1, 0},  {-1, 0}, {0, 1},  {1, 1},
                                 {-1, 1}, {0, -1}, {1, -1}, {-1, -1}};
    // A fixed seed, so that a failure comes back in the same place on the next run.
    std::mt19937 random(24);
    for (const int bytesPerRow : {1, 2, 3, 8}) {
        const PlaneGeometry geometry{bytesPerRow, 9};
        std::vector<BYTE> image(static_cast<size_t>(geometry.Size()));
        std::vector<BYTE> work(image.size());
        for (int round = 0; round < 40; ++round) {
            for (size_t i = 0; i < image.size(); ++i) {
                image[i] = static_cast<BYTE>(random());
                const uint32_t first = random();
                // The AND of two random bytes sets about one bit in four against one in two in the
                // image, so enough inked neighbours remain open.
                work[i] = static_cast<BYTE>(first & random());  // a sparser work plane
            }
            const auto ink = [&](const std::vector<BYTE>& plane, int x, int y) {
                // Neighbours outside the plane count as white. The plain test of the bounds is
                // what the function's result at the edges is measured against.
                return x >= 0 && y >= 0 && x < geometry.Width() && y < geometry.rows &&
                       PixelAt(plane.data(), geometry, x, y);
            };
            for (int y = 0; y < geometry.rows; ++y) {
                for (int x = 0; x < geometry.Width(); ++x) {
                    uint32_t expected = 0;
                    for (int k = 0; k < 8; ++k) {
                        const int nx = x + kOrder[k].x, ny = y + kOrder[k].y;
                        // A neighbour qualifies if it has ink in the image and is not yet marked
                        // in the work plane.
                        if (ink(image, nx, ny) && !ink(work, nx, ny)) expected |= 1u << k;
                    }
                    ASSERT_EQ(ChainContinuations(image.data(), work.data(), geometry, x, y),
                              expected)
                        << "row bytes " << bytesPerRow << " at " << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qmtrace
