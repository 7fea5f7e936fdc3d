/*
 * Measures how thick a stroke is by walking from one of its pixels both ways along the normal to
 * its direction until each walk leaves the line. Samples along a segment or polyline go into a
 * histogram, whose trimmed mean keeps a few odd widths from shifting the result. The end trimmer
 * uses the same histogram to compare widths near a polyline's end with those further in. The meter
 * keeps its walk state and cross-section in members that the next measurement overwrites, so read
 * them before measuring again.
 */
#include "rasterops/filters/LineWidth.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {

namespace {

constexpr char kTextNoNormal[] = "法線を求めることは、できません。";
constexpr char kTextNoWidth[] = "線幅を求めることは、できませんでした。";
constexpr char kTextTooThick[] = "線が、太すぎます。";
constexpr char kTextSameEnds[] = "始点と終点が一致しているため、線幅を計算できません。";
constexpr char kTextTooFewPoints[] =
    "ポリラインの頂点数が足らないため、線幅を計算することができません。";

// Where the trimmer leaves its new end when it found no place to cut.
constexpr POINT kNoEnd = {-999, -999};

double Distance(POINT from, double x, double y) {
    return GetPointDistance(from.x, from.y, x, y);
}

}  // namespace

void GetLineWidthDefaultPara(RASTER_LINE_WIDTH_PARA* para) {
    *para = RASTER_LINE_WIDTH_PARA();
}

// ---------------------------------------------------------------------------------------------
// The histogram

bool CLineWidthHistogram::SetMaxWidth(int largest) {
    // No stroke of a raster is this wide, and a host's absurd width would otherwise ask for
    // gigabytes of bins; wider samples count in the last bin, as they do above any largest width.
    constexpr int kWidestBin = 65535;
    // A negative width is raised to 0, which leaves a single bin that takes every sample.
    largest = std::clamp(largest, 0, kWidestBin);
    if (!m_bins.Alloc(int64_t{largest} + 1, Fill::Zero)) return false;
    m_largest = largest;
    m_sampleCount = 0;
    return true;
}

void CLineWidthHistogram::Clear() {
    m_bins.FillBytes(0);
    m_sampleCount = 0;
}

void CLineWidthHistogram::Add(int width) {
    // The largest width is -1 until `SetMaxWidth` succeeds; samples added before that are dropped,
    // as there is no bin for them.
    if (width < 0 || m_largest < 0) return;
    ++m_bins[std::min(width, m_largest)];
    ++m_sampleCount;
}

double CLineWidthHistogram::GetTrimmedMeanWidth() const {
    // Nine samples give ranks 3 to 6. For widths 1, 2, 3, 3, 4, 4, 5, 9, 20 these are 3, 3, 4, 4,
    // so the mean is 3.5 and the 20 has no effect. A single sample gives rank 1 for both ends and
    // is its own mean.
    const int n = m_sampleCount;
    int lowRank = RoundToInt(lowTrim * n);
    int highRank = RoundToInt(highTrim * n);
    if (lowRank == 0) lowRank = 1;
    if (highRank < lowRank) highRank = lowRank;
    if (n == 0) return -1.0;

    // Ranks count from 1 in ascending width.
    int64_t sum = 0;
    int summed = 0;
    int rank = 0;
    for (int width = 0; width <= m_largest && rank < highRank; ++width) {
        const int count = m_bins[width];
        // The samples in this bin hold the ranks rank + 1 to rank + count; the part of that span
        // inside the wanted ranks is summed, so a bin may count partly.
        const int first = std::max(rank + 1, lowRank);
        const int last = std::min(rank + count, highRank);
        if (last >= first) {
            sum += static_cast<int64_t>(width) * (last - first + 1);
            summed += last - first + 1;
        }
        rank += count;
    }
    // A high fraction above 1 can ask for ranks beyond the last sample; that too gives -1.0.
    if (summed == 0 || rank < highRank) return -1.0;
    return std::max(static_cast<double>(sum) / summed, 1.0);
}

// ---------------------------------------------------------------------------------------------
// The meter

