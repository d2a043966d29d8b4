// The 3 x 3 colour matrix of the hardware video path: the YUV-to-RGB matrix of a colour matrix index and
// range, through its primaries to XYZ and back to linear sRGB, in single precision.
#include "media/codecs/video_codec_handle.h"

namespace coreplayer::vcodec {

namespace {

using Matrix = float[3][3];

void multiply(const Matrix a, const Matrix b, Matrix out) {
  Matrix r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out[i][j] = r[i][j];
}

constexpr Matrix kEbu = {
    {0.4306f, 0.3415f, 0.1783f}, {0.222f, 0.7066f, 0.0713f}, {0.0202f, 0.1296f, 0.9391f}};
constexpr Matrix kBt709 = {
    {0.4125f, 0.3576f, 0.1804f}, {0.2127f, 0.7152f, 0.0722f}, {0.0193f, 0.1192f, 0.9503f}};
constexpr Matrix kSmpteC = {
    {0.3936f, 0.3652f, 0.1916f}, {0.2124f, 0.701f, 0.0865f}, {0.0187f, 0.1119f, 0.9582f}};
constexpr Matrix kXyzToSrgb = {
    {3.2405f, -1.5371f, -0.4985f}, {-0.9683f, 1.876f, 0.0416f}, {0.0556f, -0.204f, 1.0572f}};

}  // namespace

void yuvColorMatrix(int32_t matrix, bool fullRange, float out[9]) {
  float kr = 0.299f, kb = 0.114f;
  if (matrix == 1) kr = 0.2126f, kb = 0.0722f;
  if (matrix == 2) kr = 0.212f, kb = 0.087f;
  if (matrix == 3) kr = 0.3f, kb = 0.11f;
  const float kg = 1 - kr - kb;
  const float s = fullRange ? 1.0f : 1.1643835f;
  const double f = fullRange ? 1.0 : 1.1383928571428572;
  const float gb = kg == 0 ? 0.0f : float(-kb * (2 - 2 * kb) * f / kg);
  const float gr = kg == 0 ? 0.0f : float(-kr * (2 - 2 * kr) * f / kg);
  Matrix a = {{s, float((2 - 2 * kb) * f), 0}, {s, gb, gr}, {s, 0, float((2 - 2 * kr) * f)}};
  if (matrix >= 0 && matrix <= 3) multiply(a, matrix == 0 ? kEbu : matrix == 1 ? kBt709 : kSmpteC, a);
  multiply(a, kXyzToSrgb, a);
  for (int i = 0; i < 9; i++) out[i] = a[i / 3][i % 3];
}

}  // namespace coreplayer::vcodec
