// The bitmap's reduction of full colour to fewer levels, which it asks of the error diffuser.
#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "rasterops/diffusion/ColorErrorDiffuser.h"

namespace qmtrace {

bool CBitmapS::ReduceColors(int bits) {
    CImageReference image;
    image.SetWholeBitmap(this, false);
    CColorErrorDiffuser diffuser;
    return diffuser.Diffuse(image, bits, -1, -1);
}

}  // namespace qmtrace
