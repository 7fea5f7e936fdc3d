/*
 * Compares transformed copies and whole-raster turns with a simple pixel model. Copy tests fill
 * rasters from random pictures, run CopyRowsTransformed on them, apply ModelCopy to the same
 * pictures and compare the rasters read back. Other tests turn small monochrome and colour rasters
 * and look up each source pixel at the place it must have moved to. The last group makes
 * allocations fail one after another, or passes values the kernels do not handle, and checks the
 * reported error and the state the rasters are left in.
 */
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "BasicBitmap/mono/RasterRectSource.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/RasterPictures.h"

namespace qmtrace {
namespace {

// Both corners belong to the rectangle: {3, 2, 12, 9} covers 10 x 8 pixels.
struct Rect {
    int x1, y1, x2, y2;
};

// What a transformed copy does, pixel by pixel.
void ModelCopy(Picture& dest, Picture& source, bool sameRaster, const Rect& s, int x, int y,
               int flags) {
    // A half turn is the same as mirroring both axes, so the loop below needs no case of its own
    // for it.
    if (flags & kTurn180) flags = (flags & ~kTurn180) | kMirrorX | kMirrorY;
    // Pixels are read from this copy, because inside one raster the fill and the writes below
    // change the source while it is still needed.
    const Picture snapshot = source;
    const bool move = (flags & (kMoveLeavingBackground | kMoveLeavingForeground)) != 0;
    const bool moveValue = (flags & kMoveLeavingBackground) == 0;
    // Inside one raster the vacated rectangle is filled before the pixels are written. Filling it
    // afterwards would wipe out those that land on the part where source and destination overlap.
    if (move && sameRaster) source.FillRect(s.x1, s.y1, s.x2, s.y2, moveValue);
    Picture& target = sameRaster ? source : dest;
    const bool invert = (flags & kCopyInvert) != 0;
    for (int sy = s.y1; sy <= s.y2; ++sy) {
        for (int sx = s.x1; sx <= s.x2; ++sx) {
            int dx;
            int dy;
            // The right column of the source becomes the top row. For {3, 2, 12, 9} the corner
            // (12, 2) lands on (x, y) and (3, 9) on (x + 7, y + 9); with kRotate270 it is (3, 9)
            // that lands on (x, y).
            if (flags & kRotate90) {
                dx = x + (sy - s.y1);
                dy = y + (s.x2 - sx);
            } else if (flags & kRotate270) {
                dx = x + (s.y2 - sy);
                dy = y + (sx - s.x1);
            } else {
                dx = (flags & kMirrorX) ? x + (s.x2 - sx) : x + (sx - s.x1);
                dy = (flags & kMirrorY) ? y + (s.y2 - sy) : y + (sy - s.y1);
            }
            // Parts beyond the target are dropped here whatever the flags say, so the model
            // describes only copies that fit or that carry kCopyClip.
            if (!target.Contains(dx, dy)) continue;
            const bool ink = snapshot.At(sx, sy);
            if (flags & kCopyAnd) {
                // Inversion applies to the source pixel before the AND: plain, a background pixel
                // clears the target; inverted, an ink pixel does.
                target.Set(dx, dy, target.At(dx, dy) && (invert ? !ink : ink));
            } else if (flags & kCopyOr) {
                // Only ink acts on the target in this mode. With kCopyInvert it clears the pixel
                // instead of setting it, and source background still changes nothing; the inverse
                // of the source is not what gets ORed in.
                if (ink) target.Set(dx, dy, !invert);
            } else {
                target.Set(dx, dy, invert ? !ink : ink);
            }
        }
    }
    if (move && !sameRaster) source.FillRect(s.x1, s.y1, s.x2, s.y2, moveValue);
}

TEST(TransformedCopy, EveryModeEqualsThePixelModel) {
    std::mt19937 random(5);
    const int modes[] = {0, kCopyOr, kCopyAnd};
    const int shapes[] = {0, kMirrorX, kMirrorY, kTurn180, kRotate90, kRotate270};
    int cases = 0;
    for (const int mode : modes) {
        for (const int invert : {0, int{kCopyInvert}}) {
            for (const int shape : shapes) {
                for (const int clip : {0, int{kCopyClip}}) {
                    for (const int move : {0, int{kMoveLeavingBackground}}) {
                        for (const bool same : {false, true}) {
                            const int flags = mode | invert | shape | clip | move;
                            const Picture sourcePicture = Picture::Random(23, 17, 0.4, random());
                            const Picture destPicture = Picture::Random(19, 21, 0.4, random());
                            const Rect rect = {3, 2, 12, 9};  // 10 x 8
                            const bool rotated = (shape & (kRotate90 | kRotate270)) != 0;
                            // A quarter turn swaps the sides, so the 10 x 8 rectangle covers 8 x
                            // 10 pixels at its destination.
                            const int w = rotated ? 8 : 10;
                            const int h = rotated ? 10 : 8;
                            // Keeps an unclipped copy inside the target, as it would be refused
                            // otherwise. In the 23 pixel wide source an unrotated copy may start
                            // at 0..13, and from 13 it ends on the last column, 22.
                            const int limitX = (same ? 23 : 19) - w;
                            const int limitY = (same ? 17 : 21) - h;
                            int x = static_cast<int>(random() % (limitX + 1));
                            int y = static_cast<int>(random() % (limitY + 1));
                            if (clip) {
                                // With the clip flag the position moves by -4..4 on each axis, so
                                // some copies hang over an edge and others still fit.
                                x += static_cast<int>(random() % 9) - 4;
                                y += static_cast<int>(random() % 9) - 4;
                            }
                            CCompressRasterMono source;
                            CCompressRasterMono dest;
                            FillRaster(source, sourcePicture);
                            FillRaster(dest, destPicture);
                            CRasterRectSource request(rect.x1, rect.y1, rect.x2, rect.y2);
                            CCompressRasterMono& target = same ? source : dest;
                            // A null source means that the raster copies from its own rows.
                            ASSERT_TRUE(target.CopyRowsTransformed(&request, x, y, flags,
                                                                   same ? nullptr : &source))
                                << TakeError();
                            Picture modelSource = sourcePicture;
                            Picture modelDest = destPicture;
                            ModelCopy(modelDest, modelSource, same, rect, x, y, flags);
                            const std::string label = "flags " + std::to_string(flags) + " at " +
                                                      std::to_string(x) + "," + std::to_string(y) +
                                                      (same ? " inside one raster" : "");
                            // The source is checked for copies between two rasters as well: it
                            // must be unchanged, or filled where a move vacated it.
                            EXPECT_EQ(ReadBack(source), modelSource) << label;
                            if (!same) {
                                EXPECT_EQ(ReadBack(dest), modelDest) << label;
                            }
                            ++cases;
                        }
                    }
                }
            }
        }
    }
    // 3 modes x 2 invert x 6 shapes x 2 clip x 2 move x 2 for one or two rasters = 288; the count
    // shows that no combination was skipped.
    EXPECT_EQ(cases, 288);
}

// A clipped copy inside one raster from a rectangle that reaches past the raster's edges reads
// a snapshot of the part inside; the rest of the rectangle reads as background.
TEST(TransformedCopy, AClippedSelfCopyFromPastTheEdgesReadsASnapshot) {
    std::mt19937 random(9);
    // In a 23 x 17 picture, whose last pixel is (22, 16), the first rectangle reaches past the
    // left and top edges and the second past the right and bottom ones.
    const Rect rects[] = {{-3, -2, 8, 6}, {14, 9, 25, 19}};
    for (const Rect& rect : rects) {
        for (const int mode : {0, int{kCopyOr}, int{kCopyAnd}}) {
            for (const int shape :
                 {0, int{kMirrorX}, int{kTurn180}, int{kRotate90}, int{kRotate270}}) {
                for (const int extra : {0, int{kCopyInvert}, int{kMoveLeavingForeground}}) {
                    const int flags = mode | shape | extra | kCopyClip;
                    const Picture picture = Picture::Random(23, 17, 0.4, random());
                    CCompressRasterMono raster;
                    FillRaster(raster, picture);
                    // The destination lies only 2 columns and 1 row from the source, so the two
                    // overlap heavily and a copy that read pixels it had already written would
                    // differ from the model.
                    const int x = rect.x1 + 2;
                    const int y = rect.y1 + 1;
                    CRasterRectSource request(rect.x1, rect.y1, rect.x2, rect.y2);
                    ASSERT_TRUE(raster.CopyRowsTransformed(&request, x, y, flags, nullptr))
                        << TakeError();
                    Picture model = picture;
                    // ModelCopy writes into its source argument when sameRaster is set, so the
                    // destination passed here is only a placeholder.
                    Picture unused(1, 1);
                    ModelCopy(unused, model, true, rect, x, y, flags);
                    EXPECT_EQ(ReadBack(raster), model)
                        << "flags " << flags << " from " << rect.x1 << "," << rect.y1;
                }
            }
        }
    }
}

// Copies between rasters edit the destination rows as runs; the rows must come out as the code
// that compressing the same pixels gives, runs that touch across the copied span merged.
TEST(TransformedCopy, RowsEditedAsRunsKeepTheCodeOfTheirPixels) {
    std::mt19937 random(11);
    for (const int flags : {0, int{kCopyOr}, int{kCopyAnd}, int{kCopyInvert}, kCopyOr | kCopyInvert,
                            kCopyAnd | kCopyInvert, int{kMirrorX}, kMirrorX | kCopyOr}) {
        for (const double ink : {0.1, 0.5, 0.9}) {
            const Picture sourcePicture = Picture::Random(400, 6, ink, random());
            const Picture destPicture = Picture::Random(300, 6, 0.5, random());
            CCompressRasterMono source;
            CCompressRasterMono dest;
            FillRaster(source, sourcePicture);
            FillRaster(dest, destPicture);
            // 254 columns land on 20..273 of a 300 pixel wide row. Old pixels remain on both
            // sides, so runs can touch or cross either end of the copied span.
            CRasterRectSource request(37, 0, 290, 5);
            ASSERT_TRUE(dest.CopyRowsTransformed(&request, 20, 0, flags | kCopyClip, &source))
                << TakeError();
            Picture model = destPicture;
            Picture modelSource = sourcePicture;
            ModelCopy(model, modelSource, false, {37, 0, 290, 5}, 20, 0, flags);
            ASSERT_EQ(ReadBack(dest), model) << "flags " << flags;
            CCompressRasterMono fresh;
            FillRaster(fresh, model);
            for (int y = 0; y < 6; ++y) {
                // Touching runs left unmerged would cost extra lengths: in run code, 10..19 and
                // 20..25 would need 10, 0, 6 where the merged run needs just 16.
                EXPECT_EQ(dest.GetRowCodeSize(y), fresh.GetRowCodeSize(y))
                    << "flags " << flags << " row " << y;
            }
        }
    }
}

TEST(TransformedCopy, OutsideTheRasterNeedsTheClipFlag) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(10, 10));
    CRasterRectSource request(0, 0, 4, 4);
    // The 5 x 5 block placed at (7, 7) would end at 11, past the last column and row, 9.
    EXPECT_FALSE(raster.CopyRowsTransformed(&request, 7, 7, 0, nullptr));
    EXPECT_EQ(TakeError(),
              "ラスターデータの範囲外の領域に、複写（またはコピー）することはできません。");
    CRasterRectSource outside(-1, 0, 4, 4);
    // Here the destination would fit and the source rectangle is what lies outside, which has its
    // own message.
    EXPECT_FALSE(raster.CopyRowsTransformed(&outside, 0, 0, 0, nullptr));
    EXPECT_EQ(TakeError(), "ラスターデータの範囲外の領域が、指定されました。");
    EXPECT_TRUE(raster.CopyRowsTransformed(&request, 7, 7, kCopyClip, nullptr));
}