bool CLineWidthMeter::SetNormal(POINT through, POINT p1, POINT p2) {
    if (SetPerpendicularToPoints(through.x, through.y, p1.x, p1.y, p2.x, p2.y)) return true;
    ResetError();
    return ReportError(kTextNoNormal);
}

bool CLineWidthMeter::OnWalkPoint(double x, double y) {
    // The pixel test uses rounded coordinates, but the distance uses the exact ones, so a slanted
    // normal does not add rounding error to the width.
    const POINT pixel = {RoundToInt(x), RoundToInt(y)};
    if (!IsLineDot(pixel.x, pixel.y)) {
        m_walkStop = pixel;
        return false;
    }
    m_farthest = std::max(m_farthest, Distance(m_walkStart, x, y));
    m_walkLast = pixel;
    return true;
}

bool CLineWidthMeter::FindEdgeAlongNormal(double* distance, int side, POINT start, POINT p1,
                                          POINT p2, int maxWidth) {
    if (!SetNormal(start, p1, p2)) return false;
    m_farthest = 0;
    // If the walk uses up its steps without leaving the line, the stop pixel remains the start
    // pixel. That is no failure here; `MeasureAt` judges the total width.
    m_walkStart = m_walkLast = m_walkStop = start;
    WalkPoints(start.x, start.y, 1, side == 0 ? WalkMode::TowardFirst : WalkMode::TowardSecond, 1.0,
               maxWidth);
    *distance = m_farthest;
    m_section.last[side] = m_walkLast;
    m_section.stop[side] = m_walkStop;
    return true;
}

bool CLineWidthMeter::FindStartPixel(POINT* start, POINT p, POINT p1, POINT p2, int lineValue,
                                     const RASTER_LINE_WIDTH_PARA& para) {
    *start = p;
    if (!para.lw_SearchLine || m_section.onLine) return true;
    if (!SetNormal(p, p1, p2)) return false;
    int foundX = 0;
    int foundY = 0;
    if (FindDotAlongLine(foundX, foundY, p.x, p.y, 0, WalkMode::BothWays, 1.0, para.lw_SearchLength,
                         lineValue) != WalkEnd::Stopped) {
        return ReportError(kTextNoWidth);
    }
    *start = {foundX, foundY};
    return true;
}

bool CLineWidthMeter::MeasureAt(double* width, POINT p, POINT p1, POINT p2, int lineValue,
                                RASTER_LINE_WIDTH_PARA& para) {
    const double maxWidth = para.lw_MaxWidth;
    *width = 0;
    m_section.measure = p;
    m_section.onLine = GetDotValue(p.x, p.y) == lineValue;
    m_section.sideSign = 0;

    POINT start;
    if (!FindStartPixel(&start, p, p1, p2, lineValue, para)) {
        *width = maxWidth;
        return false;
    }
    m_section.start = start;
    // With the search switched off, a point off the line succeeds with width 0, before any walk or
    // callback.
    if (GetDotValue(start.x, start.y) != lineValue) return true;

    double sides[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        if (!FindEdgeAlongNormal(&sides[side], side, start, p1, p2, para.lw_MaxWidth)) {
            *width = maxWidth;
            return false;
        }
    }

    const POINT last0 = m_section.last[0];
    const POINT last1 = m_section.last[1];
    m_section.centreExact = CDPoint((last0.x + last1.x) / 2.0, (last0.y + last1.y) / 2.0);
    m_section.centre = {RoundToInt(m_section.centreExact.x), RoundToInt(m_section.centreExact.y)};

    para.lw_Side0 = {sides[0], last0.x, last0.y, m_section.stop[0].x, m_section.stop[0].y};
    para.lw_Side1 = {sides[1], last1.x, last1.y, m_section.stop[1].x, m_section.stop[1].y};
    // A refusal by the callback leaves the width at 0, whereas the other failures set it to the
    // maximum. The limit was read on entry, so a callback that changes lw_MaxWidth affects only
    // later measurements.
    if (para.lw_Callback &&
        !para.lw_Callback(&para.lw_Side0, &para.lw_Side1, para.lw_CallbackData, &para)) {
        return false;
    }

    // The pixel term: 1 across a straight stroke, up to √2 across a diagonal one.
    const int dx = std::abs(p1.x - p2.x);
    const int dy = std::abs(p1.y - p2.y);
    // The sides run between pixel centres, so the breadth of one pixel is added. For a direction
    // of (4, 3), r is 0.75 and the term 1.25; sides of 2 and 3 then give 6.25. Testing for
    // equality first also avoids 0 / 0 when both differences are zero.
    const double r = dx == dy ? 1.0 : static_cast<double>(std::min(dx, dy)) / std::max(dx, dy);
    *width = std::sqrt(1 + r * r) + sides[0] + sides[1];
    if (*width > maxWidth) {
        *width = maxWidth;
        return ReportError(kTextTooThick);
    }

    // The sign stays 0 for a point on the line. A centre exactly on the line through p1 and p2 has
    // area 0 and counts as +1.
    if (!m_section.onLine) {
        const double area =
            GetSignedArea2(p1.x, p1.y, p2.x, p2.y, m_section.centre.x, m_section.centre.y);
        m_section.sideSign = area >= 0 ? 1 : -1;
    }
    return true;
}

