#include "rasterops/transform/BackgroundColorPara.h"

namespace qmtrace {
namespace {

// The key colour box is near white by default.
constexpr BYTE kKeyMax = 255;
constexpr BYTE kKeyMin = 230;

}  // namespace

void InitBackgroundColorPara(RASTER_BACKGROUND_COLOR_PARA* para) {
    *para = {};
    para->byRedMax = para->byGreenMax = para->byBlueMax = kKeyMax;
    para->byRedMin = para->byGreenMin = para->byBlueMin = kKeyMin;
    para->crOpaque = 0xFFFFFF;
    para->crTransparent = 0;
}

}  // namespace qmtrace