TEST(Transform, TurnsTheWholeRaster) {
    // The picture has no symmetry, so the three turns and the inversion each give a different
    // result and cannot be mistaken for one another.
    const Picture picture = Picture::FromText({"#..", ".##"});
    struct Case {
        int flags;
        int width, height;
    } cases[] = {{kRotate90, 2, 3}, {kRotate270, 2, 3}, {kTurn180, 3, 2}, {kCopyInvert, 3, 2}};
    for (const Case& c : cases) {
        CCompressRasterMono raster;
        FillRaster(raster, picture);
        ASSERT_TRUE(raster.Transform(c.flags, 0));
        ASSERT_EQ(raster.GetWidth(), c.width);
        ASSERT_EQ(raster.GetHeight(), c.height);
        const Picture turned = ReadBack(raster);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Looks up where source pixel (x, y) must be after the operation. The ink at (0,
                // 0) is expected at (0, 2) after kRotate90, at (1, 0) after kRotate270 and at (2,
                // 1) after kTurn180; inversion leaves it in place and flips its value.
                const bool at = c.flags == kRotate90    ? turned.At(y, 2 - x)
                                : c.flags == kRotate270 ? turned.At(1 - y, x)
                                : c.flags == kTurn180   ? turned.At(2 - x, 1 - y)
                                                        : !turned.At(x, y);
                EXPECT_EQ(at, picture.At(x, y)) << c.flags << " " << x << "," << y;
            }
        }
    }
}