bool CLineWidthMeter::GetWidthAt(double* width, POINT p, POINT p1, POINT p2, int lineValue,
                                 RASTER_LINE_WIDTH_PARA* para) {
    // Without a caller's record the side results go into this local one and are lost; the
    // cross-section still holds the pixels found.
    RASTER_LINE_WIDTH_PARA defaults;
    return MeasureAt(width, p, p1, p2, lineValue, para ? *para : defaults);
}

bool CLineWidthMeter::GetWidthAtPoint(int* width, POINT p, POINT p1, POINT p2, int lineValue,
                                      RASTER_LINE_WIDTH_PARA* para) {
    double exact = 0;
    const bool ok = GetWidthAt(&exact, p, p1, p2, lineValue, para);
    *width = RoundToInt(exact);
    return ok;
}

bool CLineWidthMeter::MeasureSegment(CLineWidthHistogram& histogram, POINT p1, POINT p2,
                                     int lineValue, RASTER_LINE_WIDTH_PARA& para) {
    if (p1 == p2) return ReportError(kTextSameEnds);
    // A step below one pixel would sample without end.
    const int step = std::max(para.lw_SampleStep, 1);
    // At least two intervals, so that a short segment still has a middle sample when both ends are
    // skipped. From x = 0 to 10 with step 3, n is 3 and the inner samples fall at 3 and 7.
    const int n = std::max(RoundToInt(GetPointDistance(p1.x, p1.y, p2.x, p2.y) / step), 2);
    for (int i = 0; i <= n; ++i) {
        if (i == 0 && !para.lw_UseFirstPoint) continue;
        if (i == n && !para.lw_UseLastPoint) continue;
        const POINT sample = {RoundToInt(p1.x + static_cast<double>(p2.x - p1.x) * i / n),
                              RoundToInt(p1.y + static_cast<double>(p2.y - p1.y) * i / n)};
        double width = 0;
        if (!MeasureAt(&width, sample, p1, p2, lineValue, para)) {
            // A failed sample is only counted; its error is cleared so that it does not outlive a
            // segment that succeeds.
            ResetError();
            ++para.lw_RejectedCount;
            continue;
        }
        if (para.lw_AsymmetryLimit > -0.5) {
            // Sides below 1 are raised to 1, which prevents division by zero and keeps tiny sides
            // from looking lopsided. With a limit of 3, sides 0 and 2 pass as ratio 2, while 1 and
            // 3 are rejected.
            const double side0 = std::max(para.lw_Side0.ws_Distance, 1.0);
            const double side1 = std::max(para.lw_Side1.ws_Distance, 1.0);
            if (std::max(side0, side1) / std::min(side0, side1) >= para.lw_AsymmetryLimit) {
                ++para.lw_RejectedCount;
                continue;
            }
        }
        ++para.lw_AcceptedCount;
        histogram.Add(std::max(1, RoundToInt(width)));
    }
    return true;
}