TEST(Transform, FourQuarterTurnsAndATurnBackAreTheIdentity) {
    // Neither side is a multiple of 8, so rows end inside a byte in both orientations.
    const Picture picture = Picture::Random(37, 21, 0.3, 17);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(raster.Transform(kRotate90, 0));
    EXPECT_EQ(ReadBack(raster), picture);
    ASSERT_TRUE(raster.Transform(kRotate90, 0));
    ASSERT_TRUE(raster.Transform(kRotate270, 0));
    EXPECT_EQ(ReadBack(raster), picture);
}

// A colour raster turns as a monochrome one does, through the direct rotation (option 1) or the
// transform engine (option 0), and stays a colour raster of its depth.
TEST(Transform, TurnsAColourRaster) {
    for (const int option : {0, 1}) {
        for (const auto& [flags, width, height] :
             {std::tuple{kRotate90, 2, 3}, {kRotate270, 2, 3}, {kTurn180, 3, 2}}) {
            CCompressRasterMono raster;
            ASSERT_TRUE(raster.CreateColor(3, 2, 24, nullptr, 0, nullptr, true)) << TakeError();
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    BYTE* pixel = raster.GetBitmap()->GetRowAddress(y) + 3 * x;
                    // The first byte numbers the pixel by its position, (2, 1) being 18, so a
                    // pixel that goes astray is recognised. The other two bytes are constant and
                    // differ, which exposes bytes swapped within a pixel.
                    pixel[0] = static_cast<BYTE>(x + 16 * y);
                    pixel[1] = 0x40;
                    pixel[2] = 0x80;
                }
            }
            ASSERT_TRUE(raster.Transform(flags, option)) << TakeError();
            CBitmapS* turned = raster.GetBitmap();
            ASSERT_NE(turned, nullptr);
            ASSERT_EQ(turned->GetBitsPerPixel(), 24);
            ASSERT_EQ(turned->GetWidth(), width);
            ASSERT_EQ(turned->GetHeight(), height);
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    // The same mapping as in the model: (2, 1) moves to (1, 0) under kRotate90 and
                    // to (0, 2) under kRotate270.
                    const int tx = flags == kRotate90 ? y : flags == kRotate270 ? 1 - y : 2 - x;
                    const int ty = flags == kRotate90 ? 2 - x : flags == kRotate270 ? x : 1 - y;
                    const BYTE* pixel = turned->GetRowAddress(ty) + 3 * tx;
                    EXPECT_EQ(pixel[0], x + 16 * y) << flags << " option " << option;
                    EXPECT_EQ(pixel[2], 0x80);
                }
            }
        }
    }
}

// A copy that cannot allocate fails with a message and leaves both rasters closed and the
// source of a copy between rasters as it was.
TEST(TransformedCopy, ACopyThatCannotAllocateClosesBothRasters) {
    const Picture sourcePicture = Picture::Random(40, 30, 0.4, 7);
    const Picture destPicture = Picture::Random(40, 30, 0.4, 8);
    for (const int flags : {0, kCopyAnd | kMirrorY, int{kRotate90}, kRotate270 | kCopyOr}) {
        for (const bool same : {false, true}) {
            CCompressRasterMono source;
            CCompressRasterMono dest;
            // Packed ahead of the loop, so that this work is not among the allocations made to
            // fail.
            PackedPicture sourceBits = sourcePicture.Pack();
            PackedPicture destBits = destPicture.Pack();
            const auto fill = [](CCompressRasterMono& raster, PackedPicture& bits) {
                // Both rasters are rebuilt for every attempt, since a failed copy may have left
                // the destination half written.
                raster.Reset(true);
                return raster.CompressFromBits(bits.width, bits.height, bits.bytesPerRow,
                                               bits.bits.data(), false, false, -1, -1, -1, -1);
            };
            int failures = 0;
            ForEachFailingAllocation(
                [&] {
                    ResetError();
                    if (!fill(source, sourceBits) || !fill(dest, destBits)) {
                        return true;  // failed before the copy: not counted
                    }
                    // A 20 x 16 block at (6, 5) fits into 40 x 30 pixels, turned or not, so the
                    // copy needs no clip flag and is not refused for its position.
                    CRasterRectSource request(2, 3, 21, 18);
                    CCompressRasterMono& target = same ? source : dest;
                    return target.CopyRowsTransformed(&request, 6, 5, flags,
                                                      same ? nullptr : &source);
                },
                [&](bool copied) {
                    if (copied) return;
                    ++failures;
                    EXPECT_TRUE(IsErrorPending()) << flags;
                    // Cleared before the source is read back, so that the reading does not start
                    // with a failure pending.
                    ResetError();
                    EXPECT_FALSE(source.IsOpen()) << flags;
                    EXPECT_FALSE(dest.IsOpen()) << flags;
                    // Contents are compared only for copies between two rasters; inside one
                    // raster, source and destination share their rows and a failed copy may have
                    // changed some.
                    if (!same) {
                        EXPECT_EQ(ReadBack(source), sourcePicture) << flags;
                    }
                });
            // Without at least one failure inside the copy itself, the checks above would never
            // have run.
            EXPECT_GT(failures, 0) << flags;
        }
    }
}