bool CLineWidthMeter::MeasureSegmentWidth(CLineWidthHistogram& histogram, POINT p1, POINT p2,
                                          int lineValue, RASTER_LINE_WIDTH_PARA* para) {
    // The counters are not reset here, so those of a caller's record add up over successive
    // segments.
    RASTER_LINE_WIDTH_PARA defaults;
    return MeasureSegment(histogram, p1, p2, lineValue, para ? *para : defaults);
}

bool CLineWidthMeter::MeasurePolylineWidth(CLineWidthHistogram& histogram, int count,
                                           const POINT* points, int lineValue,
                                           RASTER_LINE_WIDTH_PARA* para) {
    if (count < 2) return ReportError(kTextTooFewPoints);
    RASTER_LINE_WIDTH_PARA defaults;
    RASTER_LINE_WIDTH_PARA& settings = para ? *para : defaults;
    // Only the counters start afresh; the histogram is not cleared, so several polylines can be
    // pooled in one.
    settings.lw_AcceptedCount = 0;
    settings.lw_RejectedCount = 0;
    for (int i = 0; i + 1 < count; ++i) {
        // A repeated point gives no direction, and `MeasureSegment` would fail the whole polyline
        // for it.
        if (points[i] == points[i + 1]) continue;
        if (!MeasureSegment(histogram, points[i], points[i + 1], lineValue, settings)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The end trimmer

bool CLineEndWidthTrimmer::IsBodyStart(const CArrayEx<int>& widths, int candidate,
                                       CLineWidthHistogram& histogram) {
    const int width = widths[candidate];
    // The widths on the end side must all be measured and no more than the tolerance thicker than
    // the candidate, so the thick part has to lie wholly beyond this window. Failed widths on the
    // body side are merely ignored by the histogram.
    for (int i = candidate - endWindow; i < candidate; ++i) {
        if (widths[i] < 0 || widths[i] > width + tolerance) return false;
    }
    histogram.Clear();
    for (int i = candidate + 1; i <= candidate + bodyWindow; ++i) histogram.Add(widths[i]);
    const double body = histogram.GetTrimmedMeanWidth();
    if (body <= 0) return false;
    // The margin decides for thin bodies and the ratio for thick ones: by default a body of 10
    // allows widths below 12.1, a body of 30 widths below 33.
    return width < std::max(body * ratio, body + margin);
}

bool CLineEndWidthTrimmer::TrimThickEnd(CPointArray& polyline, int maxRemove, bool apply) {
    m_removedCount = 0;
    m_trimCount = -1;
    m_newEnd = kNoEnd;
    CLineWidthHistogram histogram;
    if (!histogram.SetMaxWidth(GetMaxWidth() + 16)) return false;

    const int count = polyline.GetSize();
    CArrayEx<int> widths;  // widths[0] belongs to the last point
    bool found = false;
    for (int index = count - 1; index >= 0; --index) {
        int width = -1;
        if (!MeasureWidthAt(&width, polyline, index)) {
            ResetError();
            // The failure is stored as -1 rather than skipped, because positions in the list must
            // keep matching points counted from the end.
            width = -1;
        }
        if (!widths.Add(width)) return false;
        if (widths.GetSize() < endWindow + bodyWindow + 1) continue;
        // The newest widths form the body window. With both windows 5, the first test comes at 11
        // widths with candidate 5; a shorter polyline is left as it is, with success.
        const int candidate = widths.GetSize() - 1 - bodyWindow;
        if (!IsBodyStart(widths, candidate, histogram)) continue;
        // The end window already has body width, so it is kept. Widths 9, 9, 4, 4, 4 and so on
        // first pass at candidate 7, which cuts 7 - 5 = 2 points; an even line passes at candidate
        // 5 and cuts none.
        m_trimCount = candidate - endWindow;
        if (maxRemove >= 0) m_trimCount = std::min(m_trimCount, maxRemove);
        found = true;
        if (apply) break;
    }
    if (!found) return true;

    // At least endWindow + bodyWindow + 1 points lie outside the cut, so this index is valid.
    m_newEnd = polyline[count - m_trimCount - 1];
    if (apply) {
        polyline.RemoveAt(count - m_trimCount, m_trimCount);
        m_removedCount = m_trimCount;
    }
    return true;
}

}  // namespace qmtrace