// The line writers know three values; the rotated kernel knows only the two quarter turns.
TEST(TransformedCopy, KernelsRefuseWhatTheyDoNotKnow) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(16, 4));
    BYTE row[2] = {0x5A, 0x5A};
    // The run lies within columns 0..15 of the record and covers pixels 2..7 of the first byte.
    // 0x5A has both set and clear bits there, so setting or clearing the run would show.
    const RASTER_RUN run = {2, 9, 0};
    CopyRecord record;
    record.sx1 = 0;
    record.sx2 = 15;
    // The value -1 is accepted and leaves the pixels as they are, while 2 is refused with a
    // message that names the method.
    EXPECT_TRUE(raster.SetHoriLineDataForContinuousToAny(-1, row, 1, &run, record));
    EXPECT_EQ(row[0], 0x5A);
    EXPECT_FALSE(raster.SetHoriLineDataForContinuousToAny(2, row, 1, &run, record));
    EXPECT_EQ(TakeError(),
              "Programming error ： CCompressRasterMono::SetHoriLineDataForContinuousToAny() "
              "でエラーが起きました。");
    EXPECT_FALSE(raster.SetVertLineDataForContinuousToAny(2, 0, 1, &run, record));
    EXPECT_EQ(TakeError(),
              "Programming error ： CCompressRasterMono::SetVertLineDataForContinuousToAny() "
              "でエラーが起きました。");
    MessageCapture boxes;
    record.rotated = true;
    // The record is marked as rotated but given no angle. This kernel reports that in a message
    // box only: it returns true and leaves no error pending, unlike the two line writers above.
    EXPECT_TRUE(raster.CopyRowRotated(0, 0, 15, record));
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"90度と270度以外は、対応していません。"});
    EXPECT_FALSE(IsErrorPending());
}

// A colour turn that cannot allocate leaves the raster as it was.
TEST(Transform, AColourTurnThatCannotAllocateKeepsTheRaster) {
    CCompressRasterMono raster;
    const auto numbered = [&] {
        if (!raster.CreateColor(5, 3, 24, nullptr, 0, nullptr, true)) return false;
        for (int y = 0; y < 3; ++y) {
            // Only the first of the three bytes of a pixel is numbered, which is enough to tell
            // the pixels apart: (4, 2) holds 36.
            for (int x = 0; x < 5; ++x) raster.GetBitmap()->GetRowAddress(y)[3 * x] = x + 16 * y;
        }
        return true;
    };
    const auto isNumbered = [&] {
        CBitmapS* bitmap = raster.GetBitmap();
        // The size is checked first, because a completed quarter turn would be 3 x 5 and reading
        // it as 5 x 3 would go past its rows.
        if (!bitmap || bitmap->GetWidth() != 5 || bitmap->GetHeight() != 3) return false;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                if (bitmap->GetRowAddress(y)[3 * x] != x + 16 * y) return false;
            }
        }
        return true;
    };
    int failures = 0;
    ForEachFailingAllocation(
        [&] {
            raster.Reset(true);
            ResetError();
            // A failure before the turn is not the turn's.
            return !numbered() || raster.Transform(kRotate90, 0);
        },
        [&](bool turned) {
            if (turned) return;
            ++failures;
            EXPECT_TRUE(IsErrorPending());
            ResetError();
            EXPECT_TRUE(isNumbered());
        });
    EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace qmtrace
